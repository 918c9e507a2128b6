// Data events, polling and subscriptions of the DDS subscriber in one process.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "../zpb-pubsub/LogCapture.h"
#include "ProbeFixture.h"
#include "dax/DaxException.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;
using orv::dax::IllegalStateException;
using orv::dax::ps::DataEvent;
using orv::dax::ps::DataEventFilter;
using orv::dax::ps::Subscriber;
using Events = std::vector<std::shared_ptr<DataEvent<Probe>>>;

using EventsTest = ProbeFixture;

// Builds a filter that sets only the instance state.
DataEventFilter<Probe> stateFilter(orv::dax::ps::InstanceState state) {
  DataEventFilter<Probe> filter;
  filter.setInstanceState(state);
  return filter;
}

// readDataEvents(filter, events, count, timeout) has four modes: a zero count with a zero timeout
// takes what waits, a timeout alone waits until it passes, a count alone waits for that many, and
// both return at whichever comes first. Events are appended to the vector, never replacing it.
TEST_F(EventsTest, ReadDataEventsInItsFourModes) {
  auto sub = subscriber();
  auto pub = publisher();
  Events events;
  // Cache mode: what waits, at once, past the reader's cap; events carry copies.
  EXPECT_EQ(sub->readDataEvents({}, events, 0, 0ms), 0u);
  publishCounts(*pub, 40);
  // Samples arrive through the transport, so the call repeats, and each call adds to the same
  // vector.
  ASSERT_TRUE(eventually([&] {
    sub->readDataEvents(stateFilter(orv::dax::ps::ALIVE), events, 0, 0ms);
    return events.size() >= 40;
  }));
  // Exactly 40 shows that no sample was delivered twice across the repeated calls.
  ASSERT_EQ(events.size(), 40u);
  for (const auto& e : events) {
    EXPECT_TRUE(e->hasValidData());
    EXPECT_EQ(e->getInstanceEvent(), orv::dax::ps::UPDATED);
    EXPECT_EQ(e->getInstanceState(), orv::dax::ps::ALIVE);
  }
  // Order is kept: the last of counts 0 to 39 is 39.
  EXPECT_EQ(events[39]->getData()->getCount(), 39u);

  // Until the timeout: gathers until the deadline, at least one 100 ms slice.
  auto start = std::chrono::steady_clock::now();
  // Counts 100 and 101 arrive while the read waits.
  std::thread writer([&] { publishCounts(*pub, 2, 100); });
  EXPECT_EQ(sub->readDataEvents({}, events, 0, 50ms), 2u);
  writer.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
  // The earlier 40 events plus these 2 make 42.
  EXPECT_EQ(events.size(), 42u);

  // Until a count: returns once three arrived.
  writer = std::thread([&] { publishCounts(*pub, 3, 200); });
  EXPECT_EQ(sub->readDataEvents({}, events, 3, 0ms), 3u);
  writer.join();
  // The three counts sent are 200, 201 and 202, so the last one appended is 202.
  EXPECT_EQ(events.back()->getData()->getCount(), 202u);

  // Count or timeout: the timeout comes first with one sample of five wanted.
  publishCounts(*pub, 1, 300);
  start = std::chrono::steady_clock::now();
  // One sample waits and five are wanted, so the call returns the one sample when the 150 ms run
  // out.
  EXPECT_EQ(sub->readDataEvents({}, events, 5, 150ms), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST_F(EventsTest, PollDeliversToSynchronousCallbacksAndCountsWhatItTook) {
  auto sub = subscriber();
  auto pub = publisher();
  // With nothing waiting and no wait time, poll returns zero at once.
  EXPECT_EQ(sub->poll(10, 0ms), 0u);
  std::vector<uint32_t> seen;
  std::string ownKindError;
  // Synchronous callbacks run only inside poll on this thread, so seen and ownKindError need no
  // lock.
  auto subscription = sub->subscribe(stateFilter(orv::dax::ps::ALIVE), [&](Subscriber<Probe>& s, const DataEvent<Probe>& e) {
    seen.push_back(e.getData()->getCount());
    EXPECT_EQ(e.getInstanceState(), orv::dax::ps::ALIVE);
    if (seen.size() == 1) {
      // On the first call only, the callback tries to register a second synchronous subscription
      // from inside itself. raised gives back the text of the IllegalStateException thrown.
      ownKindError = raised<IllegalStateException>([&] { s.subscribe(stateFilter(orv::dax::ps::NOT_ALIVE), {}); });
    }
  });
  publishCounts(*pub, 5);
  // Samples come through the transport: poll until all have been taken.
  std::size_t polled = 0;
  // Each poll waits up to 50 ms, and its counts are summed until the five samples have been taken.
  EXPECT_TRUE(eventually([&] { return (polled += sub->poll(0, 50ms)) >= 5; }));
  EXPECT_EQ(polled, 5u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ownKindError, "Subscription registered from a callback of its own kind");

  // A callback closing its own subscription: no deadlock, no further call.
  std::unique_ptr<orv::dax::ps::Subscription> self;
  int calls = 0;
  // Closed so that only the self-closing subscription sees the next samples.
  subscription->close();
  // self is set before anything is published, so the callback never finds it empty.
  self = sub->subscribe({}, [&](Subscriber<Probe>&, const DataEvent<Probe>&) {
    ++calls;
    self->close();
  });
  publishCounts(*pub, 3);
  polled = 0;
  EXPECT_TRUE(eventually([&] { return (polled += sub->poll(0, 50ms)) >= 3; }));
  EXPECT_EQ(polled, 3u);
  // Poll took all three samples, yet the callback ran only once, because it closed its
  // subscription on the first call.
  EXPECT_EQ(calls, 1);
}

TEST_F(EventsTest, ListenerGetsEverySampleBesideANotifierAndSurvivesItsOwnExceptions) {
  auto sub = subscriber();
  auto pub = publisher();
  // Captures what the logger named daxDdsSubscriptionManager writes, to check the callback's
  // exception was logged.
  zpbtest::LogCapture log("daxDdsSubscriptionManager");
  // The listener runs on another thread, so seen is guarded by this mutex.
  std::mutex mutex;
  std::vector<uint32_t> seen;
  std::atomic<int> notified{0};
  auto notifier = sub->subscribeAsync(stateFilter(orv::dax::ps::NOT_ALIVE), [&](Subscriber<Probe>&) { ++notified; });
  auto listener = sub->subscribeAsync(stateFilter(orv::dax::ps::ALIVE), [&](Subscriber<Probe>&, const DataEvent<Probe>& e) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(e.getData()->getCount());
    // The listener throws on count 3 but still receives the later samples, because seen reaches
    // all 50.
    if (e.getData()->getCount() == 3) throw std::runtime_error("boom");
  });
  publishCounts(*pub, 50);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size() >= 50;
  }));
  EXPECT_EQ(notified.load(), 0);  // alive samples match no not-alive filter
  EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Subscription callback raised: boom"));
  EXPECT_TRUE(sub->read(0).empty());  // the listener took them all
}

TEST_F(EventsTest, NotifierIsToldWhileMatchingSamplesWaitAndMayTakeThem) {
  auto sub = subscriber();
  auto pub = publisher();
  std::atomic<int> taken{0};
  std::string ownKindError;
  std::unique_ptr<orv::dax::ps::Subscription> notifier;
  // The notifier is told that samples wait, without being handed any, and it takes them itself
  // with read.
  notifier = sub->subscribeAsync(DataEventFilter<Probe>(), [&](Subscriber<Probe>& s) {
    // Only the first call tries to register a notifier from inside the callback.
    if (ownKindError.empty()) {
      ownKindError =
          raised<IllegalStateException>([&] { s.subscribeAsync(stateFilter(orv::dax::ps::NOT_ALIVE), [](auto&) {}); });
    }
    // read(0) takes all the samples waiting, and the sums of these reads reach the ten published.
    taken += static_cast<int>(s.read(0).size());
  });
  publishCounts(*pub, 10);
  ASSERT_TRUE(eventually([&] { return taken.load() == 10; }));
  EXPECT_EQ(ownKindError, "Subscription registered from a callback of its own kind");
  notifier->close();
  // With the notifier closed, these two samples stay in the reader until the reads below take
  // them.
  publishCounts(*pub, 2);
  // Samples may arrive one by one: count what every read takes.
  std::size_t left = 0;
  ASSERT_TRUE(eventually([&] { return (left += sub->read(0).size()) == 2; }));
  // taken stays at 10, so the notifier ran no more after close.
  EXPECT_EQ(taken.load(), 10);
}

TEST_F(EventsTest, AListenerMayCloseItsOwnSubscription) {
  auto sub = subscriber();
  auto pub = publisher();
  std::atomic<int> calls{0};
  std::unique_ptr<orv::dax::ps::Subscription> self;
  // The subscriber exists before the publisher, so self is assigned before any delivery can reach
  // the callback.
  self = sub->subscribeAsync({}, [&](Subscriber<Probe>&, const DataEvent<Probe>&) {
    ++calls;
    self->close();
  });
  publishCounts(*pub, 5);
  ASSERT_TRUE(eventually([&] { return calls.load() > 0; }));
  // A second batch after the close, followed by 50 ms of waiting, should bring no further call.
  publishCounts(*pub, 5);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls.load(), 1);
}

// Each case pairs two filters and says whether Manager::intersects should find that they overlap.
TEST_F(EventsTest, FiltersIntersectUnlessStatesOrEventSetsAreDisjoint) {
  using orv::dax::ps::SubscriptionManager;
  using Manager = SubscriptionManager<Probe, ProbeImpl>;
  // Builds a filter that sets only the instance events.
  auto events = [](std::set<orv::dax::ps::InstanceEvent> e) {
    DataEventFilter<Probe> f;
    f.setInstanceEvents(std::move(e));
    return f;
  };
  // Each call names its own fresh ProbeImpl instance.
  auto named = [](DataEventFilter<Probe> f) { return f.setInstance(std::make_shared<ProbeImpl>()); };
  struct Case {
    DataEventFilter<Probe> a, b;
    bool intersects;
  };
  // Disjoint states or disjoint event sets do not intersect, while ANY or an empty filter overlaps
  // with a narrower one. Two filters that each name an instance do not intersect.
  const std::vector<Case> cases = {
      {stateFilter(orv::dax::ps::ALIVE), stateFilter(orv::dax::ps::NOT_ALIVE), false},
      {stateFilter(orv::dax::ps::ANY), stateFilter(orv::dax::ps::ALIVE), true},
      {events({orv::dax::ps::CREATED}), events({orv::dax::ps::UPDATED}), false},
      {events({orv::dax::ps::CREATED}), DataEventFilter<Probe>(), true},
      {named({}), named({}), false},
      {named({}), DataEventFilter<Probe>(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(Manager::intersects(c.a, c.b), c.intersects);
}

// Checks which handle class each kind of registration returns, and how the manager turns a
// SampleInfo into an instance event and matches it against filters.
TEST_F(EventsTest, HandlesAndRulesGoByTheirOwnNames) {
  using Manager = orv::dax::ps::SubscriptionManager<Probe, ProbeImpl>;
  using DdsSub = orv::dax::ps::DdsSubscriber<Probe, ProbeImpl>;
  auto sub = subscriber();
  auto sync = sub->subscribe(stateFilter(orv::dax::ps::ALIVE), [](auto&, auto&) {});
  auto listener = sub->subscribeAsync(stateFilter(orv::dax::ps::NOT_ALIVE).setInstanceEvents({orv::dax::ps::UPDATED}),
                                      [](auto&, auto&) {});
  DataEventFilter<Probe> removed;
  removed.setInstanceEvents({orv::dax::ps::REMOVED});
  // setInstanceState changes removed itself, so afterwards removed holds both the REMOVED event
  // and the NOT_ALIVE state.
  auto notifier = sub->subscribeAsync(removed.setInstanceState(orv::dax::ps::NOT_ALIVE), [](auto&) {});
  using SyncHandle = orv::dax::ps::SyncDdsSubscription<Probe, ProbeImpl>;
  using ListenerHandle = orv::dax::ps::AsyncDdsSubscription<Probe, ProbeImpl>;
  using NotifierHandle = orv::dax::ps::AsyncDdsSubscriptionNotifier<Probe, ProbeImpl>;
  EXPECT_NE(dynamic_cast<SyncHandle*>(sync.get()), nullptr);
  EXPECT_NE(dynamic_cast<ListenerHandle*>(listener.get()), nullptr);
  EXPECT_NE(dynamic_cast<NotifierHandle*>(notifier.get()), nullptr);
  // A listener's handle is not a synchronous handle.
  EXPECT_EQ(dynamic_cast<SyncHandle*>(listener.get()), nullptr);

  // A sample seen for the first time, alive; then one of an instance disposed.
  const probe::dds_::ProbeSample sample;
  eprosima::fastdds::dds::SampleInfo fresh;
  fresh.view_state = eprosima::fastdds::dds::NEW_VIEW_STATE;
  fresh.instance_state = eprosima::fastdds::dds::ALIVE_INSTANCE_STATE;
  // gone starts as a copy of fresh, then becomes not new and disposed.
  eprosima::fastdds::dds::SampleInfo gone = fresh;
  gone.view_state = eprosima::fastdds::dds::NOT_NEW_VIEW_STATE;
  gone.instance_state = eprosima::fastdds::dds::NOT_ALIVE_DISPOSED_INSTANCE_STATE;
  // A new view state on an alive instance gives CREATED. A disposed instance gives REMOVED.
  EXPECT_EQ(Manager::createInstanceEventFrom(fresh), orv::dax::ps::CREATED);
  EXPECT_EQ(Manager::createInstanceEventFrom(gone), orv::dax::ps::REMOVED);
  // removed matches the disposed sample and not the fresh one.
  EXPECT_TRUE(Manager::matchInstanceEvent(sample, gone, removed));
  EXPECT_FALSE(Manager::matchInstanceEvent(sample, fresh, removed));
  EXPECT_TRUE(Manager::matchesSubscriptionFilter(sample, fresh, stateFilter(orv::dax::ps::ALIVE)));
  EXPECT_FALSE(Manager::matchesSubscriptionFilter(sample, gone, stateFilter(orv::dax::ps::ALIVE)));
  // A read filter naming an instance passes on state or event.
  auto named = stateFilter(orv::dax::ps::ALIVE);
  // A filter naming an instance, with state ALIVE and event CREATED.
  named.setInstance(std::make_shared<ProbeImpl>()).setInstanceEvents({orv::dax::ps::CREATED});
  // As a read filter it passes the fresh sample, which is alive and created, and refuses the
  // disposed one.
  EXPECT_TRUE(DdsSub::matchesReadFilter(sample, fresh, named));
  EXPECT_FALSE(DdsSub::matchesReadFilter(sample, gone, named));
  // As a subscription filter it refuses even the fresh sample.
  EXPECT_FALSE(Manager::matchesSubscriptionFilter(sample, fresh, named));
}

}  // namespace
}  // namespace ddstest
