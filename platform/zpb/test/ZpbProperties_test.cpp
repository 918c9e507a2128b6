// The ZPB back-end's property table, and how the middleware object applies it.
#include <gtest/gtest.h>

#include "dax/DaxException.h"
#include "dax/ZpbDax.h"
#include "dax/ZpbProperties.h"
#include "dax/testing/PropertyTableTest.h"

namespace {

namespace keys = orv::dax::zpb::properties;
using orv::dax::testing::PropertyCase;

TEST(ZpbProperties, EachKeyDefaultGoodAndBadValue) {
  // Each row gives a key, its default, a good value and what it reads as, then a bad value and the
  // exact error. "+250" reads as 250 and "1" reads as true. A unit, a leading space, a fraction,
  // and "true" for the boolean key are all refused.
  const std::vector<PropertyCase> cases{
      {keys::heartbeatIntervalMs, "1000", "250", "250", "1s",
       "invalid value for DAX property \"zpb.heartbeatIntervalMs\": 1s"},
      {keys::lingerMs, "1000", "0", "0", " 5", "invalid value for DAX property \"zpb.lingerMs\":  5"},
      {keys::maxMessageBytes, "16777216", "-1", "-1", "16M", "invalid value for DAX property \"zpb.maxMessageBytes\": 16M"},
      {keys::slowJoinerDelayMs, "0", "+250", "250", "250ms",
       "invalid value for DAX property \"zpb.ps.slowJoinerDelayMs\": 250ms"},
      {keys::disableTypeHashCheck, "false", "1", "true", "true",
       "invalid value for DAX property \"zpb.ps.disableTypeHashCheck\": true"},
      {keys::callTimeoutSec, "0", "3", "3", "3.5", "invalid value for DAX property \"zpb.rr.callTimeoutSec\": 3.5"},
  };
  orv::dax::testing::expectPropertyCases(keys::table, cases);
  // Reading maxMessageBytes from empty properties gives the back-end's default.
  EXPECT_EQ(orv::dax::util::readInteger({}, keys::maxMessageBytes), orv::dax::ZpbDax::kDefaultMaxMessageBytes);
}

TEST(ZpbProperties, LoadingChecksEveryKeyAndEntitiesReadTheMiddlewaresUnderTheirOwn) {
  // A value that does not parse fails construction with DaxException.
  EXPECT_THROW(orv::dax::ZpbDax(orv::dax::Dax::Properties{{"zpb.ps.slowJoinerDelayMs", "x"}}), orv::dax::DaxException);
  orv::dax::ZpbDax dax(orv::dax::Dax::Properties{{"zpb.ps.disableTypeHashCheck", "1"}, {"zpb.rr.callTimeoutSec", "2"}});
  // An entity's own value replaces the middleware's value for the same key, and keys the entity
  // does not set are kept from the middleware.
  EXPECT_EQ(dax.effectiveProperties({{"zpb.rr.callTimeoutSec", "5"}}),
            (orv::dax::Dax::Properties{{"zpb.ps.disableTypeHashCheck", "1"}, {"zpb.rr.callTimeoutSec", "5"}}));
}

}  // namespace
