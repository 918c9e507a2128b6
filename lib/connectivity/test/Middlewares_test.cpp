// Loading and unloading against recording fake back-ends (DAX_PLUGIN_PATH points at them).
#include "brix/connectivity/Middlewares.h"

#include <google/protobuf/message_lite.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "detail/LoadMiddlewares.h"
#include "fakecore/Recorder.h"
#include "brix/testing/ScopedEnv.h"

namespace {

using fakecore::Event;
using Events = std::vector<Event>;
using brix::testing::ScopedEnv;

// The three registry names the fixture checks and clears. Registered() walks them in this order,
// so it lists registered names as zpb, dds, opc whatever order they were registered in. The OPC UA
// back-end's word is "opcua", but it is registered under "opc".
const std::vector<std::string> ALL_NAMES = {"zpb", "dds", "opc"};

// Registered through protobuf's OnShutdown, so protobuf's shutdown is written into the same event
// log as the fakes' destroy events. A test can then check where in the unload sequence it runs.
void RecordProtobufShutdown() { fakecore::Events().push_back({"protobuf shutdown", {}}); }

// QapFactory is a process-wide singleton, so each test starts and ends with none of the three
// names registered.
class MiddlewaresTest : public ::testing::Test {
 protected:
  // The registry is cleared before the event log. Any destroy events caused by unregistering
  // leftovers are then discarded, and the test starts with an empty log.
  void SetUp() override {
    ClearRegistry();
    fakecore::Events().clear();
  }
  void TearDown() override { ClearRegistry(); }

  static void ClearRegistry() {
    for (const auto& name : ALL_NAMES) orv::dax::QapFactory::getInstance().unregisterDax(name);
  }
  // Returns the subset of ALL_NAMES that is registered, in ALL_NAMES order. For example, after
  // registering dds and then zpb it returns {"zpb", "dds"}.
  static std::vector<std::string> Registered() {
    std::vector<std::string> names;
    for (const auto& name : ALL_NAMES)
      if (orv::dax::QapFactory::getInstance().isDaxRegistered(name)) names.push_back(name);
    return names;
  }
  // The fakes return their FAKE_WORD, so Word("opc") is "opcua".
  static std::string Word(const std::string& name) {
    return orv::dax::QapFactory::getInstance().getDax(name)->getWord();
  }

  // Points the plugin loader at the fake back-ends for the fixture's lifetime. This member is
  // constructed before SetUp runs.
  ScopedEnv pluginPath_{orv::dax::DAX_PLUGIN_PATH_ENV, std::string(FAKE_CORE_DIR)};
};

// Loads zpb, dds and opcua in that order, each with empty properties.
TEST_F(MiddlewaresTest, LoadMiddlewaresRegistersTheThreeWithEmptyProperties) {
  brix::connectivity::LoadMiddlewares();
  EXPECT_EQ(fakecore::Events(), (Events{{"load zpb", {}}, {"load dds", {}}, {"load opcua", {}}}));
  EXPECT_EQ(Registered(), (std::vector<std::string>{"zpb", "dds", "opc"}));
  EXPECT_EQ(Word("opc"), "opcua");
}

// The profile library is INTROOT plus "/resource/config/wub/tolm-dds-profile.xml". Only the dds
// load receives the two properties; zpb and opcua receive none.
TEST_F(MiddlewaresTest, DdsProfileGoesToTheDdsMiddlewareOnly) {
  ScopedEnv introot("INTROOT", std::string("/opt/introot"));
  brix::connectivity::LoadMiddlewaresWithDdsProfile("", "Default_Participant");
  const Event dds{"load dds",
                  {{"dds.qos.profile.library", "/opt/introot/resource/config/wub/tolm-dds-profile.xml"},
                   {"dds.qos.profile.name.participant", "Default_Participant"}}};
  EXPECT_EQ(fakecore::Events(), (Events{{"load zpb", {}}, dds, {"load opcua", {}}}));
  EXPECT_EQ(Registered(), (std::vector<std::string>{"zpb", "dds", "opc"}));
}

// Without INTROOT the call throws after zpb is already loaded and registered. dds and opcua are
// never attempted.
TEST_F(MiddlewaresTest, DdsProfileWithoutIntrootLeavesOnlyZpb) {
  ScopedEnv introot("INTROOT", std::nullopt);
  try {
    brix::connectivity::LoadMiddlewaresWithDdsProfile("", "Default_Participant");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Error: This app needs INTROOT environment variable to load the DDS QoS file. Expected under: "
                 "$INTROOT//resource/config/wub/tolm-dds-profile.xml Application cannot continue.");
  }
  EXPECT_EQ(fakecore::Events(), (Events{{"load zpb", {}}}));
  EXPECT_EQ(Registered(), (std::vector<std::string>{"zpb"}));
}

// The refused dds factory throws, and the DaxException leaves LoadMiddlewares unchanged. zpb,
// loaded first, stays registered, and opc is never reached.
TEST_F(MiddlewaresTest, FailingLoadKeepsWhatWasRegisteredBefore) {
  fakecore::RefuseLoading("dds");
  try {
    brix::connectivity::LoadMiddlewares();
    FAIL() << "no error";
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "fake core refused dds");
  }
  EXPECT_EQ(Registered(), (std::vector<std::string>{"zpb"}));
}

// Clearing the log after loading leaves only unload events. The protobuf shutdown must fall
// between destroying zpb and destroying dds.
TEST_F(MiddlewaresTest, UnloadShutsProtobufDownRightAfterZpb) {
  brix::connectivity::LoadMiddlewares();
  google::protobuf::internal::OnShutdown(&RecordProtobufShutdown);
  fakecore::Events().clear();
  brix::connectivity::UnloadMiddlewares();
  EXPECT_EQ(fakecore::Events(), (Events{{"destroy zpb", {}},
                                        {"protobuf shutdown", {}},
                                        {"destroy dds", {}},
                                        {"destroy opcua", {}}}));
  EXPECT_TRUE(Registered().empty());
}

// With nothing registered, unloading records nothing and does not run protobuf's shutdown. With
// only dds and opc registered, through the framework and by hand, both are destroyed and protobuf
// still is not shut down.
TEST_F(MiddlewaresTest, UnloadSkipsWhatIsNotRegisteredAndLeavesProtobufWithoutZpb) {
  google::protobuf::internal::OnShutdown(&RecordProtobufShutdown);
  brix::connectivity::UnloadMiddlewares();
  EXPECT_TRUE(fakecore::Events().empty());

  pek::qap::LoadMiddlewares({"dds"});
  orv::dax::QapFactory::getInstance().registerDax("opc", orv::dax::loadDax("opcua"));
  fakecore::Events().clear();
  brix::connectivity::UnloadMiddlewares();
  EXPECT_EQ(fakecore::Events(), (Events{{"destroy dds", {}}, {"destroy opcua", {}}}));
  EXPECT_TRUE(Registered().empty());
}

// An empty list does nothing. Otherwise each name is loaded in the given order and registered
// under its own word.
TEST_F(MiddlewaresTest, FrameworkLoadingRegistersEachNameInOrder) {
  pek::qap::LoadMiddlewares({});
  EXPECT_TRUE(fakecore::Events().empty());
  EXPECT_TRUE(Registered().empty());

  pek::qap::LoadMiddlewares({"dds", "zpb"});
  EXPECT_EQ(fakecore::Events(), (Events{{"load dds", {}}, {"load zpb", {}}}));
  EXPECT_EQ(Word("dds"), "dds");
  EXPECT_EQ(Word("zpb"), "zpb");
}

// dds loads, zpb throws, and opcua is never attempted. The already registered dds stays
// registered.
TEST_F(MiddlewaresTest, FrameworkLoadingStopsAtTheFirstFailure) {
  fakecore::RefuseLoading("zpb");
  EXPECT_THROW(pek::qap::LoadMiddlewares({"dds", "zpb", "opcua"}), orv::dax::DaxException);
  EXPECT_EQ(fakecore::Events(), (Events{{"load dds", {}}}));
  EXPECT_EQ(Registered(), (std::vector<std::string>{"dds"}));
}

}  // namespace
