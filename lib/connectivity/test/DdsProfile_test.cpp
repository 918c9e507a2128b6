/*
 * Tests the DDS profile property builders, with INTROOT and PEK_FILE_PATH set per test through
 * ScopedEnv. The cases cover the default path under INTROOT, the error when INTROOT is unset, the
 * full maps built from a prefix, and that a named file is looked up only on the search path. The
 * last test writes the same file under INTROOT and on the search path, so the result shows which
 * root was searched.
 */
#include "brix/connectivity/DdsProfile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "brix/testing/ScopedEnv.h"

namespace {

using brix::connectivity::Properties;
using brix::testing::ScopedEnv;

// Compared verbatim, so any change to the thrown text must be made here too.
const std::string NO_INTROOT =
    "Error: This app needs INTROOT environment variable to load the DDS QoS file. Expected under: "
    "$INTROOT//resource/config/wub/tolm-dds-profile.xml Application cannot continue.";

TEST(DdsProfile, DefaultFileUnderIntroot) {
  struct Case {
    const char* introot;
    const char* path;
  };
  // A trailing slash on INTROOT is kept, giving a double slash, and an empty but set INTROOT
  // yields the bare resource path.
  for (const Case& c : {Case{"/opt/introot", "/opt/introot/resource/config/wub/tolm-dds-profile.xml"},
                        Case{"/opt/introot/", "/opt/introot//resource/config/wub/tolm-dds-profile.xml"},
                        Case{"", "/resource/config/wub/tolm-dds-profile.xml"}}) {
    ScopedEnv introot("INTROOT", std::string(c.introot));
    EXPECT_EQ(brix::connectivity::DdsDefaultQosFilePath(), c.path);
  }
}

TEST(DdsProfile, EveryFunctionNeedsIntrootForTheDefaultFile) {
  // nullopt unsets the variable; each builder given an empty name then throws the same error as
  // DdsDefaultQosFilePath.
  ScopedEnv introot("INTROOT", std::nullopt);
  const std::vector<std::function<void()>> calls = {
      [] { brix::connectivity::DdsDefaultQosFilePath(); },
      [] { brix::connectivity::DdsDaxPropertiesBasedOnProfile("", "Default_Participant"); },
      [] { brix::connectivity::DdsPublisherPropertiesBasedOnProfile("", "Default_"); },
      [] { brix::connectivity::DdsSubscriberPropertiesBasedOnProfile("", "Default_"); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), NO_INTROOT);
    }
  }
}

TEST(DdsProfile, MapsOfTheDefaultFile) {
  ScopedEnv introot("INTROOT", std::string("/i"));
  const std::string file = "/i/resource/config/wub/tolm-dds-profile.xml";
  // The dax map has two entries, with the participant profile taken whole.
  EXPECT_EQ(brix::connectivity::DdsDaxPropertiesBasedOnProfile("", "Default_Participant"),
            (Properties{{"dds.qos.profile.library", file},
                        {"dds.qos.profile.name.participant", "Default_Participant"}}));
  // The prefix "Default_" is put before each entity word; the publisher and subscriber maps share
  // the participant and topic keys.
  EXPECT_EQ(brix::connectivity::DdsPublisherPropertiesBasedOnProfile("", "Default_"),
            (Properties{{"dds.qos.profile.library", file},
                        {"dds.qos.profile.name.participant", "Default_Participant"},
                        {"dds.qos.profile.name.publisher", "Default_Publisher"},
                        {"dds.qos.profile.name.writer", "Default_Writer"},
                        {"dds.qos.profile.name.topic", "Default_Topic"}}));
  EXPECT_EQ(brix::connectivity::DdsSubscriberPropertiesBasedOnProfile("", "Default_"),
            (Properties{{"dds.qos.profile.library", file},
                        {"dds.qos.profile.name.participant", "Default_Participant"},
                        {"dds.qos.profile.name.subscriber", "Default_Subscriber"},
                        {"dds.qos.profile.name.reader", "Default_Reader"},
                        {"dds.qos.profile.name.topic", "Default_Topic"}}));
}

TEST(DdsProfile, NamedFileIsLookedUpWithoutIntrootAndEmptyPrefixGivesBareWords) {
  // With neither variable set, a name that cannot be found comes back unchanged.
  ScopedEnv introot("INTROOT", std::nullopt);
  ScopedEnv searchPath("PEK_FILE_PATH", std::nullopt);
  EXPECT_EQ(brix::connectivity::DdsPublisherPropertiesBasedOnProfile("site-profiles.xml", ""),
            (Properties{{"dds.qos.profile.library", "site-profiles.xml"},
                        {"dds.qos.profile.name.participant", "Participant"},
                        {"dds.qos.profile.name.publisher", "Publisher"},
                        {"dds.qos.profile.name.writer", "Writer"},
                        {"dds.qos.profile.name.topic", "Topic"}}));
  // An absolute path and an empty participant profile pass through unchanged.
  EXPECT_EQ(brix::connectivity::DdsDaxPropertiesBasedOnProfile("/etc/p.xml", ""),
            (Properties{{"dds.qos.profile.library", "/etc/p.xml"}, {"dds.qos.profile.name.participant", ""}}));
}

// A name that only INTROOT would resolve is passed on as it is; the search path still counts.
TEST(DdsProfile, NamedFileNeverConsultsIntroot) {
  // A directory per process id keeps parallel runs from sharing files.
  const std::string root = ::testing::TempDir() + "/ddsprofile-" + std::to_string(::getpid());
  const std::string onPath = root + "/path";
  std::filesystem::create_directories(root + "/introot");
  std::filesystem::create_directories(onPath);
  // The same file name exists under INTROOT and on the search path, so the library entry shows
  // which one was searched.
  for (const std::string& dir : {root + "/introot", onPath}) std::ofstream(dir + "/site-profiles.xml") << "<dds/>";
  ScopedEnv introot("INTROOT", root + "/introot");
  {
    // The inner scope leaves PEK_FILE_PATH unset only for the two checks that follow.
    ScopedEnv searchPath("PEK_FILE_PATH", std::nullopt);
    // The file exists under INTROOT, yet the name comes back unchanged.
    EXPECT_EQ(brix::connectivity::DdsDaxPropertiesBasedOnProfile("site-profiles.xml", "P").at("dds.qos.profile.library"),
              "site-profiles.xml");
    EXPECT_EQ(brix::connectivity::DdsPublisherPropertiesBasedOnProfile("site-profiles.xml", "").at(
                  "dds.qos.profile.library"),
              "site-profiles.xml");
  }
  // With the search path set, FindFile returns the file's full path on it.
  ScopedEnv searchPath("PEK_FILE_PATH", onPath);
  EXPECT_EQ(brix::connectivity::DdsSubscriberPropertiesBasedOnProfile("site-profiles.xml", "").at(
                "dds.qos.profile.library"),
            onPath + "/site-profiles.xml");
  std::filesystem::remove_all(root);
}

}  // namespace
