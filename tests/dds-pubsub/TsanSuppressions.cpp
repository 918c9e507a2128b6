// ThreadSanitizer cannot see the synchronisation inside Fast DDS, which is not instrumented:
// its writers lock and unlock mutexes through inline code that the sanitizer only partly sees,
// and its threads hand samples and loans over through it. Suppress reports whose stack is
// inside it, and log4cplus's reference counts of loggers shared between threads.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "mutex:libfastrtps.so.2.9\n"
         "race:libfastrtps.so.2.9\n"
         "race:libfastcdr.so.1\n"
         "deadlock:libfastrtps.so.2.9\n"
         "race:liblog4cplus-2.0.so.3\n";
}
#endif
