/*
 * Checks that ForwardingPublisher and ForwardingMrvSubscriber pass each call straight on to a
 * shared target. RecordingPublisher and RecordingMrvSubscriber log every call with its arguments
 * as a string, and the tests compare those logs with expected entries. One table of publisher
 * calls drives both the success test and the raising test, so each Publisher method needs exactly
 * one row there. The lifetime tests watch the target through a weak_ptr to see which object keeps
 * it alive.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dax/DaxException.h"
#include "dax/ps/ForwardingMrvSubscriber.h"
#include "dax/ps/ForwardingPublisher.h"

namespace {

using namespace orv::dax;
using namespace orv::dax::ps;
using namespace std::chrono_literals;

// Carries one int so that arguments and created entities can be told apart in the logs.
struct Sample {
  int value = 0;
};

// Writes down every call with its arguments; raises what it is told to.
class RecordingPublisher : public Publisher<Sample>, public std::enable_shared_from_this<RecordingPublisher> {
 public:
  // Shares the publisher that made it, as the bindings' instance publishers do.
  class Instance : public InstancePublisher<Sample> {
   public:
    // Holding the owner as a shared_ptr is what keeps the target alive once the forwarder is gone,
    // as the lifetime test checks.
    Instance(std::shared_ptr<RecordingPublisher> owner, int key) : m_owner(std::move(owner)), m_key(key) {}
    // The entity carries the key this instance was made from, so a test can tell which instance
    // publisher it got back.
    std::shared_ptr<Sample> createDataEntity() override { return std::make_shared<Sample>(Sample{m_key}); }
    std::shared_ptr<Dax> getDax() const override { return m_owner->getDax(); }
    // Instance publishing records nothing, so only calls on the target itself ever appear in
    // calls.
    void publish(const Sample&, const std::chrono::milliseconds&) override {}
    void publish(double, const Sample&, const std::chrono::milliseconds&) override {}
    void close() override {}

   private:
    std::shared_ptr<RecordingPublisher> m_owner;
    int m_key;
  };

  std::shared_ptr<Sample> createDataEntity() override {
    note("createDataEntity");
    return entity;
  }
  std::shared_ptr<Dax> getDax() const override {
    // getDax is const but must still log, so constness is cast away; the returned Dax is always
    // null.
    const_cast<RecordingPublisher*>(this)->note("getDax");
    return nullptr;
  }
  void publish(const Sample& data, const std::chrono::milliseconds& timeout) override {
    note("publish " + std::to_string(data.value) + " " + std::to_string(timeout.count()));
  }
  void publish(double sourceTimestamp, const Sample& data, const std::chrono::milliseconds& timeout) override {
    note("publish at " + std::to_string(sourceTimestamp) + " " + std::to_string(data.value) + " " +
         std::to_string(timeout.count()));
  }
  void close() override { note("close"); }
  std::unique_ptr<InstancePublisher<Sample>> createInstancePublisher(const Sample& instance) override {
    note("createInstancePublisher " + std::to_string(instance.value));
    // note runs first, so with raise set no Instance is made; shared_from_this requires the target
    // to be owned by a shared_ptr already, which every test ensures with make_shared.
    return std::make_unique<Instance>(shared_from_this(), instance.value);
  }

  // Logging happens before raising, so a refused call still shows in calls; the message is
  // "refused " plus the same text, which the raising test compares.
  void note(const std::string& call) {
    calls.push_back(call);
    if (raise) throw_exception(IllegalStateException("refused " + call));
  }

  std::vector<std::string> calls;
  bool raise = false;
  // A fixed entity lets ReturnsWhatTheTargetMakes compare pointers rather than values, proving the
  // forwarder returns the target's own object.
  const std::shared_ptr<Sample> entity = std::make_shared<Sample>(Sample{5});
};

using Forwarding = ForwardingPublisher<Sample, RecordingPublisher>;

// One row per Publisher method: how to invoke it through the base interface, and the exact log
// entry the target must then hold.
struct Call {
  std::function<void(Publisher<Sample>&)> call;
  const char* recorded;
};

// Built once as a function-local static; the strings follow RecordingPublisher's formats, e.g.
// std::to_string(1.5) gives "1.500000" because it prints six decimals.
const std::vector<Call>& publisherCalls() {
  static const std::vector<Call> calls = {
      {[](Publisher<Sample>& p) { p.createDataEntity(); }, "createDataEntity"},
      {[](Publisher<Sample>& p) { p.getDax(); }, "getDax"},
      {[](Publisher<Sample>& p) { p.publish(Sample{3}, 7ms); }, "publish 3 7"},
      {[](Publisher<Sample>& p) { p.publish(1.5, Sample{4}, 0ms); }, "publish at 1.500000 4 0"},
      {[](Publisher<Sample>& p) { p.close(); }, "close"},
      {[](Publisher<Sample>& p) { p.createInstancePublisher(Sample{9}); }, "createInstancePublisher 9"},
  };
  return calls;
}

// A fresh target per row keeps each log to one entry, so forwarding a call twice, or to the wrong
// method, fails the comparison.
TEST(ForwardingPublisher, EachCallReachesTheTargetOnceWithItsArguments) {
  for (const Call& c : publisherCalls()) {
    auto target = std::make_shared<RecordingPublisher>();
    Forwarding forwarding(target);
    // Calling through Publisher<Sample>& goes through the virtual interface the forwarder
    // overrides.
    c.call(forwarding);
    EXPECT_EQ(target->calls, std::vector<std::string>{c.recorded});
  }
}

// The catch matches only IllegalStateException, so a forwarder that swallowed the error reaches
// ADD_FAILURE, and one that raised another class escapes the catch and fails the test.
TEST(ForwardingPublisher, WhatTheTargetRaisesReachesTheCallerUnchanged) {
  for (const Call& c : publisherCalls()) {
    auto target = std::make_shared<RecordingPublisher>();
    target->raise = true;
    Forwarding forwarding(target);
    try {
      c.call(forwarding);
      ADD_FAILURE() << c.recorded << ": nothing raised";
    } catch (const IllegalStateException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("refused ") + c.recorded);
    }
  }
}

TEST(ForwardingPublisher, ReturnsWhatTheTargetMakes) {
  auto target = std::make_shared<RecordingPublisher>();
  Forwarding forwarding(target);
  EXPECT_EQ(forwarding.createDataEntity(), target->entity);
  auto instance = forwarding.createInstancePublisher(Sample{9});
  // The forwarder must hand back the target's instance publisher itself, not an object of another
  // class around it.
  ASSERT_NE(dynamic_cast<RecordingPublisher::Instance*>(instance.get()), nullptr);
  // Value 9 shows the instance was made from the argument passed through the forwarder.
  EXPECT_EQ(instance->createDataEntity()->value, 9);
}

TEST(ForwardingPublisher, TheTargetLivesWhileTheForwarderOrAnInstancePublisherHoldsIt) {
  auto target = std::make_shared<RecordingPublisher>();
  std::weak_ptr<RecordingPublisher> watch = target;
  // After the move the forwarder holds the only share of the target; watch does not count as an
  // owner.
  auto forwarding = std::make_unique<Forwarding>(std::move(target));
  auto instance = forwarding->createInstancePublisher(Sample{1});
  forwarding.reset();
  // Only the instance publisher, through its shared_from_this share, still owns the target here.
  ASSERT_FALSE(watch.expired());
  // Dropping the forwarder closes nothing.
  EXPECT_EQ(watch.lock()->calls, std::vector<std::string>{"createInstancePublisher 1"});
  instance.reset();
  // Releasing the last owner destroys the target.
  EXPECT_TRUE(watch.expired());
}

class RecordingMrvSubscriber : public MrvSubscriber<Sample> {
 public:
  void close() override { calls.push_back("close"); }
  std::vector<std::shared_ptr<Sample>> readMostRecent(const std::chrono::milliseconds& timeout) override {
    calls.push_back("readMostRecent " + std::to_string(timeout.count()));
    // The call is logged before throwing, so the log still shows "readMostRecent -1".
    if (timeout.count() < 0) throw_exception(DaxException("negative timeout given to Mrv subscriber readMostRecent"));
    return {latest};
  }

  std::vector<std::string> calls;
  const std::shared_ptr<Sample> latest = std::make_shared<Sample>(Sample{2});
};

TEST(ForwardingMrvSubscriber, ForwardsEachCallAndDropsItsShareOnDestruction) {
  auto target = std::make_shared<RecordingMrvSubscriber>();
  std::weak_ptr<RecordingMrvSubscriber> watch = target;
  auto forwarding = std::make_unique<ForwardingMrvSubscriber<Sample, RecordingMrvSubscriber>>(std::move(target));
  // Compared by pointer, so the forwarder must return the target's own sample.
  EXPECT_EQ(forwarding->readMostRecent(3ms), std::vector<std::shared_ptr<Sample>>{watch.lock()->latest});
  EXPECT_THROW(forwarding->readMostRecent(-1ms), DaxException);
  forwarding->close();
  // The log proves arguments and order pass through unchanged and that close reached the target
  // exactly once.
  EXPECT_EQ(watch.lock()->calls, (std::vector<std::string>{"readMostRecent 3", "readMostRecent -1", "close"}));
  forwarding.reset();
  // Destroying the forwarder releases its share, and since the log above held one close,
  // destruction added no second one.
  EXPECT_TRUE(watch.expired());
}

}  // namespace
