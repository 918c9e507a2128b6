// The stub types over DDS: entities over their samples, the eight exports found by name,
// and samples that travel between a publisher and subscribers of this process.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/dds/testing/TestDomain.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "generated/ddsimpl/toskstubif/AltAz.h"
#include "generated/ddsimpl/toskstubif/DomeTemperature.h"
#include "toskstubif/toskstubif.h"
#include "brix/testing/Wait.h"

namespace {

using brix::testing::eventually;

using namespace std::chrono_literals;
using orv::dax::QapFactory;
using orv::dax::Uri;
using toskstubif::AltAz;
using toskstubif::DomeTemperature;

// The DDS entity keeps its values in the generated DDS sample named by DdsType. The static_assert
// ties that alias to generated::dds_::toskstubif::AltAz at compile time, so a change to either
// generated type breaks the build before any test runs.
TEST(StubDdsEntity, FieldsLiveInTheSampleAndClonesAreIndependent) {
  static_assert(std::is_same_v<generated::ddsimpl::toskstubif::AltAz::DdsType, generated::dds_::toskstubif::AltAz>);
  generated::ddsimpl::toskstubif::AltAz e;
  EXPECT_EQ(e.getAlt(), 0.0);
  EXPECT_EQ(e.getAz(), 0.0);
  e.setAlt(45.5);
  e.setAz(-3.25);
  // clone() must give a separate sample: setting alt on the copy to 1.0 leaves the original at
  // 45.5, while the copy still carries az -3.25.
  auto copy = e.clone();
  copy->setAlt(1.0);
  EXPECT_EQ(e.getAlt(), 45.5);
  EXPECT_EQ(copy->getAz(), -3.25);
  // These types have no key fields. So cloneKey() yields an entity with default values (az 0.0
  // rather than -3.25), hasKey() is false, and keyEquals is false even against the entity itself.
  EXPECT_EQ(e.cloneKey()->getAz(), 0.0);
  EXPECT_FALSE(e.hasKey());
  EXPECT_FALSE(e.keyEquals(e));
  generated::ddsimpl::toskstubif::DomeTemperature t;
  t.setTemp(11.5);
  EXPECT_EQ(t.clone()->getTemp(), 11.5);
  EXPECT_FALSE(t.keyEquals(t));
}

class StubDds : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. The dds dax has to be registered with the factory before
  // any test asks it for entities, publishers or subscribers.
  static void SetUpTestSuite() {
    orv::dax::dds::testing::claimDomainId();
    QapFactory::getInstance().registerDax("dds", orv::dax::loadDax("dds"));
  }
  static Uri uri(const std::string& topic) { return Uri("dds.ps:///TOSKSTUB_TEST_" + topic); }
};

TEST_F(StubDds, EveryExportIsFoundByItsName) {
  // Four roles times two type names gives the eight factory lookups, and each must resolve under
  // library toskstubif.
  for (const char* role : {"Publisher", "Subscriber", "MrvSubscriber", "DataEntity"}) {
    for (const char* name : {"toskstubif_AltAz", "toskstubif_DomeTemperature"}) {
      EXPECT_NE(orv::dax::plugin::findFactory("dds", "toskstubif", role, name), nullptr) << role << " " << name;
    }
  }
  auto entity = QapFactory::getInstance().createDataEntity<DomeTemperature>(uri("any"));
  // The factory must return the DDS implementation, not some other DomeTemperature implementation.
  ASSERT_NE(dynamic_cast<generated::ddsimpl::toskstubif::DomeTemperature*>(entity.get()), nullptr);
}

TEST_F(StubDds, RefusesAnotherUriScheme) {
  try {
    QapFactory::getInstance().getDax("dds")->createPublisher("toskstubif", "toskstubif_AltAz",
                                                             Uri("dds.rr:///X"), {}, {});
    FAIL() << "nothing raised";
  } catch (const std::exception& e) {
    // Only the dds.ps profile is accepted, and the message text is compared exactly.
    EXPECT_STREQ(e.what(), "Uri dds.rr:///X is not DDS PubSub profile");
  }
}

TEST_F(StubDds, SamplesTravelInOrder) {
  auto& factory = QapFactory::getInstance();
  auto sub = factory.getSubscriber<AltAz>(uri("ALTAZ"), {});
  auto mrv = factory.getMrvSubscriber<DomeTemperature>(uri("DOME"), {});
  auto altAz = factory.getPublisher<AltAz>(uri("ALTAZ"), {});
  auto dome = factory.getPublisher<DomeTemperature>(uri("DOME"), {});
  auto sample = altAz->createDataEntity();
  sample->setAlt(-1);
  // A sample published before the publisher and subscriber have matched can be lost, so the
  // warm-up sample is republished until one arrives. The read(0) below then drops whatever warm-up
  // copies remain.
  ASSERT_TRUE(eventually([&] {
    altAz->publish(*sample, 1000ms);
    return eventually([&] { return !sub->read(0).empty(); }, 50ms);
  }));
  sub->read(0);
  for (int i = 0; i < 5; ++i) {
    sample->setAlt(i);
    sample->setAz(100 + i);
    altAz->publish(*sample, 1000ms);
  }
  std::vector<std::shared_ptr<AltAz>> got;
  ASSERT_TRUE(eventually([&] {
    for (auto& s : sub->read(0)) got.push_back(s);
    return got.size() >= 5;
  }));
  // Exactly five samples must arrive, in publish order: sample i has alt i and az 100 + i.
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i]->getAlt(), i);
    EXPECT_EQ(got[i]->getAz(), 100 + i);
  }

  auto temp = dome->createDataEntity();
  temp->setTemp(12.25);
  // readMostRecent must hold exactly one value, the latest temperature. Publishing again on each
  // try covers a sample lost before the MRV subscriber matched.
  ASSERT_TRUE(eventually([&] {
    dome->publish(*temp, 1000ms);
    const auto values = mrv->readMostRecent(50ms);
    return values.size() == 1 && values[0]->getTemp() == 12.25;
  }));
}

}  // namespace
