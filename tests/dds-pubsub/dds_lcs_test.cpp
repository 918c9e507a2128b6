// Two processes exchange every LCS topic over DDS: this test publishes filled samples, the peer
// echoes them with one reading method, and this test reads the echo through the plug-in's
// exports, loaded by the middleware core. Default QoS and XML profiles.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LcsPeerProtocol.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "brixlcsif/memory/SaMeasurements_slowMemory.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/dds/testing/TestDomain.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;

// One run of the suite: the peer's reading method, whether both processes load the XML profile
// library, and whether that method carries the source timestamp through the echo. In the peer, the
// read, loaned and notifier paths publish without the received timestamp, so those rows expect
// false.
struct Mode {
  std::string method;
  bool profiles;
  bool keepsTimestamp;
};

class LcsExchangeTest : public ::testing::TestWithParam<Mode> {
 protected:
  static void SetUpTestSuite() { orv::dax::dds::testing::claimDomainId(); }

  // An empty string means no profile library. The same value goes on the peer's command line and
  // into lcsProperties on this side, so both processes use the same QoS.
  std::string profileLibrary() const { return GetParam().profiles ? std::string(DDS_TEST_DATA "/lcs_profiles.xml") : ""; }

  // Publishes a filled sample until its echo arrives (discovery takes a moment) and compares them.
  template <class T>
  void exchange(orv::dax::QapFactory& factory, const std::string& type, int seed) {
    SCOPED_TRACE(type);
    const auto props = lcsProperties(profileLibrary());
    // The echo subscriber on the out topic exists before the first publish, so it can receive the
    // peer's echo.
    auto echoes = factory.getSubscriber<T>(orv::dax::Uri(outUri(type)), {}, props);
    auto pub = factory.getPublisher<T>(orv::dax::Uri(inUri(type)), {}, props);
    auto sample = factory.createDataEntity<T>(orv::dax::Uri(inUri(type)));
    brixlcsif::memory::fill(*sample, seed);
    // The stamp differs per topic by its seed, so a timestamp that leaked from another topic's
    // echo would not match.
    const double stamp = 1700000000.5 + seed;
    std::vector<std::shared_ptr<orv::dax::ps::DataEvent<T>>> events;
    const auto end = std::chrono::steady_clock::now() + 15s;
    // Each round publishes again and waits up to 200 ms for events, until the first echo arrives
    // or 15 s pass. Samples published before the peer matched are lost, which is why the publish
    // repeats.
    while (events.empty() && std::chrono::steady_clock::now() < end) {
      pub->publish(stamp, *sample, 0ms);
      echoes->readDataEvents({}, events, 0, 200ms);
    }
    ASSERT_FALSE(events.empty()) << "no echo";
    EXPECT_EQ(brixlcsif::memory::firstDifference(*events.front()->getData(), *sample), "");
    if (GetParam().keepsTimestamp) {
      EXPECT_DOUBLE_EQ(events.front()->getSourceTimestamp(), stamp);
    }
  }
};

TEST_P(LcsExchangeTest, EveryTopicTravelsThereAndBack) {
  const std::string library = profileLibrary();
  // Matches the peer's usage: its path, the method, then the library only when profiles are in
  // use.
  std::vector<std::string> argv{DDS_LCS_PEER, GetParam().method};
  if (!library.empty()) argv.push_back(library);
  zpbbench::ChildProcess peer(argv);
  // Publishing starts only after the peer prints "ready", which it does once all its entities
  // exist.
  ASSERT_EQ(peer.readLine(20s), "ready");
  auto& factory = orv::dax::loadDaxForUri("dds.ps:///LCS", lcsProperties(library));
  exchange<brixlcsif::PsMeasurements>(factory, "PsMeasurements", 1);
  exchange<brixlcsif::SaMeasurements_slow>(factory, "SaMeasurements_slow", 2);
  exchange<brixlcsif::SaMeasurements_medium>(factory, "SaMeasurements_medium", 3);
  exchange<brixlcsif::SaMeasurements_fast>(factory, "SaMeasurements_fast", 4);
  // Closing the peer's input ends its read loop and it exits with 0. Its watchdog exits with 3
  // after 60 s, so a 0 shows that it ended on the closed input.
  peer.closeInput();
  EXPECT_EQ(peer.wait(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, LcsExchangeTest,
                         ::testing::Values(Mode{"read", false, false}, Mode{"loaned", false, false},
                                           Mode{"events-cache", false, true}, Mode{"events-timeout", false, true},
                                           Mode{"events-count", false, true},
                                           Mode{"events-count-timeout", false, true}, Mode{"poll", false, true},
                                           Mode{"async", false, true}, Mode{"notifier", false, false},
                                           Mode{"read", true, false}, Mode{"async", true, true}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           // gtest parameter names may not contain '-': for example
                           // {"events-count-timeout", false} becomes events_count_timeout, and
                           // {"read", true} becomes read_profiles.
                           std::string name = info.param.method + (info.param.profiles ? "_profiles" : "");
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace ddstest
