// Two plain Fast DDS writers flood a topic without pause while the binding's reads run: every
// read returns within its bound (read(0) and the immediate data events take what the reader
// holds when called; the until-time-out mode returns about 100 ms after its deadline) and the
// reader's memory stays flat.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlainPeer.h"
#include "brix/testing/Wait.h"
#include "brixlcsif/brixlcsif.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/Subscriber.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;
using SaFast = brixlcsif::SaMeasurements_fast;
using Events = std::vector<std::shared_ptr<orv::dax::ps::DataEvent<SaFast>>>;

// An SaMeasurements_fast sample of zeros in XCDR1 (little endian): written as it is, it costs
// the writers a copy and the reader a decoding of 119 members.
constexpr uint32_t kFastLength = 1014;
RawPayload zeroFastSample() {
  RawPayload sample{std::vector<uint8_t>(kFastLength, 0)};
  sample.bytes[1] = 0x01;
  return sample;
}

// Generous: the bound a call must keep beyond its own timeout on a loaded machine.
constexpr std::chrono::milliseconds kSlack = 2s;
// Under a sanitizer, copying a full history takes longer than the slack, and resident memory
// says little (shadow memory, quarantine): there the calls that take what the reader holds are
// bounded by their count alone.
constexpr bool kSanitized = brix::testing::kSanitizerBuild;
// The reader keeps at most this many samples (history of the subscriber).
constexpr std::size_t kHistory = 40000;

long residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Runs a call and fails when it takes longer than `timeout` plus the slack; a call without a
// timeout takes at most what the reader holds.
void bounded(const char* what, std::chrono::milliseconds timeout, const std::function<std::size_t()>& call) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t got = call();
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (timeout.count() == 0) { EXPECT_LE(got, kHistory) << what; }
  if (timeout.count() > 0 || !kSanitized) { EXPECT_LT(tookMs, (timeout + kSlack).count()) << what; }
}

TEST(DdsFlood, ReadsReturnWithinTheirBoundWhileTwoWritersFloodTheTopic) {
  const std::string topic = "FLOOD";
  PlainParticipant plain(new RawPayloadType("generated::dds_::brixlcsif::SaMeasurements_fast", kFastLength));
  std::vector<eprosima::fastdds::dds::DataWriter*> writers = {plain.writer(topic, false), plain.writer(topic, false)};
  for (auto* writer : writers) ASSERT_NE(writer, nullptr);

  const orv::dax::Dax::Properties props{{"dds.wait_for_ack.timeout_ms", "0"}};
  auto& factory = orv::dax::loadDaxForUri("dds.ps:///" + topic, props);
  auto subscriber = factory.getSubscriber<SaFast>(orv::dax::Uri("dds.ps:///" + topic), {}, props);
  for (auto* writer : writers) ASSERT_TRUE(matched(*writer, 1));

  std::atomic<bool> stop{false};
  std::atomic<long> written{0};
  std::vector<std::thread> flood;
  for (std::size_t w = 0; w < writers.size(); ++w) {
    flood.emplace_back([&, w] {
      RawPayload sample = zeroFastSample();
      while (!stop.load()) {
        if (writers[w]->write(&sample)) ++written;
      }
    });
  }

  long baseline = 0;
  for (int round = 0; round < (kSanitized ? 3 : 6); ++round) {
    bounded("read(0)", 0ms, [&] { return subscriber->read(0).size(); });
    bounded("read(100)", 0ms, [&] { return subscriber->read(100).size(); });
    Events events;
    bounded("readDataEvents at once", 0ms, [&] { return subscriber->readDataEvents({}, events, 0, 0ms); });
    events.clear();
    bounded("readDataEvents until 50 ms", 50ms, [&] { return subscriber->readDataEvents({}, events, 0, 50ms); });
    events.clear();
    bounded("readDataEvents until 300 ms", 300ms, [&] { return subscriber->readDataEvents({}, events, 0, 300ms); });
    events.clear();
    bounded("readDataEvents of 10 or 50 ms", 50ms, [&] { return subscriber->readDataEvents({}, events, 10, 50ms); });
    events.clear();
    bounded("poll for 50 ms", 50ms, [&] { return subscriber->poll(0, 50ms); });
    if (round == 0) baseline = residentMegabytes();
  }
  const long grown = residentMegabytes() - baseline;
  stop.store(true);
  for (auto& t : flood) t.join();

  EXPECT_GT(written.load(), 0);
  // The reader's history and one call's results are all it may hold: far below this.
  if (!kSanitized) { EXPECT_LT(grown, 256) << "resident memory grew by " << grown << " MB"; }
}

}  // namespace
}  // namespace ddstest
