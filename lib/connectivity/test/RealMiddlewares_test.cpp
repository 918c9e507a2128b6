// Loading the system's own back-ends: the DDS back-end takes the profile properties and
// makes its participant from the named profile of the default file.
#include "brix/connectivity/Middlewares.h"

#include <gtest/gtest.h>

#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/DdsDax.h"
#include "dax/QapFactory.h"
#include "dax/dds/testing/TestDomain.h"
#include "brix/testing/ScopedEnv.h"

namespace {

using orv::dax::QapFactory;
using brix::testing::ScopedEnv;

// Each test claims a DDS domain id before loading. TearDown unloads even after a test has already
// unloaded, which relies on unloading skipping names that are not registered.
class RealMiddlewaresTest : public ::testing::Test {
 protected:
  void SetUp() override { orv::dax::dds::testing::claimDomainId(); }
  void TearDown() override { brix::connectivity::UnloadMiddlewares(); }

  // dynamic_pointer_cast yields null when the "dds" back-end is not a DdsDax, so tests ASSERT on
  // the result first.
  static std::shared_ptr<orv::dax::DdsDax> Dds() {
    return std::dynamic_pointer_cast<orv::dax::DdsDax>(QapFactory::getInstance().getDax("dds"));
  }

  // With no plugin path the loader uses the system back-ends. INTROOT points at a test tree that
  // holds the profile file.
  ScopedEnv pluginPath_{orv::dax::DAX_PLUGIN_PATH_ENV, std::nullopt};
  ScopedEnv introot_{"INTROOT", std::string(TEST_INTROOT)};
};

TEST_F(RealMiddlewaresTest, ParticipantFromTheDefaultProfileFile) {
  brix::connectivity::LoadMiddlewaresWithDdsProfile("", "Default_Participant");
  auto& factory = QapFactory::getInstance();
  EXPECT_EQ(factory.getDax("zpb")->getWord(), "zpb");
  EXPECT_EQ(factory.getDax("opc")->getWord(), "opcua");
  ASSERT_TRUE(Dds());
  // A participant can only be created here if the default profile file was found and holds
  // Default_Participant.
  EXPECT_TRUE(Dds()->getDomainParticipant(orv::dax::Uri("dds.ps:///brix_connectivity_test"), {}));

  brix::connectivity::UnloadMiddlewares();
  for (const char* name : {"zpb", "dds", "opc"}) EXPECT_FALSE(factory.isDaxRegistered(name)) << name;
}

TEST_F(RealMiddlewaresTest, ProfileNameReachesTheDdsBackEnd) {
  // An unknown profile name does not fail loading. The error only surfaces when a participant is
  // requested, and it names the profile and the file's full path.
  brix::connectivity::LoadMiddlewaresWithDdsProfile("", "No_Such_Participant");
  ASSERT_TRUE(Dds());
  try {
    Dds()->getDomainParticipant(orv::dax::Uri("dds.ps:///brix_connectivity_test"), {});
    FAIL() << "no error";
  } catch (const orv::dax::DaxException& e) {
    EXPECT_EQ(std::string(e.what()), "No DDS participant profile No_Such_Participant in " + std::string(TEST_INTROOT) +
                                         "/resource/config/wub/tolm-dds-profile.xml");
  }
}

}  // namespace
