/*
 * Table tests for DdsUriHelper, which checks dds.ps and dds.rr URIs and takes their topic, and for
 * getProfileNameByProfileType and isProfileMode, which read profile names and the library key from
 * properties.
 */
#include <gtest/gtest.h>

#include "dax/DaxException.h"
#include "dax/DdsDax.h"

namespace orv::dax {
namespace {

// One URI with its expected validity, kind, topic and reason; the reason is empty for valid ones.
struct UriCase {
  const char* uri;
  bool valid;
  bool pubSub;
  const char* topic;
  const char* reason;
};

TEST(DdsUriHelper, TellsTopicsFromMalformedUris) {
  const UriCase cases[] = {
      {"dds.ps:///PAXOR_QVS_CUR_OBS_ALTAZ", true, true, "PAXOR_QVS_CUR_OBS_ALTAZ", ""},
      {"dds.ps:///a/b_1", true, true, "a/b_1", ""},
      {"dds.rr:///PsCmds", true, false, "PsCmds", ""},
      {"dds.ps:///", false, true, "", "no name after '/'"},
      {"dds.ps:", false, true, "", "no name after '/'"},
      {"dds.ps:///bad-name", false, true, "", "the name holds characters other than [A-Za-z0-9_/]"},
      {"zpb.ps://127.0.0.1:5555/x", false, false, "", "scheme is not dds.ps or dds.rr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const Uri uri(c.uri);
    // With raise false checkUri only reports, and topic returns an empty string for every invalid
    // URI.
    EXPECT_EQ(DdsUriHelper::checkUri(uri, false), c.valid);
    // isPubSubUri looks only at the scheme, so invalid dds.ps URIs still count as pub-sub.
    EXPECT_EQ(DdsUriHelper::isPubSubUri(uri), c.pubSub);
    EXPECT_EQ(DdsUriHelper::topic(uri, false), c.topic);
    if (c.valid) continue;
    try {
      // With raise true the reason from fault() is appended to the message.
      DdsUriHelper::topic(uri, true);
      ADD_FAILURE() << "no exception";
    } catch (const DaxException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid DDS URI ") + c.uri + ": " + c.reason);
    }
  }
}

TEST(DdsProfiles, NamesComeFromTheKindsProperty) {
  const Dax::Properties properties = {{"dds.qos.profile.library", ""},
                                      {"dds.qos.profile.name.topic", "T"},
                                      {"dds.qos.profile.name.writer", "W"},
                                      {"dds.qos.profile.name.publisher", "P"},
                                      {"dds.qos.profile.name.reader", "R"},
                                      {"dds.qos.profile.name.subscriber", "S"}};
  EXPECT_EQ(getProfileNameByProfileType(ProfileType::TOPIC, properties), "T");
  EXPECT_EQ(getProfileNameByProfileType(ProfileType::DATA_WRITER, properties), "W");
  EXPECT_EQ(getProfileNameByProfileType(ProfileType::PUBLISHER, properties), "P");
  EXPECT_EQ(getProfileNameByProfileType(ProfileType::DATA_READER, properties), "R");
  EXPECT_EQ(getProfileNameByProfileType(ProfileType::SUBSCRIBER, properties), "S");
  EXPECT_EQ(getProfileNameByProfileType(ProfileType::TOPIC, {}), "");
  EXPECT_TRUE(isProfileMode(properties));  // an empty library value counts
  // Profile names without the library key do not switch on profile mode.
  EXPECT_FALSE(isProfileMode({{"dds.qos.profile.name.topic", "T"}}));
}

}  // namespace
}  // namespace orv::dax
