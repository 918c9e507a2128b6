// The instance paths of the queue, which no interface topic type uses (none has key fields):
// exercised with a small keyed type.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "dax/ps/DataEntity.h"
#include "dax/ps/queue/QueuedSubscriber.h"

namespace {

using orv::dax::ps::InstanceEvent;
using orv::dax::ps::InstanceState;
using std::chrono::milliseconds;

// operator= copies the key and the value through the virtual accessors, so it works between any
// two implementations.
class Keyed : public orv::dax::ps::DataEntity<Keyed> {
 public:
  virtual int getKey() const = 0;
  virtual void setKey(int key) = 0;
  virtual int getValue() const = 0;
  virtual void setValue(int value) = 0;
  Keyed& operator=(const Keyed& other) {
    setKey(other.getKey());
    setValue(other.getValue());
    return *this;
  }
};

// keyEquals compares only keys, so samples with the same key belong to one instance. cloneKey
// keeps the key and sets the value to 0.
class KeyedImpl : public Keyed {
 public:
  KeyedImpl(int key = 0, int value = 0) : m_key(key), m_value(value) {}
  std::unique_ptr<Keyed> clone() const override { return std::make_unique<KeyedImpl>(m_key, m_value); }
  bool keyEquals(const Keyed& other) const override { return m_key == other.getKey(); }
  std::unique_ptr<Keyed> cloneKey() const override { return std::make_unique<KeyedImpl>(m_key, 0); }
  bool hasKey() const override { return true; }
  int getKey() const override { return m_key; }
  void setKey(int key) override { m_key = key; }
  int getValue() const override { return m_value; }
  void setValue(int value) override { m_value = value; }

 private:
  int m_key;
  int m_value;
};

using Engine = orv::dax::ps::queue::detail::QueuedSubscriberImpl<Keyed, KeyedImpl>;
using EventPtr = std::shared_ptr<orv::dax::ps::DataEvent<Keyed>>;
// deliver stamps kNow / 1000.0 seconds, so the source time equals the receive time and every
// sample is 0 ms old.
constexpr long kNow = 1700000000000;

// Only the clock service is set, and it always returns kNow.
std::shared_ptr<Engine> makeEngine() {
  orv::dax::ps::queue::detail::Services services;
  services.currentTimeMillis = [] { return kNow; };
  return std::make_shared<Engine>(services);
}

// alive 0 marks the instance as gone, carried with this sample.
void deliver(Engine& engine, int key, int value, long alive = 1) {
  engine.newData(std::make_unique<KeyedImpl>(key, value), kNow / 1000.0, alive, kNow);
}

// An empty filter, n 0 and a zero timeout take every queued event without waiting.
std::vector<EventPtr> drain(Engine& engine) {
  std::vector<EventPtr> out;
  engine.readDataEvents({}, out, 0, milliseconds(0));
  return out;
}

// Four deliveries give CREATED, CREATED, UPDATED, and REMOVED for key 2. The loss then adds two
// more REMOVED events, six in all. The event at index 4 comes from the loss, so it has no valid
// data but still carries a key.
TEST(QueueKeyed, EventsPerInstanceAndLossPerInstance) {
  auto engine = makeEngine();
  deliver(*engine, 1, 10);
  deliver(*engine, 2, 20);
  deliver(*engine, 1, 11);
  deliver(*engine, 2, 21, 0);  // instance 2 gone with a sample
  engine->newData(nullptr, 0.0, 0, kNow);  // loss: one event per instance
  const auto events = drain(*engine);
  ASSERT_EQ(events.size(), 6u);
  const InstanceEvent expected[] = {InstanceEvent::CREATED, InstanceEvent::CREATED, InstanceEvent::UPDATED,
                                    InstanceEvent::REMOVED, InstanceEvent::REMOVED, InstanceEvent::REMOVED};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(events[i]->getInstanceEvent(), expected[i]) << i;
  // Read from the queue, each event keeps the state its instance had then: all gone by now.
  for (const auto& e : events) EXPECT_EQ(e->getInstanceState(), InstanceState::NOT_ALIVE);
  EXPECT_FALSE(events[4]->hasValidData());
  ASSERT_NE(events[4]->getData(), nullptr);  // the key travels with the loss event
  EXPECT_EQ(events[4]->getSourceTimestamp(), 0.0);
  // After the loss, key 1 starts again at CREATED.
  deliver(*engine, 1, 12);
  EXPECT_EQ(drain(*engine)[0]->getInstanceEvent(), InstanceEvent::CREATED);
}

// The event read while the instance was alive keeps ALIVE, even after a later sample marks the
// instance gone.
TEST(QueueKeyed, ReadStateIsFrozenWhenTheEventLeavesTheQueue) {
  auto engine = makeEngine();
  deliver(*engine, 1, 10);
  const auto first = drain(*engine);
  deliver(*engine, 1, 11, 0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->getInstanceState(), InstanceState::ALIVE);
}

// Both reads of key 1 take the oldest sample first, 10 and then 11. A third read finds nothing.
// Key 1 is then forgotten, so the value 12 counts as CREATED, while key 2 stays queued ahead of
// it.
TEST(QueueKeyed, ReadInstanceTakesTheOldestOfThatInstanceAndForgetsAnEmptyInstance) {
  auto engine = makeEngine();
  deliver(*engine, 1, 10);
  deliver(*engine, 2, 20);
  deliver(*engine, 1, 11);
  auto a = engine->readInstance(KeyedImpl(1));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getValue(), 10);
  KeyedImpl out;
  EXPECT_TRUE(engine->readInstance(KeyedImpl(1), out));
  EXPECT_EQ(out.getValue(), 11);
  EXPECT_EQ(engine->readInstance(KeyedImpl(1)), nullptr);
  deliver(*engine, 1, 12);  // the instance was forgotten: created again
  const auto events = drain(*engine);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]->getData()->getKey(), 2);
  EXPECT_EQ(events[1]->getInstanceEvent(), InstanceEvent::CREATED);
}

// Plain is a Keyed but not a KeyedImpl. The sample is removed before out is checked, so it is lost
// and the queue is empty afterwards.
TEST(QueueKeyed, ReadInstanceIntoAnotherClassRaisesAfterTakingTheSample) {
  struct Plain : Keyed {
    std::unique_ptr<Keyed> clone() const override { return nullptr; }
    bool keyEquals(const Keyed&) const override { return false; }
    std::unique_ptr<Keyed> cloneKey() const override { return nullptr; }
    bool hasKey() const override { return true; }
    int getKey() const override { return 0; }
    void setKey(int) override {}
    int getValue() const override { return 0; }
    void setValue(int) override {}
  };
  auto engine = makeEngine();
  deliver(*engine, 1, 10);
  Plain out;
  try {
    engine->readInstance(KeyedImpl(1), out);
    FAIL() << "foreign out accepted";
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "data type for instance or value is incorrect. Not a DDS supported type");
  }
  EXPECT_TRUE(engine->read(0).empty());
}

// The instance filter picks only key 2. A second subscription with the same filter raises
// runtime_error, while a filter for key 1 is accepted.
TEST(QueueKeyed, FilterWithAnInstanceSelectsItsEvents) {
  auto engine = makeEngine();
  deliver(*engine, 1, 10);
  deliver(*engine, 2, 20);
  orv::dax::ps::DataEventFilter<Keyed> filter;
  filter.setInstance(std::make_shared<KeyedImpl>(2));
  std::vector<EventPtr> out;
  EXPECT_EQ(engine->readDataEvents(filter, out, 0, milliseconds(0)), 1u);
  EXPECT_EQ(out[0]->getData()->getValue(), 20);
  auto sub = engine->subscribe(filter, [](auto&, auto&) {});
  orv::dax::ps::DataEventFilter<Keyed> other;
  other.setInstance(std::make_shared<KeyedImpl>(1));
  EXPECT_NO_THROW(engine->subscribe(other, [](auto&, auto&) {}));
  EXPECT_THROW(engine->subscribe(filter, [](auto&, auto&) {}), std::runtime_error);
}

}  // namespace
