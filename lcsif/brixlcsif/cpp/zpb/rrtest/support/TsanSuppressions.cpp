// ThreadSanitizer sees neither the synchronisation inside libzmq nor the atomic reference
// counts of the message strings that std::runtime_error shares between its copies (both
// live in uninstrumented libraries), so an exception copied on one thread and released on
// another looks like a race. Programs that link the ZPB back-end get its own list instead.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "race:std::runtime_error::~runtime_error\n";
}
#endif
