// The stub types over ZPB in one process: exports found by name, delivery, type-hash checks.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "ZpbTestSupport.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "toskstubif/toskstubif.h"
#include "toskstubif/zpb/toskstubifTypeHashes.h"

namespace {

using namespace std::chrono_literals;
using orv::dax::QapFactory;
using orv::dax::Uri;
using orv::dax::ps::Publisher;
using orv::dax::ps::Subscriber;
using toskstubif::AltAz;
using toskstubif::DomeTemperature;

// All tests share one ZPB base URI on a free loopback port, chosen once in SetUpTestSuite and kept
// in s_base. Every topic URI is that base plus "/" and the topic name.
class StubZpb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zpbtest::quietLogs();
    s_base = zpbtest::loopbackBase(zpbtest::freePort());
    // Loading the dax through any URI under the base registers the zpb dax with the factory before
    // the tests use it.
    orv::dax::loadDaxForUri(s_base + "/x");
  }

  static Uri uri(const std::string& topic) { return Uri(s_base + "/" + topic); }

  template <class T>
  static std::unique_ptr<Subscriber<T>> subscriber(const std::string& topic, bool checkHash = true) {
    orv::dax::Dax::Properties properties;
    // Turns off the subscriber's type-hash check, so samples of another type reach the byte
    // parser.
    if (!checkHash) properties["zpb.ps.disableTypeHashCheck"] = "1";
    return QapFactory::getInstance().getSubscriber<T>(uri(topic), {}, properties);
  }

  static void publishAltAz(Publisher<AltAz>& pub, double alt, double az) {
    auto sample = pub.createDataEntity();
    sample->setAlt(alt);
    sample->setAz(az);
    pub.publish(*sample, 1000ms);
  }

  static inline std::string s_base;
};

TEST(StubZpbExports, EveryFactoryIsFoundByItsName) {
  for (const char* role : {"Publisher", "Subscriber", "MrvSubscriber", "DataEntity"}) {
    for (const char* name : {"toskstubif_AltAz", "toskstubif_DomeTemperature"}) {
      EXPECT_NE(orv::dax::plugin::findFactory("zpb", "toskstubif", role, name), nullptr) << role << " " << name;
    }
  }
  // The AltAz constant is above INT32_MAX, hence the cast; both hashes are compared as signed
  // 32-bit values.
  EXPECT_EQ((orv::dax::ps::ZpbTypeHash<AltAz>::value), static_cast<int32_t>(0x9ee2e95fu));
  EXPECT_EQ((orv::dax::ps::ZpbTypeHash<DomeTemperature>::value), 0x18b0d3f6);
}

TEST_F(StubZpb, DataEntitiesNeedNoMiddlewareObject) {
  auto entity = QapFactory::getInstance().createDataEntity<DomeTemperature>(uri("any"));
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->getTemp(), 0.0);
}

TEST_F(StubZpb, RefusesAnotherUriScheme) {
  auto dax = QapFactory::getInstance().getDax("zpb");
  // Keeps the base after its first six characters and puts zpb.rr in front, so the same address is
  // tried under another profile.
  const std::string other = "zpb.rr" + s_base.substr(6) + "/AltAz";
  try {
    dax->createPublisher("toskstubif", "toskstubif_AltAz", Uri(other), {}, {});
    FAIL() << "nothing raised";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Uri " + other + " is not Zpb PubSub profile");
  }
}

TEST_F(StubZpb, SamplesArriveInOrder) {
  auto sub = subscriber<AltAz>("ordered");
  auto pub = QapFactory::getInstance().getPublisher<AltAz>(uri("ordered"), {});
  // Republishes the warm-up sample until one reaches the subscriber, since earlier ones can be
  // lost while the connection forms.
  ASSERT_TRUE(zpbtest::eventually([&] {
    publishAltAz(*pub, -1, -1);
    return zpbtest::eventually([&] { return !sub->read(0).empty(); }, 50ms);
  }));
  // The pause lets late warm-up copies arrive, so the read below drains them before the five
  // counted samples.
  std::this_thread::sleep_for(50ms);
  sub->read(0);
  for (int i = 0; i < 5; ++i) publishAltAz(*pub, i, 10 * i);
  std::vector<std::shared_ptr<AltAz>> got;
  ASSERT_TRUE(zpbtest::eventually([&] {
    for (auto& s : sub->read(0)) got.push_back(s);
    return got.size() >= 5;
  }));
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i]->getAlt(), i);
    EXPECT_EQ(got[i]->getAz(), 10 * i);
  }
}

// The two types share field 1; only the hash check and the required az tell them apart.
TEST_F(StubZpb, TheOtherTypeIsRefusedByItsHashOrItsBytes) {
  auto checked = subscriber<AltAz>("mixed");
  auto unchecked = subscriber<AltAz>("mixed", false);
  auto lenient = subscriber<DomeTemperature>("mixed", false);
  auto altAz = QapFactory::getInstance().getPublisher<AltAz>(uri("mixed"), {});
  auto dome = QapFactory::getInstance().getPublisher<DomeTemperature>(uri("mixed"), {});
  size_t a = 0, b = 0, c = 0;
  // Repeats until all three subscribers on the shared topic have each received at least one AltAz
  // warm-up sample, counted per subscriber. The pause and reads after the loop then drain the
  // leftovers.
  ASSERT_TRUE(zpbtest::eventually([&] {
    publishAltAz(*altAz, -1, -1);
    std::this_thread::sleep_for(20ms);
    a += checked->read(0).size();
    b += unchecked->read(0).size();
    c += lenient->read(0).size();
    return a && b && c;
  }));
  std::this_thread::sleep_for(100ms);
  checked->read(0);
  unchecked->read(0);
  lenient->read(0);

  // Captures the ZPB subscriber's error logs from here on, so the hash-mismatch message can be
  // checked at the end.
  zpbtest::LogCapture log("daxZpbSubscriber", log4cplus::ERROR_LOG_LEVEL);
  auto temp = dome->createDataEntity();
  temp->setTemp(7.0);
  dome->publish(*temp, 1000ms);
  publishAltAz(*altAz, 5.0, 6.0);

  std::vector<std::shared_ptr<DomeTemperature>> temps;
  ASSERT_TRUE(zpbtest::eventually([&] {
    for (auto& s : lenient->read(0)) temps.push_back(s);
    return temps.size() >= 2;
  }));
  EXPECT_EQ(temps[0]->getTemp(), 7.0);
  // The lenient subscriber parses the AltAz bytes as DomeTemperature: field 1, alt 5.0, becomes
  // temp, and the unknown field 2 is skipped.
  EXPECT_EQ(temps[1]->getTemp(), 5.0);  // the AltAz sample's alt
  // Each AltAz subscriber must end with exactly one sample, az 6.0. The pause and the extra read
  // make sure the DomeTemperature sample does not turn up late.
  for (auto* sub : {checked.get(), unchecked.get()}) {
    std::vector<std::shared_ptr<AltAz>> got;
    ASSERT_TRUE(zpbtest::eventually([&] {
      for (auto& s : sub->read(0)) got.push_back(s);
      return !got.empty();
    }));
    std::this_thread::sleep_for(20ms);
    for (auto& s : sub->read(0)) got.push_back(s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->getAz(), 6.0);
  }
  // The two numbers are the AltAz and DomeTemperature hashes checked earlier, printed as signed
  // 32-bit values: 0x9ee2e95f is -1629296289 and 0x18b0d3f6 is 414241782.
  EXPECT_TRUE(log.contains(
      log4cplus::ERROR_LOG_LEVEL,
      "Failed to process message. msg:Remote data entity type hash does not match (-1629296289 != 414241782)."));
}

}  // namespace
