/*
 * Tests the taking side of the keyless engine: read, readInstance, loanedRead, createDataEntity,
 * readDataEvents and poll. Samples arrive through deliver, stamped kNow so they are 0 ms old, or
 * as a loss through deliverLoss. Each test checks order, counts and what stays queued, along with
 * waiting, timeouts and refusals. Every test builds its own engine, so queued events never carry
 * over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "QueueTestSupport.h"

namespace {

using namespace queuetest;
using orv::dax::ps::InstanceEvent;
using orv::dax::ps::InstanceState;
using std::chrono::milliseconds;

void deliver(Engine& engine, int seed) { engine.newData(sample(seed), seconds(kNow), 1, kNow); }
// A null sample with alive 0 queues a REMOVED event without valid data.
void deliverLoss(Engine& engine) { engine.newData(nullptr, 0.0, 0, kNow); }

// An empty queue gives an empty vector. read(0) takes everything, oldest first.
TEST(QueueRead, ReadZeroTakesAllOldestFirst) {
  TestServices t;
  auto engine = makeEngine(t);
  EXPECT_TRUE(engine->read(0).empty());
  for (int i = 1; i <= 4; ++i) deliver(*engine, i);
  const auto samples = engine->read(0);
  ASSERT_EQ(samples.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(isSample(samples[i], i + 1));
  EXPECT_TRUE(engine->read(0).empty());
}

// The queue before read(3) is the loss followed by samples 2 to 6. read(3) removes the loss
// without counting it, then takes 2, 3 and 4, leaving 5 and 6.
TEST(QueueRead, EventsWithoutValidDataAreRemovedAndNotCounted) {
  TestServices t;
  auto engine = makeEngine(t);
  deliver(*engine, 1);
  deliverLoss(*engine);  // the event without valid data
  std::vector<EventPtr> first;
  // n 1 takes only sample 1.
  engine->readDataEvents(Filter(), first, 1, milliseconds(0));  // leaves the loss at the front
  for (int i = 2; i <= 6; ++i) deliver(*engine, i);
  const auto three = engine->read(3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_TRUE(isSample(three[0], 2));
  EXPECT_TRUE(isSample(three[2], 4));
  const auto rest = engine->read(0);  // four events were removed: the loss and three samples
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_TRUE(isSample(rest[0], 5));
}

// A keyless topic has no instances, so every readInstance form returns null or false and the
// sample stays queued.
TEST(QueueRead, ReadInstanceOfAKeylessTopicIsNullAndLeavesTheQueue) {
  TestServices t;
  auto engine = makeEngine(t);
  deliver(*engine, 1);
  ST instance;
  EXPECT_EQ(engine->readInstance(instance), nullptr);
  ST out;
  EXPECT_FALSE(engine->readInstance(instance, out));
  EXPECT_EQ(engine->loanedReadInstance(instance), nullptr);
  EXPECT_EQ(engine->read(0).size(), 1u);
}

// The engine's class is Foreign, so a plain ST instance is refused with IllegalStateException.
TEST(QueueRead, InstanceOfAnotherClassIsRefused) {
  // A class of the interface type that is not the binding's class.
  struct Foreign : ST {};
  using TaggedEngine = orv::dax::ps::queue::detail::QueuedSubscriberImpl<T, Foreign>;
  auto engine = std::make_shared<TaggedEngine>(TestServices().services());
  ST notFromTheBinding;
  try {
    engine->readInstance(notFromTheBinding);
    FAIL() << "foreign instance accepted";
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "data type for instance or value is incorrect. Not a Dax supported type");
  }
}

// The loan holds sample 1's content both before and after close, compared with an ST filled from
// seed 1. Sample 2 stays queued.
TEST(QueueRead, LoanedReadGivesTheOldestSampleOrNull) {
  TestServices t;
  auto engine = makeEngine(t);
  EXPECT_EQ(engine->loanedRead(), nullptr);
  deliver(*engine, 1);
  deliver(*engine, 2);
  auto loan = engine->loanedRead();
  ASSERT_NE(loan, nullptr);
  ST expected;
  brixlcsif::memory::fill(expected, 1);
  EXPECT_EQ(brixlcsif::memory::firstDifference(loan->getData(), expected), "");
  loan->close();
  EXPECT_EQ(brixlcsif::memory::firstDifference(loan->getData(), expected), "");
  EXPECT_EQ(engine->read(0).size(), 1u);
}

TEST(QueueRead, CreateDataEntityIsOfTheBindingClass) {
  TestServices t;
  auto engine = makeEngine(t);
  auto entity = engine->createDataEntity();
  EXPECT_NE(dynamic_cast<ST*>(entity.get()), nullptr);
}

// out starts with one null entry, which is kept. The call appends, returning 2, the count it
// added. The CREATED events are samples 1 and 3, since 3 follows the loss. The NOT_ALIVE filter
// takes the loss, leaving sample 2.
TEST(QueueReadDataEvents, FilterTakesMatchingEventsAndAppends) {
  TestServices t;
  auto engine = makeEngine(t);
  deliver(*engine, 1);     // created
  deliver(*engine, 2);     // updated
  deliverLoss(*engine);    // removed
  deliver(*engine, 3);     // created
  std::vector<EventPtr> out(1);  // not cleared
  Filter created;
  created.setInstanceEvents({InstanceEvent::CREATED});
  EXPECT_EQ(engine->readDataEvents(created, out, 0, milliseconds(0)), 2u);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(isSample(out[1]->getData(), 1));
  EXPECT_TRUE(isSample(out[2]->getData(), 3));
  Filter notAlive;
  notAlive.setInstanceState(InstanceState::NOT_ALIVE);
  std::vector<EventPtr> gone;
  EXPECT_EQ(engine->readDataEvents(notAlive, gone, 0, milliseconds(0)), 1u);
  EXPECT_EQ(gone[0]->getInstanceEvent(), InstanceEvent::REMOVED);
  const auto rest = engine->read(0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(isSample(rest[0], 2));
}

// An instance filter on a keyless type takes nothing, and the sample stays queued.
TEST(QueueReadDataEvents, FilterWithAnInstanceMatchesNothingOfAKeylessType) {
  TestServices t;
  auto engine = makeEngine(t);
  deliver(*engine, 1);
  Filter filter;
  filter.setInstance(std::make_shared<ST>());
  std::vector<EventPtr> out;
  EXPECT_EQ(engine->readDataEvents(filter, out, 0, milliseconds(0)), 0u);
  EXPECT_EQ(engine->read(0).size(), 1u);
}

// With two events already queued, n is reached at once and the call returns without using its 60 s
// timeout.
TEST(QueueReadDataEvents, StopsAtNWithoutWaiting) {
  TestServices t;
  auto engine = makeEngine(t);
  for (int i = 1; i <= 3; ++i) deliver(*engine, i);
  std::vector<EventPtr> out;
  EXPECT_EQ(engine->readDataEvents(Filter(), out, 2, milliseconds(60000)), 2u);
  EXPECT_EQ(engine->read(0).size(), 1u);
}

// One event is queued, and the call waits for samples 2 and 3. Sample 4 arrives after n is reached
// and stays queued.
TEST(QueueReadDataEvents, WaitsForNewEventsUntilN) {
  TestServices t;
  auto engine = makeEngine(t);
  deliver(*engine, 1);
  std::thread producer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    deliver(*engine, 2);
    deliver(*engine, 3);
    deliver(*engine, 4);  // beyond n: queued
  });
  std::vector<EventPtr> out;
  EXPECT_EQ(engine->readDataEvents(Filter(), out, 3, milliseconds(10000)), 3u);
  producer.join();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(isSample(out[2]->getData(), 3));
  const auto rest = engine->read(0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(isSample(rest[0], 4));
}

// With n 0 the call collects until its 100 ms end. Sample 1 ends in exactly one place. Sample 2
// then stays queued, showing that nothing keeps taking after the call has returned.
TEST(QueueReadDataEvents, NZeroCollectsUntilTheTimeoutThenLeavesTheTable) {
  TestServices t;
  auto engine = makeEngine(t);
  std::thread producer([&] { deliver(*engine, 1); });
  std::vector<EventPtr> out;
  engine->readDataEvents(Filter(), out, 0, milliseconds(100));
  producer.join();
  // Whatever arrived went to out or stayed queued: nothing lost, nothing twice.
  EXPECT_EQ(out.size() + engine->read(0).size(), 1u);
  deliver(*engine, 2);  // no listener left behind
  EXPECT_EQ(engine->read(0).size(), 1u);
}

// The timeout is checked before any event is taken, so sample 1 is still queued.
TEST(QueueReadDataEvents, NegativeTimeoutRaisesBeforeReading) {
  TestServices t;
  auto engine = makeEngine(t);
  deliver(*engine, 1);
  std::vector<EventPtr> out;
  try {
    engine->readDataEvents(Filter(), out, 0, milliseconds(-1));
    FAIL() << "negative timeout accepted";
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "negative timeout given to readDataEvents");
  }
  EXPECT_EQ(engine->read(0).size(), 1u);
}

// poll runs the callback only for UPDATED events, samples 2 to 4, and removes them. The CREATED
// sample 1 is left queued. The loop maps each event back to its seed.
TEST(QueuePoll, ScanRunsMatchingCallbacksAndLeavesTheRest) {
  TestServices t;
  auto engine = makeEngine(t);
  std::vector<int> seen;
  Filter updated;
  updated.setInstanceEvents({InstanceEvent::UPDATED});
  auto sub = engine->subscribe(updated, [&](orv::dax::ps::Subscriber<T>&, const orv::dax::ps::DataEvent<T>& e) {
    for (int i = 1; i <= 9; ++i) {
      if (isSample(e.getData(), i)) seen.push_back(i);
    }
  });
  for (int i = 1; i <= 4; ++i) deliver(*engine, i);  // 1 created, 2..4 updated
  EXPECT_EQ(engine->poll(0, milliseconds(0)), 3u);
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
  const auto rest = engine->read(0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(isSample(rest[0], 1));
}

// A callback that throws still counts as run, and the exception does not leave poll: poll(1) runs
// one event, and poll(0) runs the other.
TEST(QueuePoll, RaisingCallbackCountsAsRun) {
  TestServices t;
  auto engine = makeEngine(t);
  auto sub = engine->subscribe(Filter(), [](auto&, auto&) { throw 42; });
  deliver(*engine, 1);
  deliver(*engine, 2);
  EXPECT_EQ(engine->poll(1, milliseconds(0)), 1u);
  EXPECT_EQ(engine->poll(0, milliseconds(0)), 1u);
}

// The scan runs the queued sample, then poll waits for the second one, well within 10 s.
TEST(QueuePoll, WaitsForMoreAfterTheScan) {
  TestServices t;
  auto engine = makeEngine(t);
  int calls = 0;
  auto sub = engine->subscribe(Filter(), [&](auto&, auto&) { ++calls; });
  deliver(*engine, 1);
  std::thread producer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    deliver(*engine, 2);
  });
  EXPECT_EQ(engine->poll(2, milliseconds(10000)), 2u);
  producer.join();
  EXPECT_EQ(calls, 2);
}

// Equal counts show that every event poll took was run, even those taken while a timeout was
// ending. The final poll with zero timeout runs whatever was left.
TEST(QueuePoll, EventsTakenWhenTheTimeoutEndsAreRunNotLost) {
  TestServices t;
  auto engine = makeEngine(t);
  std::atomic<int> calls{0};
  auto sub = engine->subscribe(Filter(), [&](auto&, auto&) { ++calls; });
  // Deliver right up to the end of the wait, so some events are taken while poll is finishing.
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::thread producer([&] {
    while (!stop && delivered < 20000) {
      deliver(*engine, 1);
      ++delivered;
    }
  });
  size_t ran = 0;
  for (int round = 0; round < 20; ++round) ran += engine->poll(0, milliseconds(5));
  stop = true;
  producer.join();
  ran += engine->poll(0, milliseconds(0));
  EXPECT_EQ(ran, static_cast<size_t>(calls.load()));
  EXPECT_EQ(calls.load(), delivered.load());
}

// Even with the producer still delivering, poll stops at exactly 7 callbacks.
TEST(QueuePoll, NeverRunsMoreThanN) {
  TestServices t;
  auto engine = makeEngine(t);
  std::atomic<int> calls{0};
  auto sub = engine->subscribe(Filter(), [&](auto&, auto&) { ++calls; });
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    for (int i = 0; !stop && i < 20000; ++i) deliver(*engine, 1);
  });
  EXPECT_EQ(engine->poll(7, milliseconds(10000)), 7u);
  stop = true;
  producer.join();
  EXPECT_EQ(calls.load(), 7);
}

// A negative timeout raises DaxException with a message naming poll.
TEST(QueuePoll, NegativeTimeoutRaises) {
  TestServices t;
  auto engine = makeEngine(t);
  try {
    engine->poll(0, milliseconds(-5));
    FAIL() << "negative timeout accepted";
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "negative timeout given to poll");
  }
}

// A close during the wait does not throw in the waiting poll, which returns 0 after 60 ms. Only
// the next call is refused.
TEST(QueuePoll, CloseDoesNotEndAWaitButTheNextCallFails) {
  TestServices t;
  auto engine = makeEngine(t);
  std::thread closer([&] {
    std::this_thread::sleep_for(milliseconds(10));
    engine->close();
  });
  EXPECT_EQ(engine->poll(0, milliseconds(60)), 0u);
  closer.join();
  EXPECT_THROW(engine->poll(0, milliseconds(0)), orv::dax::IllegalStateException);
}

}  // namespace
