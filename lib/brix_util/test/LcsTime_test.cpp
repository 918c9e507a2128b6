/*
 * Tests the conversions between LCS tick counts and POSIX seconds. They offset by EPOCH_DIFFERENCE
 * and scale by TICS_PER_SECOND, both read at each call, and the POSIX-to-LCS direction rejects
 * values outside the tick range.
 */
#include "brix/util/LcsTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using brix::util::time::ConvertLcsTimestampToPosix;
using brix::util::time::ConvertPosixTimestampToLcs;

TEST(LcsTime, GlobalsHoldTheEpochConstants) {
  EXPECT_EQ(TICS_PER_SECOND, 10000000.0);
  EXPECT_EQ(EPOCH_DIFFERENCE, 116444736000000000ULL);
}

TEST(LcsTime, LcsToPosix) {
  struct Case {
    uint64_t lcs;
    double posix;
  };
  // 116444736015000000 minus EPOCH_DIFFERENCE is 15000000 ticks, which divided by 10^7 gives 1.5
  // s. Tick 0 lies 11644473600 s before the POSIX epoch. Doubles near 1.16e17 are 16 apart, so one
  // tick past the epoch still gives 0.0.
  for (const Case& c : {Case{116444736000000000ULL, 0.0}, Case{116444736010000000ULL, 1.0},
                        Case{116444736015000000ULL, 1.5}, Case{116444736000000001ULL, 0.0},
                        Case{0, -11644473600.0}}) {
    EXPECT_EQ(ConvertLcsTimestampToPosix(c.lcs), c.posix) << c.lcs;
  }
}

TEST(LcsTime, PosixToLcs) {
  struct Case {
    double posix;
    uint64_t lcs;
  };
  for (const Case& c : {Case{0.0, 116444736000000000ULL}, Case{1.5, 116444736015000000ULL},
                        Case{0.0000001, 116444736000000000ULL}, Case{-11644473600.0, 0}}) {
    EXPECT_EQ(ConvertPosixTimestampToLcs(c.posix), c.lcs) << c.posix;
  }
}

TEST(LcsTime, PosixOutsideTheLcsRangeThrows) {
  const double inf = std::numeric_limits<double>::infinity();
  // 1.9e12 s times 10^7 is 1.9e19 ticks, beyond the uint64_t maximum of about 1.8e19; the first
  // value is one second below tick 0.
  for (const double posix : {-11644473601.0, -inf, inf, std::nan(""), 1.9e12}) {
    try {
      ConvertPosixTimestampToLcs(posix);
      ADD_FAILURE() << posix;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "ConvertPosixTimestampToLcs: POSIX time outside the LCS timestamp range");
    }
  }
}

TEST(LcsTime, ConversionsReadTheGlobals) {
  const double tics = TICS_PER_SECOND;
  // Only EXPECT is used, so the restoring assignment below always runs.
  TICS_PER_SECOND = 1000.0;
  // With 1000 ticks per second, 1600 ticks above the epoch constant are 1.6 s.
  EXPECT_EQ(ConvertLcsTimestampToPosix(EPOCH_DIFFERENCE + 1600), 1.6);  // 1600: a multiple of 16 ticks
  EXPECT_EQ(ConvertPosixTimestampToLcs(2.0), EPOCH_DIFFERENCE + 2000);
  TICS_PER_SECOND = tics;
}

}  // namespace
