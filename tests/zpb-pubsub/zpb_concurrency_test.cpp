// Several publishers, readers and closers at once; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zmq.hpp>

#include "ZpbTestSupport.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ZpbDax.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/ZpbDataEntity.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace {

using namespace std::chrono_literals;
using orv::dax::QapFactory;
using orv::dax::Uri;
using Medium = brixlcsif::SaMeasurements_medium;

// Seeds are p * 10000 + i, so publisher and index can be read back: seed 20299 is sample 299 of
// publisher 2. This works only while kSamplesEach stays below 10000.
constexpr int kPublishers = 4;
constexpr int kSamplesEach = 300;

// fill() gives the first field seed + 1000.
int seedOf(const Medium& sample) { return sample.getImplementations_fb_main_cell_sttlm_esaactuatorstate() - 1000; }

template <class R>
bool finishes(std::future<R>& f) {
  // The 20 s bound turns a hang in close or publish into a failed assertion.
  return f.wait_for(20s) == std::future_status::ready;
}

class ZpbConcurrency : public ::testing::Test {
 protected:
  // Every test binds its own free port and loads the dax for that base.
  void SetUp() override {
    zpbtest::quietLogs();
    m_base = zpbtest::loopbackBase(zpbtest::freePort());
    orv::dax::loadDaxForUri(m_base + "/x");
  }
  Uri uri() const { return Uri(m_base + "/SaMeasurements_medium"); }
  std::string m_base;
};

TEST_F(ZpbConcurrency, PublishersReaderAndClosersRunTogetherCleanly) {
  std::vector<std::unique_ptr<orv::dax::ps::Publisher<Medium>>> publishers;
  for (int p = 0; p < kPublishers; ++p) publishers.push_back(QapFactory::getInstance().getPublisher<Medium>(uri(), {}));
  auto sub = QapFactory::getInstance().getSubscriber<Medium>(uri(), {});

  // Wait until the subscription has joined.
  auto probe = publishers[0]->createDataEntity();
  // The probe's seed -5 would land under publisher 0 in seen, so every probe is drained before the
  // reader starts.
  brixlcsif::memory::fill(*probe, -5);
  ASSERT_TRUE(zpbtest::eventually([&] {
    publishers[0]->publish(*probe, 10ms);
    return !sub->read(0).empty();
  }));
  // Probes from earlier tries can still be on the way; the pause and the read(0) remove them.
  std::this_thread::sleep_for(50ms);
  sub->read(0);

  std::atomic<int> received{0};
  std::mutex seenMutex;
  std::map<int, std::vector<int>> seen;  // per publisher, in arrival order
  std::string readerEnd;
  // The loop has no exit of its own. The IllegalStateException that a closed subscriber raises
  // ends it, and its text is kept so the test can check it.
  auto reader = std::async(std::launch::async, [&] {
    try {
      for (;;) {
        std::vector<std::shared_ptr<orv::dax::ps::DataEvent<Medium>>> events;
        // Takes up to 50 events, waiting at most 5 ms.
        sub->readDataEvents(orv::dax::ps::DataEventFilter<Medium>(), events, 50, 5ms);
        // The events came out of the queue before whatever read(0) finds.
        std::vector<std::shared_ptr<Medium>> samples;
        for (auto& e : events) samples.push_back(e->getData());
        for (auto& s : sub->read(0)) samples.push_back(s);
        std::lock_guard<std::mutex> lock(seenMutex);
        for (auto& s : samples) {
          const int seed = seedOf(*s);
          // Seed 20299 adds 299 to seen[2], giving each publisher its own list in arrival order.
          seen[seed / 10000].push_back(seed % 10000);
          received.fetch_add(1);
        }
      }
    } catch (const orv::dax::IllegalStateException& e) {
      readerEnd = e.what();
    }
  });

  std::vector<std::future<void>> senders;
  for (int p = 0; p < kPublishers; ++p) {
    // p is captured by value because the loop variable changes. publishers is captured by
    // reference and lives until the test ends.
    senders.push_back(std::async(std::launch::async, [&, p] {
      auto sample = publishers[p]->createDataEntity();
      for (int i = 0; i < kSamplesEach; ++i) {
        brixlcsif::memory::fill(*sample, p * 10000 + i);
        publishers[p]->publish(*sample, 100ms);
        // A 1 ms pause at i = 0, 50, …, 250, so the senders don't run entirely back to back.
        if (i % 50 == 0) std::this_thread::sleep_for(1ms);
      }
    }));
  }

  // The closes start only once 100 samples have arrived, so they meet a subscriber that is in use
  // while the senders are still running.
  ASSERT_TRUE(zpbtest::eventually([&] { return received.load() >= 100; }, 10s));
  // Two closes race each other while the reader and the publishers go on.
  auto closeA = std::async(std::launch::async, [&] { sub->close(); });
  auto closeB = std::async(std::launch::async, [&] { sub->close(); });
  ASSERT_TRUE(finishes(closeA));
  ASSERT_TRUE(finishes(closeB));
  // get rethrows any exception the close threw.
  closeA.get();
  closeB.get();
  ASSERT_TRUE(finishes(reader));
  reader.get();
  // The reader must have stopped because of the closed subscriber and not for any other reason.
  EXPECT_EQ(readerEnd, "Subscriber already closed");
  // Senders must finish without exceptions even though the subscriber was closed under them.
  for (auto& s : senders) {
    ASSERT_TRUE(finishes(s));
    s.get();
  }

  // What arrived is intact and, per publisher, in the order it was sent.
  std::lock_guard<std::mutex> lock(seenMutex);
  // No count is required; samples may be missing. Only the publisher number and a strictly rising
  // order per publisher are checked.
  for (const auto& [publisher, seeds] : seen) {
    EXPECT_GE(publisher, 0);
    EXPECT_LT(publisher, kPublishers);
    for (size_t i = 1; i < seeds.size(); ++i) EXPECT_LT(seeds[i - 1], seeds[i]) << publisher;
  }

  // Publishers closed from two threads each, while a third keeps publishing.
  for (auto& publisher : publishers) {
    auto sample = publisher->createDataEntity();
    brixlcsif::memory::fill(*sample, 1);
    std::atomic<bool> stop{false};
    // Publishes the same sample until a close makes publish throw, then returns that exception's
    // text.
    auto sender = std::async(std::launch::async, [&] {
      try {
        while (!stop.load()) publisher->publish(*sample, 10ms);
      } catch (const orv::dax::IllegalStateException& e) {
        return std::string(e.what());
      }
      return std::string("stopped");
    });
    // The 5 ms head start makes the two closes land while publishing is under way.
    std::this_thread::sleep_for(5ms);
    auto a = std::async(std::launch::async, [&] { publisher->close(); });
    auto b = std::async(std::launch::async, [&] { publisher->close(); });
    ASSERT_TRUE(finishes(a));
    ASSERT_TRUE(finishes(b));
    ASSERT_TRUE(finishes(sender));
    // The sender must be ended by the publisher's own closed-state text.
    EXPECT_EQ(sender.get(), "Entity closed");
  }
}

TEST_F(ZpbConcurrency, ConcurrentPublishCallsNeverInterleaveTheirFrames) {
  auto publisher = QapFactory::getInstance().getPublisher<Medium>(uri(), {});
  // frame0 is the topic frame that leads each message. Subscribing to it lets only this topic
  // through.
  const std::string frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/SaMeasurements_medium"));

  zmq::context_t context;
  zmq::socket_t sub(context, zmq::socket_type::sub);
  // Linger 0 keeps the socket's close from waiting; the 2 s receive timeout bounds each wait for a
  // message.
  sub.set(zmq::sockopt::linger, 0);
  sub.set(zmq::sockopt::rcvtimeo, 2000);
  sub.set(zmq::sockopt::subscribe, frame0);
  sub.connect("tcp://" + std::string(uri().authority()));

  // Reads one whole message; empty when none came in time.
  auto receive = [&] {
    std::vector<std::string> frames;
    zmq::message_t frame;
    // recv gives an empty result on timeout, and the lambda then returns no frames.
    if (!sub.recv(frame, zmq::recv_flags::none)) return frames;
    frames.push_back(frame.to_string());
    while (frame.more()) {
      (void)sub.recv(frame, zmq::recv_flags::none);
      frames.push_back(frame.to_string());
    }
    return frames;
  };

  auto probe = publisher->createDataEntity();
  brixlcsif::memory::fill(*probe, 0);
  // A 20 ms timeout keeps each probe try short; the 2000 ms value is restored once the probes are
  // drained.
  sub.set(zmq::sockopt::rcvtimeo, 20);
  ASSERT_TRUE(zpbtest::eventually([&] {
    publisher->publish(*probe, 10ms);
    return !receive().empty();
  }));
  std::this_thread::sleep_for(50ms);
  while (!receive().empty()) {
  }
  sub.set(zmq::sockopt::rcvtimeo, 2000);

  constexpr int kThreads = 3;
  constexpr int kEach = 100;
  std::vector<std::future<void>> senders;
  for (int t = 0; t < kThreads; ++t) {
    // Three threads share one publisher, each filling and publishing its own sample.
    senders.push_back(std::async(std::launch::async, [&, t] {
      auto sample = publisher->createDataEntity();
      for (int i = 0; i < kEach; ++i) {
        brixlcsif::memory::fill(*sample, t * 10000 + i);
        publisher->publish(*sample, 100ms);
      }
    }));
  }
  std::vector<uint32_t> sequences;
  auto check = publisher->createDataEntity();
  // dynamic_cast on a reference throws if the entity is not a ZpbDataEntity. The entity is used to
  // parse each data frame.
  auto& entity = dynamic_cast<orv::dax::ps::ZpbDataEntity<Medium>&>(*check);
  for (int n = 0; n < kThreads * kEach; ++n) {
    const auto frames = receive();
    // Every message must be exactly three frames: topic, header and data. A frame from another
    // thread slipped in would break the count or a parse.
    ASSERT_EQ(frames.size(), 3u) << n;
    EXPECT_EQ(frames[0], frame0);
    orv::dax::zpb::rr::ZpbHeader header;
    ASSERT_TRUE(header.ParseFromString(frames[1]));
    EXPECT_EQ(static_cast<int32_t>(header.type_hash()), -69055625);
    sequences.push_back(header.sample_sequence_number());
    ASSERT_TRUE(entity.fromByteArray(frames[2]));
  }
  for (auto& s : senders) {
    ASSERT_TRUE(finishes(s));
    s.get();
  }
  // Numbers must rise by one across all 300 messages, whichever thread sent them, so each publish
  // takes its number and sends its frames as one unit.
  for (size_t i = 1; i < sequences.size(); ++i) EXPECT_EQ(sequences[i], sequences[i - 1] + 1);

  // A refused sample still uses up its number: the receiver sees a gap.
  brixlcsif::memory::SaMeasurements_mediumMemory foreign;
  // A memory object that the publisher did not create is refused with an exception.
  EXPECT_THROW(publisher->publish(foreign, 100ms), orv::dax::IllegalStateException);
  publisher->publish(*check, 100ms);
  const auto frames = receive();
  ASSERT_EQ(frames.size(), 3u);
  orv::dax::zpb::rr::ZpbHeader header;
  ASSERT_TRUE(header.ParseFromString(frames[1]));
  // If the last number was 300, the refused sample took 301 and this one carries 302.
  EXPECT_EQ(header.sample_sequence_number(), sequences.back() + 2);
}

}  // namespace
