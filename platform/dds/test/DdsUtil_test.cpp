/*
 * Checks DdsUtil's conversions at their edges: millisecond durations and clamps, double timestamps
 * split into seconds and nanoseconds, size clamping, and where the domain id comes from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "dax/DaxException.h"
#include "dax/util/DdsUtil.h"

namespace orv::dax::util::dds {
namespace {

TEST(DdsDuration, MillisecondsSplitIntoSecondsAndNanoseconds) {
  struct Case {
    int64_t ms;
    int32_t seconds;
    uint32_t nanos;
  } const cases[] = {
      {500, 0, 500000000u},
      {1500, 1, 500000000u},
      {0, 0, 0},
      {-1, 0, 0},
      {int64_t(2147483647) * 1000 + 999, 2147483647, 999000000u},
      {std::numeric_limits<int64_t>::max(), 2147483647, 999000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    // int64 max is first clamped to 2147483647999 ms, so it splits the same as the largest
    // in-range value.
    const auto d = toDuration(c.ms);
    EXPECT_EQ(d.seconds, c.seconds);
    EXPECT_EQ(d.nanosec, c.nanos);
  }
  EXPECT_EQ(toDuration(std::chrono::milliseconds(250)).nanosec, 250000000u);
}

TEST(DdsDuration, MillisecondPropertiesAreClamped) {
  EXPECT_EQ(clampMillis(-5), 0);
  EXPECT_EQ(clampMillis(5000), 5000);
  EXPECT_EQ(clampMillis(std::numeric_limits<long long>::max()), int64_t(2147483647) * 1000 + 999);
}

TEST(DdsSourceTime, FractionBecomesNanoseconds) {
  const auto t = toSourceTime(1700000000.25);
  EXPECT_EQ(t.seconds, 1700000000);
  EXPECT_EQ(t.nanosec, 250000000u);
  // Negative times floor: -0.5 s is -1 s plus 500000000 ns.
  const auto negative = toSourceTime(-0.5);
  EXPECT_EQ(negative.seconds, -1);
  EXPECT_EQ(negative.nanosec, 500000000u);
  // The last whole int32 second still fits even with a fraction after it.
  EXPECT_EQ(toSourceTime(2147483647.5).seconds, 2147483647);
}

TEST(DdsSourceTime, UnrepresentableTimesAreArgumentErrors) {
  struct Case {
    double seconds;
    const char* text;
  } const cases[] = {
      {std::nan(""), "Invalid source timestamp nan"},
      {std::numeric_limits<double>::infinity(), "Invalid source timestamp inf"},
      {-std::numeric_limits<double>::infinity(), "Invalid source timestamp -inf"},
      {2147483648.0, "Invalid source timestamp 2147483648"},
      {-2147483649.0, "Invalid source timestamp -2147483649"},
  };
  // NaN, both infinities and the first whole seconds outside int32 each throw DaxException with
  // the value in its text.
  for (const auto& c : cases) {
    try {
      toSourceTime(c.seconds);
      ADD_FAILURE() << c.text;
    } catch (const DaxException& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(DdsCount, CountsBeyondInt32AreClamped) {
  EXPECT_EQ(clampCount(0), 0);
  EXPECT_EQ(clampCount(32), 32);
  // 2^31 is one past int32 max and is clamped to it.
  EXPECT_EQ(clampCount(std::size_t(1) << 31), 2147483647);
  EXPECT_EQ(clampCount(std::numeric_limits<std::size_t>::max()), 2147483647);
}

TEST(DdsDomain, PropertyThenEnvironmentThenZero) {
  ::unsetenv("DAX_DDS_DOMAIN_ID");
  EXPECT_EQ(domainId({}), 0);
  ::setenv("DAX_DDS_DOMAIN_ID", "17", 1);
  EXPECT_EQ(domainId({}), 17);
  // The property beats the environment variable: 232 is returned while the variable holds 17.
  EXPECT_EQ(domainId({{"dds.domain_id", "232"}}), 232);
  ::setenv("DAX_DDS_DOMAIN_ID", "x", 1);
  try {
    domainId({});
    ADD_FAILURE();
  } catch (const DaxException& e) {
    // An environment value is checked like the property, and the message names the variable.
    EXPECT_STREQ(e.what(), "invalid value for DAX property \"dds.domain_id\": x (from DAX_DDS_DOMAIN_ID)");
  }
  ::unsetenv("DAX_DDS_DOMAIN_ID");
  // Above 232, negative, non-numeric, trailing characters and empty all fail with the value in the
  // message.
  for (const char* bad : {"233", "-1", "x", "3x", ""}) {
    try {
      domainId({{"dds.domain_id", bad}});
      ADD_FAILURE() << bad;
    } catch (const DaxException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("invalid value for DAX property \"dds.domain_id\": ") + bad);
    }
  }
}

}  // namespace
}  // namespace orv::dax::util::dds
