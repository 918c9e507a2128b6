// Several delivering threads against readers, pollers, subscriptions and close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "QueueTestSupport.h"

namespace {

using namespace queuetest;
using orv::dax::ps::DataEvent;
using orv::dax::ps::Subscriber;
using std::chrono::milliseconds;

// Deliverer d uses seeds d * 1500 up to d * 1500 + 1499, so the four threads give 6000 distinct
// samples with no seed repeated.
constexpr int kDeliverers = 4;
constexpr int kPerDeliverer = 1500;

// Collects what consumers took, from any thread.
struct Taken {
  std::mutex mutex;
  // Holding the shared pointers keeps every taken sample alive, so no address can be freed and
  // reused before the distinctness check compares addresses.
  std::vector<std::shared_ptr<T>> samples;
  void add(const std::shared_ptr<T>& s) {
    std::lock_guard<std::mutex> lock(mutex);
    samples.push_back(s);
  }
};

// Each thread delivers its own seeds with source time and receive time both kNow and alive 1. The
// call returns only after every thread has joined, so when it returns all samples have been
// offered to the engine.
void deliverAll(const std::shared_ptr<Engine>& engine) {
  std::vector<std::thread> threads;
  for (int d = 0; d < kDeliverers; ++d) {
    threads.emplace_back([engine, d] {
      for (int i = 0; i < kPerDeliverer; ++i) engine->newData(sample(d * kPerDeliverer + i), seconds(kNow), 1, kNow);
    });
  }
  for (auto& t : threads) t.join();
}

// Four paths take samples at the same time: the synchronous subscription's callback, read,
// readDataEvents, and poll, which runs that same callback. The sum of their counts must equal the
// delivered count, with every address distinct.
TEST(QueueConcurrency, EverySampleReachesExactlyOneConsumer) {
  TestServices t;
  auto engine = makeEngine(t);
  Taken taken;
  std::atomic<int> notified{0};
  // This listener only counts notifications, and the test asks only that it ran at least once.
  auto notifier = engine->subscribeAsync(Filter(), [&](Subscriber<T>&) { ++notified; });
  auto sync = engine->subscribe(Filter(), [&](Subscriber<T>&, const DataEvent<T>& e) { taken.add(e.getData()); });

  std::atomic<bool> done{false};
  std::vector<std::thread> consumers;
  consumers.emplace_back([&] {
    while (!done) {
      for (const auto& s : engine->read(5)) taken.add(s);
    }
  });
  consumers.emplace_back([&] {
    while (!done) {
      std::vector<EventPtr> out;
      engine->readDataEvents(Filter(), out, 3, milliseconds(2));
      for (const auto& e : out) taken.add(e->getData());
    }
  });
  // The poller adds nothing to taken itself; each event it removes reaches taken through the
  // synchronous subscription's callback.
  consumers.emplace_back([&] {
    while (!done) engine->poll(4, milliseconds(2));
  });

  deliverAll(engine);
  done = true;
  for (auto& c : consumers) c.join();
  // Once the consumers have stopped, read(0) takes whatever is still queued, so samples no
  // consumer reached in time are counted too.
  for (const auto& s : engine->read(0)) taken.add(s);

  const size_t delivered = kDeliverers * kPerDeliverer;
  ASSERT_EQ(taken.samples.size(), delivered);
  // With the size already equal to 6000, 6000 distinct addresses show that no sample was taken
  // twice and none was lost.
  std::set<const T*> distinct;
  for (const auto& s : taken.samples) distinct.insert(s.get());
  EXPECT_EQ(distinct.size(), delivered);
  EXPECT_GT(notified.load(), 0);
}

// Three users loop on taking calls until close makes each of them throw. Two closes race each
// other, and both must return. A count of 3 shows that every user was refused exactly once and
// none hung.
TEST(QueueConcurrency, ReadersWaitersAndRacingClosesEndCleanly) {
  TestServices t;
  auto engine = makeEngine(t);
  auto sync = engine->subscribe(Filter(), [](auto&, auto&) {});
  std::atomic<int> refused{0};

  std::vector<std::thread> users;
  users.emplace_back([&] {
    try {
      for (;;) engine->read(0);
    } catch (const orv::dax::IllegalStateException&) {
      ++refused;
    }
  });
  users.emplace_back([&] {
    try {
      for (;;) {
        std::vector<EventPtr> out;
        engine->readDataEvents(Filter(), out, 0, milliseconds(3));
      }
    } catch (const orv::dax::IllegalStateException&) {
      ++refused;
    }
  });
  users.emplace_back([&] {
    try {
      for (;;) engine->poll(0, milliseconds(3));
    } catch (const orv::dax::IllegalStateException&) {
      ++refused;
    }
  });

  std::thread deliverers([&] { deliverAll(engine); });
  // The pause lets the users and deliverers get going before the closes race them.
  std::this_thread::sleep_for(milliseconds(20));
  std::thread closerA([&] { engine->close(); });
  std::thread closerB([&] { engine->close(); });
  closerA.join();
  closerB.join();
  for (auto& u : users) u.join();
  deliverers.join();
  EXPECT_EQ(refused.load(), 3);
  EXPECT_THROW(engine->read(0), orv::dax::IllegalStateException);
}

TEST(QueueConcurrency, NoCallbackAfterItsHandleIsClosed) {
  TestServices t;
  auto engine = makeEngine(t);
  constexpr int kSubscriptions = 8;
  // These flags are set to false in the loop below, before any subscription exists that could read
  // them.
  std::atomic<bool> closed[kSubscriptions];
  std::atomic<int> lateCalls{0};
  std::vector<std::unique_ptr<orv::dax::ps::Subscription>> handles;
  for (int i = 0; i < kSubscriptions; ++i) {
    closed[i] = false;
    // A late call is one where the flag was already set. The closer sets it only after close has
    // returned, so any such call ran after its handle was closed.
    handles.push_back(engine->subscribeAsync(Filter(), [&, i](Subscriber<T>&, const DataEvent<T>&) {
      if (closed[i]) ++lateCalls;
    }));
  }
  std::thread deliverers([&] { deliverAll(engine); });
  std::thread closer([&] {
    for (int i = 0; i < kSubscriptions; ++i) {
      std::this_thread::sleep_for(milliseconds(1));
      handles[i]->close();
      closed[i] = true;
    }
  });
  closer.join();
  deliverers.join();
  EXPECT_EQ(lateCalls.load(), 0);
  handles.clear();
}

// The producer starts together with the wait, so the delivery can land before, during or after the
// reader begins waiting.
TEST(QueueConcurrency, AWaitingReaderWakesForAnEventDeliveredAtAnyMoment) {
  TestServices t;
  auto engine = makeEngine(t);
  for (int round = 0; round < 300; ++round) {
    // round is captured by reference, but the producer is joined before round changes.
    std::thread producer([&] { engine->newData(sample(round), seconds(kNow), 1, kNow); });
    std::vector<EventPtr> out;
    // A lost wake-up would hold this call for the whole minute.
    const size_t got = engine->readDataEvents(Filter(), out, 1, std::chrono::minutes(1));
    producer.join();
    ASSERT_EQ(got, 1u) << round;
    ASSERT_TRUE(isSample(out[0]->getData(), round));
  }
}

// A waiting reader is woken once the delivering thread has let go of the queue lock: after a
// whole batch, and, when the delivery runs inside another subscriber's callback, after that
// subscriber's lock too. Each round would otherwise hold the reader for the whole minute.
TEST(QueueConcurrency, AWaitingReaderWakesAfterABatchAndAfterANestedDelivery) {
  TestServices t;
  auto engine = makeEngine(t);
  // outer is a second engine whose asynchronous subscription forwards each sample into engine, so
  // in odd rounds engine's delivery runs inside outer's callback.
  auto outer = makeEngine(t);
  auto forward = outer->subscribeAsync(Filter(), Subscriber<T>::Listener([engine](Subscriber<T>&, const DataEvent<T>& e) {
    engine->newData(e.getData(), seconds(kNow), 1, kNow);
  }));
  for (int round = 0; round < 200; ++round) {
    const bool nested = round % 2 == 1;
    std::thread producer([&] {
      if (nested) {
        outer->newData(sample(round), seconds(kNow), 1, kNow);
        return;
      }
      // Even rounds deliver seeds round and round + 1000 in one batch. The reader asks for one, so
      // the second must stay queued. The error handler ignores per-sample failures.
      std::vector<Engine::Incoming> batch{{sample(round), seconds(kNow)}, {sample(round + 1000), seconds(kNow)}};
      engine->newData(batch, 1, kNow, [](const std::exception&) {});
    });
    std::vector<EventPtr> out;
    const size_t got = engine->readDataEvents(Filter(), out, 1, std::chrono::minutes(1));
    producer.join();
    ASSERT_EQ(got, 1u) << round;
    ASSERT_TRUE(isSample(out[0]->getData(), round)) << round;
    // The rest of the batch stays queued for the next read.
    const auto rest = drain(*engine);
    // A nested round forwards a single sample, so nothing is left. A batch round leaves exactly
    // its second sample.
    ASSERT_EQ(rest.size(), nested ? 0u : 1u) << round;
    if (!nested) { ASSERT_TRUE(isSample(rest[0]->getData(), round + 1000)) << round; }
  }
}

}  // namespace
