/*
 * Checks the conversions between seconds as double and milliseconds as int64, covering rounding,
 * non-finite input and saturation. Also checks that newUUID yields distinct, well-formed version-4
 * texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>

#include "dax/util/DaxUtil.h"

namespace {

using namespace orv::dax::util;

TEST(DaxUtil, TimestampFromDouble) {
  constexpr auto max = std::numeric_limits<int64_t>::max();
  constexpr auto min = std::numeric_limits<int64_t>::min();
  // 1700000000.1236 s gives 1700000000123.6 ms, which rounds to ...124, and -0.0014 gives -1. NaN
  // and both infinities give 0, and ±1e300 saturates. 9223372036854775.807 times 1000 rounds to
  // 2^63 as a double, so it reaches the limit and saturates to max.
  const std::pair<double, int64_t> cases[] = {
      {0.0, 0},
      {1.5, 1500},
      {1700000000.1234, 1700000000123},
      {1700000000.1236, 1700000000124},  // rounded to nearest
      {-0.0014, -1},
      {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {1e300, max},
      {-1e300, min},
      {9223372036854775.807, max},
  };
  for (const auto& [seconds, millis] : cases) EXPECT_EQ(timestampFromDouble(seconds), millis) << seconds;
}

TEST(DaxUtil, TimestampToDoubleAndNow) {
  EXPECT_DOUBLE_EQ(timestampToDouble(1500), 1.5);
  const int64_t now = currentTimeMillis();
  EXPECT_GT(now, 1600000000000);  // after 2020
  // The round trip is exact for current times, since values near 1.7e12 ms are far below 2^53 and
  // rounding restores them.
  EXPECT_EQ(timestampFromDouble(timestampToDouble(now)), now);
}

TEST(DaxUtil, NewUUIDIsUniqueAndWellFormed) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto id = newUUID();
    ASSERT_EQ(id.size(), 36u);
    // The pattern requires the version nibble "4" and a variant nibble of 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    EXPECT_TRUE(seen.insert(id).second);
  }
}

}  // namespace
