/*
 * Checks the shared base of ZPB publish-subscribe entities: the text of its state check, the
 * recording and waiting of middleware events, the refusal of non-pubsub URIs and of samples of a
 * foreign class, and a subscriber that ignores readiness before it has a socket. Entity re-exports
 * protected members, so a test can set the state and the wait bound directly and call recordEvent
 * itself. Events latch: once recorded, every later wait for that event succeeds at once, and a
 * single record wakes every current waiter. Each test builds its own entity on the fixture's
 * ZpbDax and zpb.ps URI.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/zpb/PsMeasurementsImpl.h"
#include "brixlcsif/zpb/brixlcsifTypeHashes.h"
#include "dax/ZpbDax.h"
#include "dax/ps/ZpbBasePubSub.h"
#include "dax/ps/ZpbSubscriber.h"

namespace {

using namespace std::chrono_literals;
using orv::dax::Uri;
using orv::dax::ZpbDax;
using Ps = brixlcsif::PsMeasurements;
using PsImpl = brixlcsif::zpb::PsMeasurementsImpl;

// Opens the protected parts of the entity base to the tests.
class Entity : public orv::dax::ps::internal::ZpbBasePubSub<Ps, PsImpl> {
 public:
  using ZpbBasePubSub::ZpbBasePubSub;
  using ZpbBasePubSub::m_eventWaitMs;
  using ZpbBasePubSub::m_state;
  using ZpbBasePubSub::recordEvent;
};

class ZpbEntityBaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Library log output goes to a null appender, so the tests print nothing from it.
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
  }
  std::shared_ptr<ZpbDax> m_dax = std::make_shared<ZpbDax>();
  // The zpb.ps profile is the only one the entity's constructor accepts.
  Uri m_uri{"zpb.ps://127.0.0.1:5999/PsMeasurements"};
};

// Returns the text of the IllegalStateException that checkState raises, or an empty string when
// the check passes; any other exception propagates to the test.
std::string stateError(const Entity& entity) {
  try {
    entity.checkState();
  } catch (const orv::dax::IllegalStateException& e) {
    return e.what();
  }
  return "";
}

TEST_F(ZpbEntityBaseTest, StateCheckNamesTheState) {
  Entity entity(m_uri, {}, {}, m_dax);
  // A freshly built entity is neither initialized nor closed.
  EXPECT_EQ(stateError(entity), "Entity is not INITIALIZED");
  entity.m_state = orv::dax::ps::internal::INITIALIZED;
  EXPECT_EQ(stateError(entity), "");
  entity.m_state = orv::dax::ps::internal::CLOSED;
  EXPECT_EQ(stateError(entity), "Entity closed");
}

TEST_F(ZpbEntityBaseTest, ARecordedEventIsSeenAtOnceAndAMissingOneTimesOut) {
  Entity entity(m_uri, {}, {}, m_dax);
  // The wait bound is kept short, so the wait for a missing event below finishes quickly, and the
  // elapsed time can be checked against it.
  entity.m_eventWaitMs = 100;
  entity.recordEvent(orv::dax::REGISTERED);
  EXPECT_TRUE(entity.waitForEvent(orv::dax::REGISTERED));
  EXPECT_TRUE(entity.waitForEvent(orv::dax::REGISTERED));  // never reset
  const auto start = std::chrono::steady_clock::now();
  // UNREGISTERED was never recorded, so the wait runs the full 100 ms and returns false.
  EXPECT_FALSE(entity.waitForEvent(orv::dax::UNREGISTERED));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST_F(ZpbEntityBaseTest, OneEventWakesEveryWaiter) {
  Entity entity(m_uri, {}, {}, m_dax);
  // 10 s is far above the 2 s the futures are given below, so a ready future shows that the record
  // woke the waiter, not the timeout.
  entity.m_eventWaitMs = 10000;
  auto a = std::async(std::launch::async, [&] { return entity.waitForEvent(orv::dax::UNREGISTERED); });
  auto b = std::async(std::launch::async, [&] { return entity.waitForEvent(orv::dax::UNREGISTERED); });
  // Gives both threads time to block in waitForEvent before the event is recorded.
  std::this_thread::sleep_for(50ms);
  entity.recordEvent(orv::dax::UNREGISTERED);
  ASSERT_EQ(a.wait_for(2s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
}

TEST_F(ZpbEntityBaseTest, OnlyPublishSubscribeUrisAreAccepted) {
  try {
    // zpb.rr is the request-reply profile; the constructor refuses it with a DaxException naming
    // the URI.
    Entity entity(Uri("zpb.rr://127.0.0.1:5999/PsCmds"), {}, {}, m_dax);
    FAIL() << "accepted";
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "Uri zpb.rr://127.0.0.1:5999/PsCmds is not Zpb PubSub profile");
  }
}

TEST_F(ZpbEntityBaseTest, SamplesOfAnotherClassAreRefused) {
  brixlcsif::zpb::PsMeasurementsImpl impl;
  auto logger = log4cplus::Logger::getInstance("test");
  // A sample that already is a PsImpl is returned as the same object, without a copy.
  EXPECT_EQ((&orv::dax::ps::obtainImpl<Ps, PsImpl>(impl, logger)), &impl);
  // Another implementation of PsMeasurements, so obtainImpl cannot use it and raises
  // IllegalStateException.
  brixlcsif::memory::PsMeasurementsMemory foreign;
  try {
    orv::dax::ps::obtainImpl<Ps, PsImpl>(foreign, logger);
    FAIL() << "accepted";
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "data type for instance or value is incorrect. Not a Zpb supported type");
  }
  // The entity created behind the Ps pointer is a PsImpl.
  auto shared = orv::dax::ps::createDataEntityInternal<Ps, PsImpl>();
  EXPECT_NE(dynamic_cast<PsImpl*>(shared.get()), nullptr);
}

TEST_F(ZpbEntityBaseTest, ReadableBeforeInitIsIgnored) {
  // Never initialized and never given a socket.
  auto subscriber = std::make_shared<orv::dax::ps::ZpbSubscriber<Ps, PsImpl>>(m_uri, std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>{},
                                                                            orv::dax::Dax::Properties{}, m_dax);
  std::shared_ptr<zmq::socket_t> none;
  // No socket has come yet: reading would fail, so nothing may be read.
  EXPECT_TRUE(subscriber->events(none, orv::dax::POLLER_READABLE));
  EXPECT_TRUE(subscriber->read(0).empty());
}

}  // namespace
