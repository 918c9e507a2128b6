// LCS timestamps: unsigned 64-bit counts of 100 ns since 1601-01-01 00:00:00 UTC.
// POSIX time: seconds since 1970-01-01 00:00:00 UTC as a double.
#pragma once

#include <cstdint>

// Read by the conversions at every call.
extern double TICS_PER_SECOND;      // 10000000.0
extern uint64_t EPOCH_DIFFERENCE;   // 116444736000000000: ticks from 1601 to 1970

namespace brix::util::time {

// (t - EPOCH_DIFFERENCE) / TICS_PER_SECOND in doubles; timestamps of today's magnitude are
// rounded to 16 ticks, and those before 1970 give negative seconds.
double ConvertLcsTimestampToPosix(uint64_t lcsTimestamp);

// seconds * TICS_PER_SECOND + EPOCH_DIFFERENCE, truncated toward zero. Throws
// std::out_of_range when that count is negative, not finite or beyond 64 bits.
uint64_t ConvertPosixTimestampToLcs(double posixSeconds);

}  // namespace brix::util::time
