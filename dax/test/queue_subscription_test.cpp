/*
 * Exercises the queue engine's synchronous and asynchronous subscriptions. Synchronous callbacks
 * run only when poll drives them, asynchronous listeners and notifiers fire during delivery
 * itself, and subscribe refuses a filter that intersects an existing one. Each test builds its own
 * TestServices and engine through makeEngine and feeds samples through deliver. Results are judged
 * by counting callback calls or by what read(0) still finds queued. Error-stream output is checked
 * by swapping std::cerr's buffer for a scope, and the reentrancy tests call Subscriber methods
 * from inside callbacks to see when they are refused and when allowed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QueueTestSupport.h"

namespace {

using namespace queuetest;
using orv::dax::ps::DataEvent;
using orv::dax::ps::InstanceEvent;
using orv::dax::ps::InstanceState;
using orv::dax::ps::Subscriber;
using std::chrono::milliseconds;

// Feeds one sample built from seed into the engine, with both time arguments taken from kNow, so
// deliveries in a test differ only in their seed.
void deliver(Engine& engine, int seed) { engine.newData(sample(seed), seconds(kNow), 1, kNow); }

// Builds a filter on the given instance events in the given instance state; ANY is the default, so
// most cases vary only the event set.
Filter events(std::set<InstanceEvent> e, InstanceState state = InstanceState::ANY) {
  Filter f;
  f.setInstanceEvents(std::move(e));
  f.setInstanceState(state);
  return f;
}

// Captures what the queue writes to the error stream.
class CerrCapture {
 public:
  // rdbuf swaps m_text's buffer into std::cerr and returns the previous one, which m_old keeps for
  // the destructor to restore. m_text is declared before m_old, so it is already constructed when
  // this initializer reads its buffer.
  CerrCapture() : m_old(std::cerr.rdbuf(m_text.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(m_old); }
  std::string text() const { return m_text.str(); }

 private:
  std::ostringstream m_text;
  std::streambuf* m_old;
};

// The sample delivered before subscribing still counts: deliver never runs the callback itself,
// and poll then runs it for both samples and returns 2.
TEST(QueueSubscribe, CallbackRunsOnlyInsidePoll) {
  TestServices t;
  auto engine = makeEngine(t);
  int calls = 0;
  deliver(*engine, 1);
  auto sub = engine->subscribe(Filter(), [&](auto&, auto&) { ++calls; });
  deliver(*engine, 2);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(engine->poll(0, milliseconds(0)), 2u);
  EXPECT_EQ(calls, 2);
}

// Each case subscribes the first filter on a fresh engine, then tries the second, and a refusal
// must be a std::runtime_error with the exact text "filter intersection". Default filters collide
// with everything, disjoint event sets or disjoint states coexist, and an explicit all-events
// filter collides with a narrower one.
TEST(QueueSubscribe, FilterIntersectionTable) {
  struct Case {
    const char* name;
    Filter first;
    Filter second;
    bool accepted;
  };
  using IE = InstanceEvent;
  using IS = InstanceState;
  const Case cases[] = {
      {"any state, {0} vs state 0, {0,1}", events({IE::CREATED}), events({IE::CREATED, IE::UPDATED}, IS::ALIVE),
       false},
      {"{1} vs {2}", events({IE::UPDATED}), events({IE::REMOVED}), true},
      {"states 0 and 1", events({}, IS::ALIVE), events({}, IS::NOT_ALIVE), true},
      {"default vs default", Filter(), Filter(), false},
      {"default vs {2}", Filter(), events({IE::REMOVED}), false},
      {"explicit catch-all after a disjoint one", events({IE::UPDATED}, IS::NOT_ALIVE),
       events({IE::CREATED, IE::UPDATED, IE::REMOVED}, IS::ANY), false},
  };
  for (const auto& c : cases) {
    // All cases share one loop body, so the trace labels any failure with its case name.
    SCOPED_TRACE(c.name);
    // A fresh engine per case keeps earlier cases' subscriptions out of the intersection check.
    TestServices t;
    auto engine = makeEngine(t);
    auto first = engine->subscribe(c.first, [](auto&, auto&) {});
    if (c.accepted) {
      EXPECT_NO_THROW(engine->subscribe(c.second, [](auto&, auto&) {}));
    } else {
      try {
        engine->subscribe(c.second, [](auto&, auto&) {});
        // Reached only if subscribe returned, which this case must not allow.
        FAIL() << "intersection accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "filter intersection");
      }
    }
  }
}

// The first subscribe shows that a catch-all is accepted on an empty table. After it is closed,
// only the asynchronous REMOVED subscription remains, and the explicit catch-all is refused
// against it.
TEST(QueueSubscribe, CatchAllIsRefusedWhileAnAsyncSubscriptionExistsButNotOnAnEmptyTable) {
  TestServices t;
  auto engine = makeEngine(t);
  const Filter catchAll = events({InstanceEvent::CREATED, InstanceEvent::UPDATED, InstanceEvent::REMOVED});
  auto first = engine->subscribe(catchAll, [](auto&, auto&) {});
  // The closed catch-all must drop out of the check; otherwise the default filter subscribed at
  // the end would intersect it and throw.
  first->close();
  auto async = engine->subscribeAsync(events({InstanceEvent::REMOVED}), [](Subscriber<T>&) {});
  EXPECT_THROW(engine->subscribe(catchAll, [](auto&, auto&) {}), std::runtime_error);
  // Asynchronous subscriptions take no part in the check otherwise.
  EXPECT_NO_THROW(engine->subscribe(Filter(), [](auto&, auto&) {}));
}

// The closed handle's callback is skipped, so poll returns 0 even with a sample waiting, and the
// second close is a no-op. The last step closes a handle after its engine was closed, which must
// not throw.
TEST(QueueSubscribe, ClosedHandleStopsItsCallbackAndClosingTwiceIsHarmless) {
  TestServices t;
  auto engine = makeEngine(t);
  int calls = 0;
  auto sub = engine->subscribe(Filter(), [&](auto&, auto&) { ++calls; });
  sub->close();
  sub->close();
  deliver(*engine, 1);
  EXPECT_EQ(engine->poll(0, milliseconds(0)), 0u);
  EXPECT_EQ(calls, 0);
  auto again = engine->subscribe(Filter(), [&](auto&, auto&) { ++calls; });
  engine->close();
  EXPECT_NO_THROW(again->close());
}

// The three deliveries yield one CREATED and two UPDATED events. The UPDATED listener consumes
// samples 2 and 3, in order, during subscribeAsync itself, and takes sample 4 as it arrives.
// Consumed events leave the queue, so read(0) then finds only sample 1.
TEST(QueueSubscribeAsync, ListenerTakesQueuedMatchesAtOnceInOrderThenNewOnes) {
  TestServices t;
  auto engine = makeEngine(t);
  for (int i = 1; i <= 3; ++i) deliver(*engine, i);  // created, updated, updated
  std::vector<int> seen;
  auto sub = engine->subscribeAsync(events({InstanceEvent::UPDATED}),
                                    [&](Subscriber<T>&, const DataEvent<T>& e) {
                                      // isSample checks one seed at a time, so the event's data is
                                      // probed against seeds 1 to 9.
                                      for (int i = 1; i <= 9; ++i) {
                                        if (isSample(e.getData(), i)) seen.push_back(i);
                                      }
                                    });
  EXPECT_EQ(seen, (std::vector<int>{2, 3}));
  deliver(*engine, 4);
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
  const auto rest = engine->read(0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(isSample(rest[0], 1));
  // Destroying the handle ends the subscription, so sample 5 reaches no listener. The earlier
  // read(0) took sample 1, so the single event read afterwards is the one just delivered.
  sub.reset();
  deliver(*engine, 5);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(engine->read(0).size(), 1u);
}

// A notifier only signals and consumes nothing. It fires once for the two samples already queued
// and once for the later delivery, and all three events stay for read(0).
TEST(QueueSubscribeAsync, NotifierIsCalledOnceForQueuedMatchesAndEventsStay) {
  TestServices t;
  auto engine = makeEngine(t);
  deliver(*engine, 1);
  deliver(*engine, 2);
  int notified = 0;
  auto sub = engine->subscribeAsync(Filter(), [&](Subscriber<T>&) { ++notified; });
  EXPECT_EQ(notified, 1);
  deliver(*engine, 3);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(engine->read(0).size(), 3u);
}

// The notifier's id sorts before the listener's. The new CREATED event then reaches only the
// notifier: the listener is never called and the event stays queued.
TEST(QueueSubscribeAsync, NotifierUnderASmallerIdKeepsNewEventsFromAListener) {
  TestServices t;
  *t.ids = {"b-listener", "a-notifier"};
  auto engine = makeEngine(t);
  int listened = 0;
  int notified = 0;
  auto listener = engine->subscribeAsync(events({InstanceEvent::CREATED}), [&](auto&, auto&) { ++listened; });
  auto notifier = engine->subscribeAsync(Filter(), [&](Subscriber<T>&) { ++notified; });
  deliver(*engine, 1);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(listened, 0);
  EXPECT_EQ(engine->read(0).size(), 1u);
}

// Each scoped subscription is destroyed right after its delivery, so one callback is live per
// sample. Listeners consume their events even when they throw, while notifiers leave them queued.
// A std::exception prints its message after a colon, and any other thrown value prints none.
TEST(QueueSubscribeAsync, ExceptionsOfListenersAndNotifiersGoToTheErrorStream) {
  TestServices t;
  auto engine = makeEngine(t);
  CerrCapture cerr;
  {
    auto sub = engine->subscribeAsync(Filter(), [](auto&, auto&) { throw std::logic_error("boom"); });
    deliver(*engine, 1);
  }
  {
    auto sub = engine->subscribeAsync(Filter(), [](auto&, auto&) { throw 7; });
    deliver(*engine, 2);
  }
  EXPECT_TRUE(engine->read(0).empty()) << "a raising listener still consumes its events";
  {
    auto sub = engine->subscribeAsync(Filter(), [](Subscriber<T>&) { throw std::runtime_error("bang"); });
    deliver(*engine, 3);
  }
  // read(0) emptied the queue above, so this count covers only the sample just delivered.
  EXPECT_EQ(engine->read(0).size(), 1u);
  {
    // Not a runtime_error: kept off the delivering thread all the same, and the event is not lost.
    auto sub = engine->subscribeAsync(Filter(), [](Subscriber<T>&) { throw 9; });
    deliver(*engine, 4);
  }
  EXPECT_EQ(engine->read(0).size(), 1u);
  // The expected lines must match the queue's output exactly, character for character.
  EXPECT_EQ(cerr.text(),
            "Exception occured in listener: boom\n"
            "Exception occurred in listener \n"
            "Exception occurred in notifier: bang\n"
            "Exception occurred in notifier \n");
}

// An empty Listener is accepted by subscribeAsync, and its failure on delivery is reported under
// the listener prefix. rfind with position 0 checks only that prefix and leaves the message after
// it open.
TEST(QueueSubscribeAsync, EmptyCallbackIsHandledLikeAnyException) {
  TestServices t;
  auto engine = makeEngine(t);
  CerrCapture cerr;
  auto sub = engine->subscribeAsync(Filter(), orv::dax::ps::Subscriber<T>::Listener());
  deliver(*engine, 1);
  EXPECT_EQ(cerr.text().rfind("Exception occured in listener: ", 0), 0u);
}

// Callbacks that run while the delivering thread holds the queue lock call back into their own
// subscriber: refused at once instead of deadlocking.
TEST(QueueReentrancy, CallbacksCallingTheirOwnSubscriberAreRefusedNotDeadlocked) {
  // Three callbacks call read on their own subscriber: an asynchronous listener and notifier
  // during delivery, and a synchronous callback run by a non-waiting poll. Each must get
  // IllegalStateException with the fixed message.
  TestServices t;
  auto engine = makeEngine(t);
  std::vector<std::string> refusals;
  // Only IllegalStateException is caught. A read that succeeds adds nothing to refusals and fails
  // the count of 3 below.
  auto tryRead = [&](Subscriber<T>& s) {
    try {
      s.read(0);
    } catch (const orv::dax::IllegalStateException& e) {
      refusals.push_back(e.what());
    }
  };
  {
    auto sub = engine->subscribeAsync(Filter(), [&](Subscriber<T>& s, auto&) { tryRead(s); });
    deliver(*engine, 1);
  }
  {
    auto sub = engine->subscribeAsync(Filter(), [&](Subscriber<T>& s) { tryRead(s); });
    deliver(*engine, 2);
  }
  {
    auto sub = engine->subscribe(Filter(), [&](Subscriber<T>& s, auto&) { tryRead(s); });
    engine->poll(0, milliseconds(0));  // scan phase: under the queue lock
  }
  ASSERT_EQ(refusals.size(), 3u);
  for (const auto& r : refusals) EXPECT_EQ(r, "Subscriber operation called from its own callback");
}

// The ids order the subscriptions. The CREATED listener destroys its own handle during the call
// and closes the second subscription. Sample 2's UPDATED event then finds no live listener and
// stays queued, so read(0) returns one event.
TEST(QueueReentrancy, CallbackMayCloseItsOwnSubscriptionAndOthers) {
  TestServices t;
  *t.ids = {"a", "b", "c"};
  auto engine = makeEngine(t);
  std::unique_ptr<orv::dax::ps::Subscription> first;
  std::unique_ptr<orv::dax::ps::Subscription> second;
  int firstCalls = 0;
  int secondCalls = 0;
  first = engine->subscribeAsync(events({InstanceEvent::CREATED}), [&](auto&, auto&) {
    ++firstCalls;
    first.reset();  // its own handle, destroyed inside the call
    second->close();
  });
  second = engine->subscribeAsync(events({InstanceEvent::UPDATED}), [&](auto&, auto&) { ++secondCalls; });
  deliver(*engine, 1);
  deliver(*engine, 2);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(engine->read(0).size(), 1u);

  int syncCalls = 0;
  std::unique_ptr<orv::dax::ps::Subscription> sync;
  // The callback drops its own handle on its first call.
  sync = engine->subscribe(Filter(), [&](auto&, auto&) {
    ++syncCalls;
    sync.reset();
  });
  deliver(*engine, 3);
  deliver(*engine, 4);
  // read(0) above emptied the queue, so samples 3 and 4 are waiting. Only sample 3 is handled,
  // because the reset ends the subscription before sample 4, and poll counts 1.
  EXPECT_EQ(engine->poll(0, milliseconds(0)), 1u);
  EXPECT_EQ(syncCalls, 1);
}

// Here poll waits for the producer's sample, and a callback run while it waits holds no queue
// lock. read on the callback's own subscriber is therefore allowed, and it finds nothing else
// queued.
TEST(QueueReentrancy, CallbacksOfAWaitingPollHoldNoLockAndMayRead) {
  TestServices t;
  auto engine = makeEngine(t);
  // 99 shows that the callback never ran.
  size_t readInside = 99;
  auto sub = engine->subscribe(events({InstanceEvent::CREATED}),
                               [&](Subscriber<T>& s, auto&) { readInside = s.read(0).size(); });
  std::thread producer([&] {
    // The delay lets poll start waiting before the sample arrives, so the callback runs on the
    // waiting path and not in the scan phase.
    std::this_thread::sleep_for(milliseconds(20));
    engine->newData(sample(1), seconds(kNow), 1, kNow);
  });
  // The 10-second timeout only bounds a failing run.
  EXPECT_EQ(engine->poll(1, milliseconds(10000)), 1u);
  producer.join();
  EXPECT_EQ(readInside, 0u);
}

}  // namespace
