// Time and identifier helpers of the middleware core.
#pragma once

#include <cstdint>
#include <string>

namespace orv {
namespace dax {
namespace util {

// Milliseconds since 1970 on the wall clock that source timestamps use.
int64_t currentTimeMillis();

// Seconds since 1970 (as carried on the wire) to milliseconds, rounded to nearest.
// NaN and infinities give 0; values outside the int64 millisecond range are clamped.
int64_t timestampFromDouble(double seconds);

// Milliseconds since 1970 to seconds.
double timestampToDouble(int64_t millis);

// A random (version 4) UUID in its text form; no other call returns the same text.
std::string newUUID();

}  // namespace util
}  // namespace dax
}  // namespace orv
