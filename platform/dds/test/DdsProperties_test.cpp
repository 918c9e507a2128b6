// The DDS back-end's property table, and how the middleware object applies it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dax/DaxException.h"
#include "dax/DdsDax.h"
#include "dax/DdsProperties.h"
#include "dax/testing/PropertyTableTest.h"

namespace {

namespace keys = orv::dax::dds::properties;
using orv::dax::testing::PropertyCase;

// The environment variable is cleared first so domainId's default reads 0 rather than an id
// claimed by a test.
TEST(DdsProperties, EachKeyDefaultGoodAndBadValue) {
  ::unsetenv("DAX_DDS_DOMAIN_ID");
  // For domainId 232 is accepted and 233 refused; the profile keys list no failing value and no
  // error text.
  const std::vector<PropertyCase> cases{
      {keys::domainId, "0", "232", "232", "233", "invalid value for DAX property \"dds.domain_id\": 233"},
      {keys::profileLibrary, "(absent)", "", "", "", ""},
      {keys::participantProfile, "(absent)", "Default_Participant", "Default_Participant", "", ""},
      {keys::topicProfile, "(absent)", "Default_Topic", "Default_Topic", "", ""},
      {keys::writerProfile, "(absent)", "Default_Writer", "Default_Writer", "", ""},
      {keys::publisherProfile, "(absent)", "Default_Publisher", "Default_Publisher", "", ""},
      {keys::readerProfile, "(absent)", "Default_Reader", "Default_Reader", "", ""},
      {keys::subscriberProfile, "(absent)", "Default_Subscriber", "Default_Subscriber", "", ""},
      {keys::waitForAckTimeoutMs, "5000", "-1", "-1", "5s",
       "invalid value for DAX property \"dds.wait_for_ack.timeout_ms\": 5s"},
  };
  orv::dax::testing::expectPropertyCases(keys::table, cases);
}

TEST(DdsProperties, LoadingChecksEveryKeyAndEntitiesReadTheMiddlewaresUnderTheirOwn) {
  // An invalid value fails when the middleware object is made, not later when an entity is made.
  EXPECT_THROW(orv::dax::DdsDax(orv::dax::Dax::Properties{{"dds.wait_for_ack.timeout_ms", "x"}}), orv::dax::DaxException);
  orv::dax::DdsDax dax(orv::dax::Dax::Properties{{"dds.qos.profile.library", "a.xml"}, {"dds.wait_for_ack.timeout_ms", "0"}});
  // The entity's properties lie over the middleware's: the entity's library wins and the
  // middleware's timeout is kept.
  EXPECT_EQ(dax.effectiveProperties({{"dds.qos.profile.library", "b.xml"}}),
            (orv::dax::Dax::Properties{{"dds.qos.profile.library", "b.xml"}, {"dds.wait_for_ack.timeout_ms", "0"}}));
  EXPECT_EQ(orv::dax::getProfileNameByProfileType(orv::dax::ProfileType::DATA_WRITER,
                                                  {{"dds.qos.profile.name.writer", "W"}}),
            "W");
  // Without the kind's property the profile name is empty.
  EXPECT_EQ(orv::dax::getProfileNameByProfileType(orv::dax::ProfileType::TOPIC, {}), "");
  // Profile mode depends only on the library key being present, even with an empty value.
  EXPECT_TRUE(orv::dax::isProfileMode({{"dds.qos.profile.library", ""}}));
  EXPECT_FALSE(orv::dax::isProfileMode({}));
}

}  // namespace
