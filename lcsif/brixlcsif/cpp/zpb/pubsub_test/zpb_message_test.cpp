/*
 * Checks the helpers of the ZPB data message. Each generated type's hash is pinned to a fixed
 * 32-bit pattern, and the hash mismatch text writes hashes as signed decimals. Source timestamps
 * that cannot be a time become 0.0, the wall clock keeps sub-second precision, and data frames are
 * limited to INT_MAX bytes. Each test checks one function against a table of inputs and expected
 * outputs, with no sockets or middleware.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "brixlcsif/zpb/brixlcsifTypeHashes.h"
#include "dax/ps/ZpbDataMessage.h"

namespace {

using orv::dax::ps::ZpbTypeHash;
namespace zpbmsg = orv::dax::ps::zpbmsg;

TEST(ZpbTypeHashTest, GeneratedValuesAreTheAssignedBitPatterns) {
  // Cast to uint32_t, so each hash is compared by its bit pattern rather than as a signed value.
  EXPECT_EQ(static_cast<uint32_t>(ZpbTypeHash<brixlcsif::PsMeasurements>::value), 0x92cbe9c6u);
  EXPECT_EQ(static_cast<uint32_t>(ZpbTypeHash<brixlcsif::SaMeasurements_slow>::value), 0x759a831fu);
  EXPECT_EQ(static_cast<uint32_t>(ZpbTypeHash<brixlcsif::SaMeasurements_medium>::value), 0xfbe24b77u);
  EXPECT_EQ(static_cast<uint32_t>(ZpbTypeHash<brixlcsif::SaMeasurements_fast>::value), 0x4f5d2fe3u);
  EXPECT_EQ(static_cast<uint32_t>(ZpbTypeHash<brixlcsif::PsCmds>::value), 0xc5090611u);
  EXPECT_EQ(static_cast<uint32_t>(ZpbTypeHash<brixlcsif::SaCmds>::value), 0x97b44a18u);
}

TEST(ZpbTypeHashTest, MismatchTextWritesSignedDecimals) {
  struct Case {
    int32_t expected;
    int32_t received;
    const char* text;
  };
  // Hashes are int32_t, so a pattern with the top bit set prints negative: 0x92cbe9c6 is
  // 2462837190, and 2462837190 − 4294967296 gives the -1832130106 below, while 0x759a831f stays
  // positive as 1973060383.
  const Case cases[] = {
      {ZpbTypeHash<brixlcsif::PsMeasurements>::value, 0,
       "Remote data entity type hash does not match (-1832130106 != 0)."},
      {ZpbTypeHash<brixlcsif::SaMeasurements_medium>::value, ZpbTypeHash<brixlcsif::SaMeasurements_fast>::value,
       "Remote data entity type hash does not match (-69055625 != 1331507171)."},
      {ZpbTypeHash<brixlcsif::SaMeasurements_slow>::value, ZpbTypeHash<brixlcsif::PsMeasurements>::value,
       "Remote data entity type hash does not match (1973060383 != -1832130106)."},
      {INT32_MIN, INT32_MAX, "Remote data entity type hash does not match (-2147483648 != 2147483647)."},
  };
  for (const auto& c : cases) EXPECT_EQ(zpbmsg::typeHashMismatchText(c.expected, c.received), c.text);
}

TEST(ZpbDataMessageTest, NetworkTimestampsThatCannotBeTimesCountAsAbsent) {
  // The largest seconds value whose count in thousandths still fits an int64, about 9.22e15; limit
  // * 2 lies beyond it, while 9.2e15 in the table lies just below it and is kept.
  const double limit = static_cast<double>(std::numeric_limits<int64_t>::max()) / 1000.0;
  struct Case {
    double in;
    double out;
  };
  // NaN, infinities and out-of-range values all become 0.0, the absent timestamp. In-range values
  // pass unchanged, negatives included.
  const Case cases[] = {
      {std::nan(""), 0.0},
      {std::numeric_limits<double>::infinity(), 0.0},
      {-std::numeric_limits<double>::infinity(), 0.0},
      {1e300, 0.0},
      {-1e300, 0.0},
      {limit * 2, 0.0},
      {0.0, 0.0},
      {1765623600.75, 1765623600.75},
      {-1.5, -1.5},
      {9.2e15, 9.2e15},
  };
  // Streaming c.in names the failing input in the report.
  for (const auto& c : cases) EXPECT_EQ(zpbmsg::sanitizeSourceTimestamp(c.in), c.out) << c.in;
}

TEST(ZpbDataMessageTest, WallClockKeepsFractionsOfASecond) {
  // Whole seconds would make a sample look up to a second old on arrival.
  bool fraction = false;
  // Up to 100 readings, since one reading can land exactly on a whole second by chance.
  for (int i = 0; i < 100 && !fraction; ++i) {
    const double now = zpbmsg::wallClockSeconds();
    fraction = now != std::floor(now);
  }
  EXPECT_TRUE(fraction);
}

TEST(ZpbDataMessageTest, DataFramesAboveIntMaxAreRefused) {
  EXPECT_TRUE(zpbmsg::dataFrameSizeAcceptable(0));
  // The boundary: INT_MAX bytes is accepted, and one byte more is refused.
  EXPECT_TRUE(zpbmsg::dataFrameSizeAcceptable(static_cast<size_t>(INT_MAX)));
  EXPECT_FALSE(zpbmsg::dataFrameSizeAcceptable(static_cast<size_t>(INT_MAX) + 1));
  EXPECT_FALSE(zpbmsg::dataFrameSizeAcceptable(SIZE_MAX));
}

}  // namespace
