// ThreadSanitizer cannot see the synchronisation inside libzmq (not instrumented): its
// lock-free pipes between application and I/O threads look like races. Suppress reports
// whose stack is inside libzmq (compiled into the programs that link the back-end).
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n";
}
#endif
