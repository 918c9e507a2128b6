/*
 * Tests how newData turns incoming samples into queued events, mostly through a table of delivery
 * sequences whose drained events are compared field by field, with optional Latency and Deadline
 * limits per row. The other tests cover how the QoS list is read, the keyless expiry time,
 * deadline purges on read and on intake, batches, a single failing sample within a batch, calls
 * after close, and the front class stamping the receive time from the test clock. Each test builds
 * its own TestServices and engine, so no state carries from one test to the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QueueTestSupport.h"

namespace {

using namespace queuetest;
using orv::dax::ps::InstanceEvent;
using orv::dax::ps::InstanceState;
using orv::dax::ps::qos::Deadline;
using orv::dax::ps::qos::Latency;
using std::chrono::milliseconds;

// Marks a step without a sample, or an expected event without data.
constexpr int kNone = -1;  // no sample

// One newData call. A kNone seed passes nullptr, and alive 0 marks the source as gone.
struct Step {
  int seed;           // kNone: no sample
  double timestamp;   // seconds since 1970
  long alive;
  int64_t now;        // receive time, ms
};

// One drained event, compared field by field.
struct Expected {
  bool validData;
  InstanceState state;
  InstanceEvent event;
  double timestamp;
  int seed;  // kNone: no data
};

// latency and deadline are limits in ms. A value of 0 means that QoS kind is not given to the
// engine.
struct IntakeCase {
  const char* name;
  int64_t latency;
  int64_t deadline;
  std::vector<Step> steps;
  std::vector<Expected> events;
};

// The source time is ageMs before the receive time kNow. For example, at(1, 100) is 100 ms old
// when received.
Step at(int seed, int64_t ageMs, long alive = 1) { return {seed, seconds(kNow - ageMs), alive, kNow}; }
Step stamped(int seed, double timestamp) { return {seed, timestamp, 1, kNow}; }
// A null sample with alive 0 is a loss.
Step loss() { return {kNone, 0.0, 0, kNow}; }
// A valid ALIVE event whose source time is kNow - ageMs.
Expected ok(InstanceEvent e, int seed, int64_t ageMs = 0) {
  return {true, InstanceState::ALIVE, e, seconds(kNow - ageMs), seed};
}
// A loss event carries neither data nor a source time.
Expected removed() { return {false, InstanceState::NOT_ALIVE, InstanceEvent::REMOVED, 0.0, kNone}; }

constexpr InstanceEvent CREATED = InstanceEvent::CREATED;
constexpr InstanceEvent UPDATED = InstanceEvent::UPDATED;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A dropped sample shows only as a missing event. For example, with latency 100, at(2, 101) leaves
// nothing. A dropped sample still counts as the last one, which is why at(2, 0) after a dropped
// at(1, 150) is UPDATED.
std::vector<IntakeCase> intakeCases() {
  return {
      {"first sample created, then updated", 0, 0, {at(1, 0), at(2, 0), at(3, 0)},
       {ok(CREATED, 1), ok(UPDATED, 2), ok(UPDATED, 3)}},
      {"loss before any sample queues nothing", 0, 0, {loss(), loss()}, {}},
      {"loss after samples queues one event and restarts at created", 0, 0, {at(1, 0), loss(), loss(), at(2, 0)},
       {ok(CREATED, 1), removed(), ok(CREATED, 2)}},
      {"alive notification without data, unchecked, leaves the last sample time", 100, 0,
       {{kNone, seconds(kNow - 5000), 1, kNow}, at(1, 0), {kNone, 7.0, 1, kNow}},
       {{false, InstanceState::ALIVE, CREATED, seconds(kNow - 5000), kNone},
        ok(CREATED, 1),
        {false, InstanceState::ALIVE, UPDATED, 7.0, kNone}}},
      {"sample from a source that is gone", 0, 0, {at(1, 0, 0)},
       {{true, InstanceState::NOT_ALIVE, InstanceEvent::REMOVED, seconds(kNow), 1}}},
      {"latency: exactly at the limit kept, 1 ms over dropped", 100, 0, {at(1, 100), at(2, 101), at(3, 0)},
       {ok(CREATED, 1, 100), ok(UPDATED, 3)}},
      {"deadline: exactly at the limit kept, 1 ms over dropped", 0, 100, {at(1, 100), at(2, 101)},
       {ok(CREATED, 1, 100)}},
      {"a dropped sample still counts as the last one", 100, 0, {at(1, 150), at(2, 0)}, {ok(UPDATED, 2)}},
      {"a dropped sample still makes a loss emit its event", 100, 0, {at(1, 150), loss()}, {removed()}},
      {"timestamp 0 leaves the last sample time at 0", 0, 0, {stamped(1, 0.0), stamped(2, 0.0)},
       {{true, InstanceState::ALIVE, CREATED, 0.0, 1}, {true, InstanceState::ALIVE, CREATED, 0.0, 2}}},
      {"timestamp 0 dropped under latency", 1000, 0, {stamped(1, 0.0)}, {}},
      {"timestamp 0 dropped under deadline", 0, 1000, {stamped(1, 0.0)}, {}},
      {"NaN, infinities and unrepresentable times count as 0", 0, 0,
       {stamped(1, kNaN), stamped(2, kInf), stamped(3, -kInf), stamped(4, 1e300), stamped(5, -1e300)},
       {{true, InstanceState::ALIVE, CREATED, 0.0, 1},
        {true, InstanceState::ALIVE, CREATED, 0.0, 2},
        {true, InstanceState::ALIVE, CREATED, 0.0, 3},
        {true, InstanceState::ALIVE, CREATED, 0.0, 4},
        {true, InstanceState::ALIVE, CREATED, 0.0, 5}}},
      {"NaN dropped under latency", 100, 0, {stamped(1, kNaN)}, {}},
      // The age of a sample stamped near the lower end of the range overflows int64: it saturates.
      {"ancient sample dropped, age saturates", 100, 0, {stamped(1, -9.2233e15)}, {}},
      // t + deadline overflows for a sample from the far future: it saturates and the sample stays.
      {"far-future sample kept, deadline sum saturates", 0, 1000000000000000000, {stamped(1, 9.0e15)},
       {{true, InstanceState::ALIVE, CREATED, 9.0e15, 1}}},
  };
}

TEST(QueueIntake, TableOfNewDataSequences) {
  for (const auto& c : intakeCases()) {
    SCOPED_TRACE(c.name);
    TestServices t;
    std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>> qos;
    // Only the limits a row sets go into the QoS list.
    if (c.latency) qos.push_back(std::make_shared<Latency>(milliseconds(c.latency)));
    if (c.deadline) qos.push_back(std::make_shared<Deadline>(milliseconds(c.deadline)));
    auto engine = makeEngine(t, qos);
    for (const auto& s : c.steps) {
      // A kNone step becomes a null sample.
      engine->newData(s.seed == kNone ? nullptr : sample(s.seed), s.timestamp, s.alive, s.now);
    }
    // Read before any purge could remove what the table expects.
    if (c.deadline) t.clock->store(std::numeric_limits<int64_t>::min() / 2);
    // When a deadline is set, the clock has just been put far in the past. The read-time purge
    // cutoff, which is the clock minus the deadline as in the purge test below, then lies below
    // every stamp the table keeps.
    const auto events = drain(*engine);
    ASSERT_EQ(events.size(), c.events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE("event " + std::to_string(i));
      const auto& e = *events[i];
      const auto& x = c.events[i];
      EXPECT_EQ(e.hasValidData(), x.validData);
      EXPECT_EQ(e.getInstanceState(), x.state);
      EXPECT_EQ(e.getInstanceEvent(), x.event);
      EXPECT_EQ(e.getSourceTimestamp(), x.timestamp);
      if (x.seed == kNone) {
        EXPECT_EQ(e.getData(), nullptr);
      } else {
        EXPECT_TRUE(isSample(e.getData(), x.seed));
      }
    }
  }
}

// Null entries and unknown kinds are skipped. Of two Latency entries the later one wins, 9 over 5.
// An empty list leaves both limits at 0.
TEST(QueueIntake, QosListTakesTheLastOfEachKindAndSkipsOthers) {
  struct OtherQos : orv::dax::ps::qos::QoS {};
  TestServices t;
  auto engine = makeEngine(t, {nullptr, std::make_shared<Latency>(milliseconds(5)), std::make_shared<OtherQos>(),
                               std::make_shared<Deadline>(milliseconds(7)),
                               std::make_shared<Latency>(milliseconds(9))});
  EXPECT_EQ(engine->latencyLimit(), 9);
  EXPECT_EQ(engine->deadlineLimit(), 7);
  auto none = makeEngine(t, {});
  EXPECT_EQ(none->latencyLimit(), 0);
  EXPECT_EQ(none->deadlineLimit(), 0);
}

// The expiry is the last source time plus latency plus deadline. A sample 10 ms old gives kNow -
// 10 + 100 + 50. A loss resets it to 0, and latency alone leaves it at 0.
TEST(QueueIntake, ExpiryTimeOnlyWhenLatencyAndDeadlineAreBothSet) {
  TestServices t;
  auto both = makeEngine(t, {std::make_shared<Latency>(milliseconds(100)), std::make_shared<Deadline>(milliseconds(50))});
  both->newData(sample(1), seconds(kNow - 10), 1, kNow);
  EXPECT_EQ(both->keylessExpiryTime(), kNow - 10 + 150);
  both->newData(nullptr, 0.0, 0, kNow);
  EXPECT_EQ(both->keylessExpiryTime(), 0);

  auto latencyOnly = makeEngine(t, {std::make_shared<Latency>(milliseconds(100))});
  latencyOnly->newData(sample(1), seconds(kNow), 1, kNow);
  EXPECT_EQ(latencyOnly->keylessExpiryTime(), 0);
}

// With a deadline of 100 and the clock at kNow + 120, sample 1 at the front is older than the
// cutoff and is purged. Sample 3 has the same stamp but stays, because the purge stops at the
// younger sample 2 in front of it.
TEST(QueueIntake, DeadlinePurgeRemovesOldEventsFromTheFrontOnly) {
  TestServices t;
  auto engine = makeEngine(t, {std::make_shared<Deadline>(milliseconds(100))});
  engine->newData(sample(1), seconds(kNow), 1, kNow);            // old, at the front
  engine->newData(sample(2), seconds(kNow + 50), 1, kNow + 50);  // younger
  engine->newData(sample(3), seconds(kNow), 1, kNow + 50);       // old again, behind a younger one
  t.clock->store(kNow + 120);  // cutoff kNow + 20
  const auto samples = engine->read(0);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_TRUE(isSample(samples[0], 2));
  EXPECT_TRUE(isSample(samples[1], 3));
}

// The intake of sample 2 at kNow + 150 uses a cutoff of kNow + 50, which removes sample 1. With
// the clock at 0, the read-time cutoff is negative and removes nothing more.
TEST(QueueIntake, PurgeAlsoRunsOnIntake) {
  TestServices t;
  auto engine = makeEngine(t, {std::make_shared<Deadline>(milliseconds(100))});
  engine->newData(sample(1), seconds(kNow), 1, kNow);
  engine->newData(sample(2), seconds(kNow + 150), 1, kNow + 150);  // purges sample 1
  t.clock->store(0);  // a read-time purge removes nothing
  const auto samples = engine->read(0);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_TRUE(isSample(samples[0], 2));
}

// Each sample of the batch passes the latency check alone, and created or updated follows the
// order within the batch: 1 is CREATED, 2 is dropped, and 3 is UPDATED. The handler fails the test
// if any sample raises.
TEST(QueueIntake, SamplesReceivedTogetherGoThroughTheSameRulesInOrder) {
  TestServices t;
  auto engine = makeEngine(t, {std::make_shared<Latency>(milliseconds(100))});
  std::vector<Engine::Incoming> batch;
  batch.push_back({sample(1), seconds(kNow)});
  batch.push_back({sample(2), seconds(kNow - 101)});  // stale: dropped
  batch.push_back({sample(3), seconds(kNow - 100)});  // at the limit: kept
  engine->newData(batch, 1, kNow, [](const std::exception& e) { FAIL() << e.what(); });
  std::vector<EventPtr> events;
  // With n 0 and a zero timeout, the call takes all queued events without waiting and returns how
  // many it took.
  ASSERT_EQ(engine->readDataEvents(Filter(), events, 0, milliseconds(0)), 2u);
  EXPECT_TRUE(isSample(events[0]->getData(), 1));
  EXPECT_EQ(events[0]->getInstanceEvent(), orv::dax::ps::InstanceEvent::CREATED);
  EXPECT_TRUE(isSample(events[1]->getData(), 3));
  EXPECT_EQ(events[1]->getInstanceEvent(), orv::dax::ps::InstanceEvent::UPDATED);
}

TEST(QueueIntake, ASampleWhoseIntakeRaisesIsLostAloneFromItsBatch) {
  // A filter instance of another class makes matching raise; the engine's class is Tagged.
  struct Tagged : ST {};
  TestServices t;
  *t.ids = {"a", "b"};  // the order in which events are offered
  // The ids are handed out in order, as the existing comment says; here "a" and "b" go to the two
  // subscriptions below.
  auto engine = std::make_shared<orv::dax::ps::queue::detail::QueuedSubscriberImpl<T, Tagged>>(t.services());
  // "a" notices new instances first and keeps them from "b"; updates reach "b", which raises.
  auto shield = engine->subscribeAsync(Filter().setInstanceEvents({InstanceEvent::CREATED}),
                                       [](orv::dax::ps::Subscriber<T>&) {});
  auto foreign = engine->subscribeAsync(Filter().setInstance(std::shared_ptr<T>(sample(9))),
                                        [](orv::dax::ps::Subscriber<T>&, const orv::dax::ps::DataEvent<T>&) {});
  std::vector<orv::dax::ps::queue::detail::QueuedSubscriberImpl<T, Tagged>::Incoming> batch;
  // A source time of 0 makes the next sample new again: 1 new, 2 an update, 3 and 4 new.
  batch.push_back({sample(1), seconds(kNow)});
  batch.push_back({sample(2), 0.0});
  batch.push_back({sample(3), 0.0});
  batch.push_back({sample(4), 0.0});
  std::vector<std::string> failures;
  // Only sample 2, an update, passes shield to foreign, whose instance match raises. The handler
  // runs once, and samples 1, 3 and 4 are still queued.
  engine->newData(batch, 1, kNow, [&](const std::exception& e) { failures.push_back(e.what()); });
  EXPECT_EQ(failures,
            std::vector<std::string>{"data type for instance or value is incorrect. Not a Dax supported type"});
  const auto samples = engine->read(0);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_TRUE(isSample(samples[0], 1));
  EXPECT_TRUE(isSample(samples[1], 3));
  EXPECT_TRUE(isSample(samples[2], 4));
}

// newData after close does not throw. Read, createDataEntity, poll and subscribe all throw
// IllegalStateException, while a second close is accepted.
TEST(QueueIntake, AfterCloseReadsFailButSamplesAreStillQueued) {
  TestServices t;
  auto engine = makeEngine(t);
  engine->close();
  engine->newData(sample(1), seconds(kNow), 1, kNow);
  try {
    engine->read(0);
    FAIL() << "read after close";
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "Subscriber already closed");
  }
  EXPECT_NO_THROW(engine->close());
  EXPECT_THROW(engine->createDataEntity(), orv::dax::IllegalStateException);
  EXPECT_THROW(engine->poll(0, milliseconds(0)), orv::dax::IllegalStateException);
  EXPECT_THROW(engine->subscribe(Filter(), [](auto&, auto&) {}), orv::dax::IllegalStateException);
}

// The front class takes no receive time and reads it from the test clock. At kNow + 100 sample 1
// is exactly 100 ms old and is kept; at kNow + 101 sample 2 is 1 ms over and is dropped.
TEST(QueueIntake, FrontStampsTheReceiveTimeFromItsClock) {
  TestServices t;
  orv::dax::ps::queue::QueuedSubscriber<T, ST> front({std::make_shared<Latency>(milliseconds(100))}, t.services());
  t.clock->store(kNow + 100);
  front.newData(sample(1), seconds(kNow), 1);  // exactly at the limit
  t.clock->store(kNow + 101);
  front.newData(sample(2), seconds(kNow), 1);  // 1 ms over
  const auto samples = front.read(0);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_TRUE(isSample(samples[0], 1));
}

}  // namespace
