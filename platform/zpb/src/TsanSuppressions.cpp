// ThreadSanitizer cannot see the synchronisation inside libraries that are not instrumented:
// libzmq's lock-free pipes between application and I/O threads, log4cplus's reference
// counts of loggers shared between threads (an entity whose last owner lets go on the
// back-end's thread takes its loggers' references with it), and the reference counts of the
// message strings std::runtime_error copies share (a request failed on one thread is read by
// the caller on another). Suppress reports whose stack is inside them (compiled into the
// programs that link the back-end).
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "race:liblog4cplus-2.0.so.3\n"
         "race:std::runtime_error::~runtime_error\n";
}
#endif
