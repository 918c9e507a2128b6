/*
 * Converts between LCS tick counts and POSIX seconds using the two mutable globals defined here,
 * which both conversions read on every call.
 */
#include "brix/util/LcsTime.h"

#include <cmath>
#include <stdexcept>

double TICS_PER_SECOND = 10000000.0;
uint64_t EPOCH_DIFFERENCE = 116444736000000000ULL;

namespace brix::util::time {

double ConvertLcsTimestampToPosix(uint64_t lcsTimestamp) {
  return (static_cast<double>(lcsTimestamp) - static_cast<double>(EPOCH_DIFFERENCE)) / TICS_PER_SECOND;
}

uint64_t ConvertPosixTimestampToLcs(double posixSeconds) {
  const double ticks = posixSeconds * TICS_PER_SECOND + static_cast<double>(EPOCH_DIFFERENCE);
  // Converting a double outside [0, 2^64) to uint64_t is undefined.
  if (!(ticks >= 0.0) || !(ticks < 18446744073709551616.0))
    throw std::out_of_range("ConvertPosixTimestampToLcs: POSIX time outside the LCS timestamp range");
  // Reached only for ticks in [0, 2^64). Example: 0.0 POSIX seconds gives exactly
  // EPOCH_DIFFERENCE.
  return static_cast<uint64_t>(ticks);
}

}  // namespace brix::util::time
