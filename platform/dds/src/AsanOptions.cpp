// Fast DDS 2.9 (Debian's build) deletes its readers through a base whose size differs from
// the allocated object's (inside RTPSReader::~RTPSReader), which AddressSanitizer reports as
// a new-delete type mismatch whenever a participant goes. The check is off in programs that
// link the back-end; every other check stays (ASAN_OPTIONS still adds to these defaults).
#if defined(__SANITIZE_ADDRESS__)
#define BRIX_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIX_ASAN_BUILD 1
#endif
#endif

#if defined(BRIX_ASAN_BUILD)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
#endif
