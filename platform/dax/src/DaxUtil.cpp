#include "dax/util/DaxUtil.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

namespace orv {
namespace dax {
namespace util {

int64_t currentTimeMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t timestampFromDouble(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  const double millis = std::round(seconds * 1000.0);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (millis >= limit) return std::numeric_limits<int64_t>::max();
  if (millis < -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(millis);
}

double timestampToDouble(int64_t millis) { return static_cast<double>(millis) / 1000.0; }

std::string newUUID() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  uint64_t hi, lo;
  {
    std::lock_guard<std::mutex> lock(mutex);
    hi = engine();
    lo = engine();
  }
  hi = (hi & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;  // version 4
  lo = (lo & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  // By hand rather than snprintf: a waiting read takes one per call.
  static const char digits[] = "0123456789abcdef";
  std::string text(36, '-');
  size_t at = 0;
  const auto put = [&](uint64_t value, int count) {
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) text[at++] = digits[(value >> shift) & 0xf];
  };
  put(hi >> 32, 8);
  ++at;
  put(hi >> 16, 4);
  ++at;
  put(hi, 4);
  ++at;
  put(lo >> 48, 4);
  ++at;
  put(lo, 12);
  return text;
}

}  // namespace util
}  // namespace dax
}  // namespace orv
