// A plain Fast DDS writer sends payloads that do not decode under the binding's topic and type
// name, each followed by a good sample: subscribers deliver every good sample intact and
// nothing else, in read, data events, loaned reads and the asynchronous path, and report the
// drops in a rate-limited WARN entry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../zpb-pubsub/LogCapture.h"
#include "PlainPeer.h"
#include "brixlcsif/brixlcsif.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/Subscriber.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;
using SaMedium = brixlcsif::SaMeasurements_medium;

// The name appears in the failure message of the good sample that follows this payload.
struct Malformed {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Every field depends on i, so each position is recognisable. For i = 3: {1003, -3, 9, false, 21}.
// The actuator state is at least 1000, so a good sample is never taken for a marker (-1).
Medium good(int i) { return Medium{1000 + i, -i, 3 * i, i % 2 == 0, 7 * i}; }

// head is taken by value, so the caller's vector is left unchanged and the extended copy is
// returned.
std::vector<uint8_t> concat(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<Malformed> malformedPayloads() {
  // body drops the first four bytes of a valid encoding, so it can be placed behind a different
  // header.
  const std::vector<uint8_t> valid = encodeMedium(good(1));
  const std::vector<uint8_t> body(valid.begin() + 4, valid.end());
  std::vector<uint8_t> boolOfTwo = valid;
  // Byte 16 holds the boolean, as in the random cases below; only it changes, to 2.
  boolOfTwo[16] = 2;
  std::vector<Malformed> cases = {
      {"header only", {0, 1, 0, 0}},
      {"truncated in the first member", std::vector<uint8_t>(valid.begin(), valid.begin() + 6)},
      // The wire pads a payload with zeros to four bytes: a cut inside the last 32-bit member
      // would arrive as a whole sample.
      {"truncated before the last member", std::vector<uint8_t>(valid.begin(), valid.begin() + 20)},
      {"huge XCDR2 length", concat({0, 9, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}, body)},
      {"short XCDR2 length", concat({0, 9, 0, 0, 8, 0, 0, 0}, body)},
      {"XCDR2 without its length", {0, 9, 0, 0, 1, 0}},
      {"unknown encapsulation", concat({0, 5, 0, 0}, body)},
      {"unknown encapsulation in the high byte", concat({1, 1, 0, 0}, body)},
      {"bool of 2", boolOfTwo},
  };
  // Random bytes behind a valid header; the boolean, when present, is never 0 or 1.
  std::mt19937 random(20261214);
  // There are 16 random cases, each with 0 to 24 body bytes behind the header, so 4 to 28 bytes in
  // all. Byte 16 exists only with 13 or more body bytes, and is then forced into 2..255. The fixed
  // seed gives the same cases on every run.
  for (int i = 0; i < 16; ++i) {
    std::vector<uint8_t> bytes = {0, 1, 0, 0};
    const std::size_t length = random() % 25;
    for (std::size_t b = 0; b < length; ++b) bytes.push_back(static_cast<uint8_t>(random()));
    if (bytes.size() > 16) bytes[16] = static_cast<uint8_t>(2 + random() % 254);
    cases.push_back({"random body " + std::to_string(i), bytes});
  }
  return cases;
}

// Mirrors Medium's fields, so a sample read through the binding compares directly with what was
// encoded.
struct Received {
  int32_t actuatorState, powerState, controlState;
  bool degraded;
  int32_t simulationMode;
  bool operator==(const Medium& m) const {
    return actuatorState == m.actuatorState && powerState == m.powerState && controlState == m.controlState &&
           degraded == m.degraded && simulationMode == m.simulationMode;
  }
};

Received received(const SaMedium& m) {
  return {m.getImplementations_fb_main_cell_sttlm_esaactuatorstate(),
          m.getImplementations_fb_main_cell_sttlm_esapowerstate(),
          m.getImplementations_fb_main_cell_sttlm_econtrolstate(),
          m.getImplementations_fb_main_cell_sttlm_stdegradedmode_bsa_degradedmodeenable(),
          m.getImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode()};
}

// Position i must hold good(i). A lost good sample, a duplicate, or a bad payload that decoded
// would change the size or shift entries. The size assertion returns before any index can run past
// got.
void expectExactlyTheGoodSamples(const std::vector<Received>& got, const std::vector<Malformed>& cases,
                                 const char* path) {
  ASSERT_EQ(got.size(), cases.size()) << path;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(got[i] == good(static_cast<int>(i))) << path << ": the sample after \"" << cases[i].name
                                                     << "\" arrived as actuator state " << got[i].actuatorState;
  }
}

TEST(DdsMalformedPayloads, AreDroppedCountedAndReportedWhileGoodSamplesKeepFlowing) {
  const std::string topic = "MALFORMED_PAYLOADS";
  // The raw type carries the binding's type name, so the binding's readers match this writer and
  // receive whatever bytes it sends.
  PlainParticipant plain(new RawPayloadType(kMediumTypeName));
  auto* writer = plain.writer(topic);
  ASSERT_NE(writer, nullptr);

  // Captures the WARN entries of the subscribers' logger for the checks at the end.
  zpbtest::LogCapture log("daxDdsSubscriber", log4cplus::WARN_LOG_LEVEL);
  const orv::dax::Dax::Properties props{{"dds.wait_for_ack.timeout_ms", "0"}};
  auto& factory = orv::dax::loadDaxForUri("dds.ps:///" + topic, props);
  const orv::dax::Uri uri("dds.ps:///" + topic);
  auto reading = factory.getSubscriber<SaMedium>(uri, {}, props);
  auto events = factory.getSubscriber<SaMedium>(uri, {}, props);
  auto async = factory.getSubscriber<SaMedium>(uri, {}, props);
  auto loaning = factory.getSubscriber<SaMedium>(uri, {}, props);
  std::mutex asyncMutex;
  std::vector<Received> viaAsync;
  std::vector<Received> viaRead;
  std::vector<Received> viaEvents;
  std::vector<Received> viaLoans;
  std::atomic<bool> asyncMatched{false};
  // Markers (actuator state -1) show that a subscriber is matched; they are not kept.
  const auto keep = [](std::vector<Received>& into, const SaMedium& sample) {
    const Received r = received(sample);
    if (r.actuatorState != -1) into.push_back(r);
    return r.actuatorState == -1;
  };
  // The callback may run on another thread, hence the mutex around viaAsync and the atomic flag.
  auto subscription = async->subscribeAsync({}, [&](orv::dax::ps::Subscriber<SaMedium>&,
                                                    const orv::dax::ps::DataEvent<SaMedium>& e) {
    std::lock_guard<std::mutex> lock(asyncMutex);
    if (keep(viaAsync, *e.getData())) asyncMatched = true;
  });
  const auto asyncCount = [&] {
    std::lock_guard<std::mutex> lock(asyncMutex);
    return viaAsync.size();
  };
  bool readMatched = false;
  bool eventsMatched = false;
  bool loansMatched = false;
  // Drains the loaned, read and event paths once. Each flag stays true once set, because of the
  // trailing || flag. readDataEvents waits up to 20 ms.
  const auto collect = [&] {
    while (auto loan = loaning->loanedRead()) {
      loansMatched = keep(viaLoans, loan->getData()) || loansMatched;
      loan->close();
    }
    for (const auto& sample : reading->read(0)) readMatched = keep(viaRead, *sample) || readMatched;
    std::vector<std::shared_ptr<orv::dax::ps::DataEvent<SaMedium>>> batch;
    events->readDataEvents({}, batch, 0, 20ms);
    for (const auto& e : batch) eventsMatched = keep(viaEvents, *e->getData()) || eventsMatched;
  };
  ASSERT_TRUE(matched(*writer, 4));
  RawPayload marker{encodeMedium(Medium{-1, 0, 0, false, 0})};
  auto end = std::chrono::steady_clock::now() + 10s;
  // Markers go out every 20 ms until every path has seen one or 10 s pass, so no good sample is
  // sent before a path can receive it.
  while (std::chrono::steady_clock::now() < end && !(readMatched && eventsMatched && loansMatched && asyncMatched)) {
    ASSERT_TRUE(writer->write(&marker));
    std::this_thread::sleep_for(20ms);
    collect();
  }
  ASSERT_TRUE(readMatched && eventsMatched && loansMatched && asyncMatched);
  // Markers still in flight are drained before the bad payloads start.
  std::this_thread::sleep_for(50ms);
  collect();

  const auto cases = malformedPayloads();
  // Each bad payload is followed at once by good(i), so a failure at position i names the payload
  // sent just before that sample.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    RawPayload bad{cases[i].bytes};
    RawPayload ok{encodeMedium(good(static_cast<int>(i)))};
    ASSERT_TRUE(writer->write(&bad)) << cases[i].name;
    ASSERT_TRUE(writer->write(&ok)) << cases[i].name;
    std::this_thread::sleep_for(2ms);
  }

  // The three polled paths are collected until each has one entry per case or the deadline passes;
  // the asynchronous path fills itself and only needs waiting.
  end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end && (viaRead.size() < cases.size() || viaEvents.size() < cases.size() ||
                                                               viaLoans.size() < cases.size())) {
    collect();
  }
  while (std::chrono::steady_clock::now() < end && asyncCount() < cases.size()) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(100ms);  // anything more would show up by now
  // A last drain picks up anything extra, so the size checks below catch surplus samples.
  collect();

  expectExactlyTheGoodSamples(viaRead, cases, "read");
  expectExactlyTheGoodSamples(viaEvents, cases, "readDataEvents");
  expectExactlyTheGoodSamples(viaLoans, cases, "loanedRead");
  // viaAsync is read without the mutex only after the subscription is closed.
  subscription->close();
  expectExactlyTheGoodSamples(viaAsync, cases, "subscribeAsync");

  // One entry at the first drop of each subscriber, then at most one per interval.
  const auto warnings = log.texts(log4cplus::WARN_LOG_LEVEL);
  // regex_match requires the whole entry to match: both counts are digits, and the Uri must be
  // this test's topic.
  const std::regex text(R"(Dropped \d+ sample\(s\) that failed to decode \(\d+ in all\) Uri:dds\.ps:///MALFORMED_PAYLOADS)");
  // Four subscribers each log at their first drop, so there are at least 4 entries. The upper
  // bound of 8 allows one more entry per subscriber within the test's span.
  EXPECT_GE(warnings.size(), 4u);
  EXPECT_LE(warnings.size(), 8u);
  for (const auto& w : warnings) EXPECT_TRUE(std::regex_match(w, text)) << w;
}

}  // namespace
}  // namespace ddstest
