// Timestamp checks and age arithmetic that cannot overflow on values from the network.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

// A source timestamp whose milliseconds do not fit int64 (or NaN, infinite) counts as absent (0).
inline double sanitizeSourceTimestamp(double seconds) {
  if (!std::isfinite(seconds)) return 0.0;
  constexpr double limit = 9223372036854775808.0;  // 2^63
  const double millis = seconds * 1000.0;
  if (millis >= limit || millis < -limit) return 0.0;
  return seconds;
}

inline int64_t saturatingSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) {
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

inline int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

// A steady-clock deadline that stays representable for any non-negative time-out.
inline std::chrono::steady_clock::time_point steadyDeadline(std::chrono::steady_clock::time_point start,
                                                            const std::chrono::milliseconds& timeout) {
  constexpr std::chrono::milliseconds cap(std::chrono::hours(24 * 365 * 100));
  return start + (timeout > cap ? cap : timeout);
}

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
