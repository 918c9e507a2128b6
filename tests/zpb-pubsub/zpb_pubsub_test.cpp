// End to end over TCP loopback: a peer process publishes, this process subscribes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "ZpbEndToEndFixture.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/qos/QoS.h"
#include "dax/util/ZpbUtil.h"

namespace {

using namespace std::chrono_literals;
using orv::dax::QapFactory;
using orv::dax::ps::DataEvent;
using orv::dax::ps::DataEventFilter;
using orv::dax::ps::Subscriber;
using zpbtest::ZpbEndToEnd;
using zpbtest::hasSeed;

// Typed fixture: each TYPED_TEST below runs once for each of the four LCS types.
template <class T>
class ZpbTopics : public ZpbEndToEnd {};
using LcsTopics = ::testing::Types<brixlcsif::PsMeasurements, brixlcsif::SaMeasurements_slow,
                                   brixlcsif::SaMeasurements_medium, brixlcsif::SaMeasurements_fast>;
TYPED_TEST_SUITE(ZpbTopics, LcsTopics);

// Stamps are sent as text, so seed 1 goes out as "1765623601.25" and must arrive as exactly
// 1765623601.25. This checks that the fraction survives the trip and that events come back in
// publish order.
TYPED_TEST(ZpbTopics, EverySampleArrivesIntactInOrderWithItsSourceTimestamp) {
  using T = TypeParam;
  auto sub = this->template subscriber<T>();
  // Every check counts on all three samples arriving, so publishing waits until waitJoined
  // returns.
  this->template waitJoined<T>(*sub);
  for (int seed = 1; seed <= 3; ++seed) this->template publish<T>(seed, std::to_string(1765623600 + seed) + ".25");

  std::vector<std::shared_ptr<DataEvent<T>>> events;
  ASSERT_EQ(sub->readDataEvents(DataEventFilter<T>(), events, 3, 5000ms), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(events[i]->hasValidData());
    EXPECT_TRUE(hasSeed(*events[i]->getData(), i + 1)) << i;
    EXPECT_EQ(events[i]->getSourceTimestamp(), 1765623601.25 + i);
    EXPECT_EQ(events[i]->getInstanceState(), orv::dax::ps::InstanceState::ALIVE);
    EXPECT_EQ(events[i]->getInstanceEvent(), orv::dax::ps::InstanceEvent::UPDATED);
  }
}

// Received samples are parsed into again once every reader let go of them.
TYPED_TEST(ZpbTopics, SampleKeptByAReaderStaysIntactWhileLaterOnesReuseTheLetGoSamples) {
  using T = TypeParam;
  auto sub = this->template subscriber<T>();
  this->template waitJoined<T>(*sub);
  this->template publish<T>(1);
  std::vector<std::shared_ptr<DataEvent<T>>> events;
  ASSERT_EQ(sub->readDataEvents(DataEventFilter<T>(), events, 1, 5000ms), 1u);
  // Holding this shared_ptr keeps sample 1 referenced while twelve later samples arrive.
  const std::shared_ptr<T> kept = events[0]->getData();
  events.clear();
  for (int round = 0; round < 3; ++round) {
    // Round 0 publishes seeds 2 to 5, round 1 seeds 6 to 9, and round 2 seeds 10 to 13. Clearing
    // events after each round lets those samples go for reuse.
    for (int seed = 2; seed <= 5; ++seed) this->template publish<T>(seed + 4 * round);
    ASSERT_EQ(sub->readDataEvents(DataEventFilter<T>(), events, 4, 5000ms), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(hasSeed(*events[i]->getData(), 2 + i + 4 * round)) << round << " " << i;
    events.clear();
  }
  EXPECT_TRUE(hasSeed(*kept, 1));
}

TYPED_TEST(ZpbTopics, MostRecentValueIsTheLastSample) {
  using T = TypeParam;
  auto mrv = QapFactory::getInstance().getMrvSubscriber<T>(this->template uri<T>(), {});
  this->template waitJoined<T>(*mrv);
  for (int seed = 1; seed <= 3; ++seed) this->template publish<T>(seed);
  // Retries until the MRV holds exactly one value with seed 3. The second read then shows that
  // reading does not remove it.
  EXPECT_TRUE(zpbtest::eventually([&] {
    auto values = mrv->readMostRecent(0ms);
    return values.size() == 1 && hasSeed(*values[0], 3);
  }));
  const auto again = mrv->readMostRecent(0ms);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(hasSeed(*again[0], 3));
}

using Ps = brixlcsif::PsMeasurements;

TEST_F(ZpbEndToEnd, ReadTakesSamplesOldestFirstUpToTheCountAsked) {
  auto sub = subscriber<Ps>();
  waitJoined(*sub);
  // Before anything is published, an empty read and a null loan are both expected.
  EXPECT_TRUE(sub->read(0).empty());
  EXPECT_EQ(sub->loanedRead(), nullptr);
  std::atomic<int> arrived{0};
  // The one-argument listener only counts arrivals and leaves the samples queued, so the reads
  // below still find all four.
  auto counter = sub->subscribeAsync(DataEventFilter<Ps>(), [&](Subscriber<Ps>&) { arrived.fetch_add(1); });
  for (int seed = 1; seed <= 4; ++seed) publish<Ps>(seed);
  ASSERT_TRUE(zpbtest::eventually([&] { return arrived.load() == 4; }));

  // The loan yields the oldest sample, 1; close returns it. read(2) then takes 2 and 3, and
  // read(0) takes whatever is left, here only 4.
  auto loan = sub->loanedRead();
  ASSERT_NE(loan, nullptr);
  EXPECT_TRUE(hasSeed(loan->getData(), 1));
  loan->close();
  const auto two = sub->read(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(hasSeed(*two[0], 2));
  EXPECT_TRUE(hasSeed(*two[1], 3));
  const auto rest = sub->read(0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(hasSeed(*rest[0], 4));
}

TEST_F(ZpbEndToEnd, PollRunsTheListenerOfEachSampleInTheCallingThread) {
  auto sub = subscriber<Ps>();
  waitJoined(*sub);
  std::vector<int> seeds;
  std::vector<std::thread::id> threads;
  auto subscription = sub->subscribe(DataEventFilter<Ps>(), [&](Subscriber<Ps>&, const DataEvent<Ps>& e) {
    seeds.push_back(zpbtest::seedOf(*e.getData(), {1, 2, 3}));
    threads.push_back(std::this_thread::get_id());
  });
  for (int seed = 1; seed <= 3; ++seed) publish<Ps>(seed);
  // poll delivers at most three samples to the listener on this thread. A negative timeout must
  // throw instead.
  EXPECT_EQ(sub->poll(3, 5000ms), 3u);
  EXPECT_EQ(seeds, (std::vector<int>{1, 2, 3}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_THROW(sub->poll(1, -1ms), orv::dax::DaxException);
}

TEST_F(ZpbEndToEnd, AsyncListenerGetsEverySampleOnTheDeliveringThread) {
  auto sub = subscriber<Ps>();
  waitJoined(*sub);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> seeds;
  // Starts true and is ANDed on every call, so a single call on the test's own thread makes it
  // false.
  bool otherThread = true;
  const auto self = std::this_thread::get_id();
  auto subscription = sub->subscribeAsync(DataEventFilter<Ps>(), [&](Subscriber<Ps>&, const DataEvent<Ps>& e) {
    std::lock_guard<std::mutex> lock(mutex);
    seeds.push_back(zpbtest::seedOf(*e.getData(), {1, 2, 3}));
    otherThread = otherThread && std::this_thread::get_id() != self;
    changed.notify_all();
  });
  for (int seed = 1; seed <= 3; ++seed) publish<Ps>(seed);
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return seeds.size() == 3; }));
  EXPECT_EQ(seeds, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(otherThread);
  lock.unlock();
  // Taken by the listener: nothing is left to read.
  EXPECT_TRUE(sub->read(0).empty());
}

TEST_F(ZpbEndToEnd, AsyncNotifierLeavesTheSampleQueuedForARead) {
  auto sub = subscriber<Ps>();
  waitJoined(*sub);
  std::atomic<int> notified{0};
  auto subscription =
      sub->subscribeAsync(DataEventFilter<Ps>(), [&](Subscriber<Ps>&) { notified.fetch_add(1); });
  publish<Ps>(7);
  ASSERT_TRUE(zpbtest::eventually([&] { return notified.load() >= 1; }));
  const auto got = readAtLeast(*sub, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(hasSeed(*got[0], 7));
  // A second close on the same subscription is expected to pass without error.
  subscription->close();
  subscription->close();
}

TEST_F(ZpbEndToEnd, SampleStampedByThePublisherCarriesFractionsAndPassesATightLatency) {
  // Whole seconds would make a fresh sample look up to a second old.
  auto sub = subscriber<Ps>({std::make_shared<orv::dax::ps::qos::Latency>(1000ms)});
  waitJoined(*sub);
  for (int seed = 1; seed <= 5; ++seed) publish<Ps>(seed);
  std::vector<std::shared_ptr<DataEvent<Ps>>> events;
  ASSERT_EQ(sub->readDataEvents(DataEventFilter<Ps>(), events, 5, 5000ms), 5u);
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  int withFraction = 0;
  for (const auto& e : events) {
    EXPECT_LE(e->getSourceTimestamp(), now);
    EXPECT_GT(e->getSourceTimestamp(), now - 5.0);
    if (e->getSourceTimestamp() != std::floor(e->getSourceTimestamp())) ++withFraction;
  }
  // Four of five leaves room for one stamp that lands exactly on a whole second.
  EXPECT_GE(withFraction, 4);
}

TEST_F(ZpbEndToEnd, LatencyDropsStaleSamplesAndKeepsFreshOnes) {
  auto sub = subscriber<Ps>({std::make_shared<orv::dax::ps::qos::Latency>(2000ms)});
  waitJoined(*sub);
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Stamped 60 s in the past against a 2 s latency, so it must be dropped. Seed 2 keeps the
  // publisher's fresh stamp.
  publish<Ps>(1, std::to_string(now - 60.0));
  publish<Ps>(2);
  const auto got = readAtLeast(*sub, 1);
  // Gives a late-delivered seed 1 time to show up before the final empty read.
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(hasSeed(*got[0], 2));
  EXPECT_TRUE(sub->read(0).empty());
}

TEST_F(ZpbEndToEnd, ClosedSubscriberRefusesReadsAndASecondCloseOnlyWarns) {
  auto sub = subscriber<Ps>();
  zpbtest::LogCapture log("daxZpbSubscriber", log4cplus::WARN_LOG_LEVEL);
  // The first close must log no warning, and the second exactly one. Reads afterwards throw
  // IllegalStateException with the exact message.
  sub->close();
  EXPECT_TRUE(log.texts(log4cplus::WARN_LOG_LEVEL).empty());
  sub->close();
  EXPECT_EQ(log.texts(log4cplus::WARN_LOG_LEVEL).size(), 1u);
  try {
    sub->read(0);
    FAIL() << "read after close";
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "Subscriber already closed");
  }

  auto mrv = QapFactory::getInstance().getMrvSubscriber<Ps>(uri<Ps>(), {});
  // The MRV subscriber is closed twice too, but only its read-after-close message is checked.
  mrv->close();
  mrv->close();
  try {
    mrv->readMostRecent(0ms);
    FAIL() << "readMostRecent after close";
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "ZpbMrvSubscriber already closed");
  }
}

}  // namespace
