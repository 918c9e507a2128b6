// Pieces of the three-frame ZPB data message shared by publisher and subscribers.
#pragma once

#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "dax/ps/ZpbTypeHash.h"

namespace orv {
namespace dax {
namespace ps {
namespace zpbmsg {

// Wall-clock seconds since 1970 with the full resolution of the clock.
inline double wallClockSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A source timestamp from the network: one that is not finite or whose milliseconds do not
// fit 64 bits counts as absent (0).
inline double sanitizeSourceTimestamp(double seconds) {
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int64_t>::max()) / 1000.0;
  if (!std::isfinite(seconds) || seconds >= kLimit || seconds <= -kLimit) return 0.0;
  return seconds;
}

// The data frame is parsed with an int-sized length; larger frames are refused, not narrowed.
inline bool dataFrameSizeAcceptable(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

inline std::string typeHashMismatchText(int32_t expected, int32_t received) {
  return "Remote data entity type hash does not match (" + typeHashText(expected) + " != " + typeHashText(received) +
         ").";
}

}  // namespace zpbmsg
}  // namespace ps
}  // namespace dax
}  // namespace orv
