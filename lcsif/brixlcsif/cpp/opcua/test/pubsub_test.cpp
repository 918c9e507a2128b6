// Publishers, subscribers and most-recent-value subscribers, created through the core, against
// the controller simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <LogCapture.h>
#include <log4cplus/logger.h>

#include "SimulatorUris.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "dax/DaxException.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/util/DaxUtil.h"
#include "brix/testing/Raised.h"
#include "brix/testing/Wait.h"

namespace {

using brix::testing::eventually;
using brix::testing::raised;

using namespace std::chrono_literals;
using brix::test::LcsSimulator;
using brix::test::opcua::opcRegistered;
using brix::test::opcua::topicUri;
using brixlcsif::SaMeasurements_fast;
using brixlcsif::SaMeasurements_medium;
using orv::dax::ps::DataEvent;
using orv::dax::ps::DataEventFilter;
namespace json = boost::json;

// Runs publishers, subscribers and most-recent-value subscribers of the registered opc middleware
// against one simulator shared by the whole suite. The tests use the simulator's hooks to record
// writes, fail or delay services, set node values and restart. Each test sets nodes and waits for
// matching events within bounded waits, or publishes and then inspects the writes the simulator
// recorded. kControlState and kPowerState are simulator node ids of the medium topic.
constexpr const char* kControlState = "IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate";
constexpr const char* kPowerState = "IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.esapowerstate";

// One simulator serves all tests, so values a test sets stay on its nodes for later tests; helpers
// therefore wait for a specific value rather than for the next event.
class OpcUaPubSub : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim = std::make_unique<LcsSimulator>(); }
  static void TearDownTestSuite() { sim.reset(); }

  // Builds the topic's publish/subscribe URI from the simulator's address and namespace.
  static orv::dax::Uri uri(const std::string& topic) { return orv::dax::Uri(topicUri(*sim, topic)); }
  // A node id as the binding writes it in messages, in the form ns=<index>;s=<id>.
  static std::string nodeText(const std::string& id) {
    return "ns=" + std::to_string(sim->namespaceIndex()) + ";s=" + id;
  }

  template <class T>
  static std::unique_ptr<orv::dax::ps::Subscriber<T>> subscriber(const std::string& topic,
                                                                 orv::dax::Dax::Properties properties = {}) {
    return opcRegistered().getSubscriber<T>(uri(topic), {}, properties);
  }

  // The next event within a bounded wait, or null.
  template <class T>
  static std::shared_ptr<DataEvent<T>> nextEvent(orv::dax::ps::Subscriber<T>& s,
                                                 std::chrono::milliseconds wait = 15000ms) {
    std::vector<std::shared_ptr<DataEvent<T>>> events;
    // Asks for at most one event before the deadline.
    s.readDataEvents(DataEventFilter<T>(), events, 1, brix::testing::deadline(wait));
    return events.empty() ? nullptr : events.front();
  }

  // The first event for which `wanted` holds, however many come before it; null when none
  // has come by the deadline.
  template <class T, class P>
  static std::shared_ptr<DataEvent<T>> firstEvent(orv::dax::ps::Subscriber<T>& s, P wanted,
                                                  std::chrono::milliseconds limit = 30000ms) {
    using Clock = std::chrono::steady_clock;
    // Reads one event at a time with the time that remains, dropping events that do not match; a
    // read that returns nothing just loops until the end.
    const auto end = Clock::now() + brix::testing::deadline(limit);
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
      std::vector<std::shared_ptr<DataEvent<T>>> events;
      s.readDataEvents(DataEventFilter<T>(), events, 1, std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
      if (!events.empty() && wanted(*events.front())) return events.front();
    }
    return nullptr;
  }

  // The first event that carries a sample whose control state is `value`.
  template <class T>
  static std::shared_ptr<DataEvent<T>> eventWithControlState(orv::dax::ps::Subscriber<T>& s, int value) {
    // Invalid events carry no data and are skipped.
    return firstEvent(s, [value](const DataEvent<T>& e) {
      return e.hasValidData() && e.getData()->getImplementations_fb_main_cell_sttlm_econtrolstate() == value;
    });
  }

  static std::unique_ptr<LcsSimulator> sim;
};
std::unique_ptr<LcsSimulator> OpcUaPubSub::sim;

TEST_F(OpcUaPubSub, APublishedSampleIsOneWriteOfAllNodesWithItsSourceTime) {
  auto publisher = opcRegistered().getPublisher<SaMeasurements_medium>(uri("SaMeasurements_medium"), {});
  auto sample = publisher->createDataEntity();
  sample->setImplementations_fb_main_cell_sttlm_esapowerstate(3);
  sample->setImplementations_fb_main_cell_sttlm_econtrolstate(-4);
  sample->setImplementations_fb_main_cell_sttlm_stdegradedmode_bsa_degradedmodeenable(true);
  // Takes and discards earlier writes, so the next call sees only this publish.
  sim->writes(true);
  publisher->publish(5.9604644775390625e-08, *sample, 5000ms);  // 2^-24 s: 5960 ps
  auto writes = sim->writes(true);
  const auto ids = LcsSimulator::topicNodeIds("SaMeasurements_medium");
  // One write item per node, in the order of topicNodeIds.
  ASSERT_EQ(writes.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(writes[i].at("nodeId").as_string(), ids[i]);
    // 5960 units of 10 ps on the wire; the simulator reports picoseconds.
    EXPECT_EQ(writes[i].at("sourcePicoseconds").to_number<int>(), 59600);
    // 2^-24 s is below one millisecond, so the millisecond part of the time stays at the epoch.
    EXPECT_EQ(writes[i].at("sourceTimestamp").as_string(), "1970-01-01T00:00:00.000Z");
  }
  EXPECT_EQ(sim->getValue(kPowerState).at("value").at("value").to_number<int>(), 3);
  EXPECT_EQ(sim->getValue(kControlState).at("value").at("value").to_number<int>(), -4);

  // The 119 nodes of the fast topic, arrays included, in one Write that publish does not wait for.
  auto fast = opcRegistered().getPublisher<SaMeasurements_fast>(uri("SaMeasurements_fast"), {});
  auto big = fast->createDataEntity();
  orv::dax::shared_vector<double> forces(15);
  forces[14] = 42.5;
  big->setImplementations_fb_main_sa_sttlm_lractuatorforce(orv::dax::freeze(forces));
  // With a 0 ms timeout publish does not wait, so the test polls until all 119 writes have
  // arrived.
  fast->publish(1.5, *big, 0ms);
  ASSERT_TRUE(eventually([] { return sim->writes().size() == 119; }));
  writes = sim->writes(true);
  EXPECT_EQ(writes[5].at("value").at("value").as_array().back().to_number<double>(), 42.5);
  // 1.5 s after the epoch, as published.
  EXPECT_EQ(writes[0].at("sourceTimestamp").as_string(), "1970-01-01T00:00:01.500Z");
}

TEST_F(OpcUaPubSub, PublishFailuresAndClosedStates) {
  const auto topic = uri("SaMeasurements_medium");
  auto publisher = opcRegistered().getPublisher<SaMeasurements_medium>(topic, {});
  auto sample = publisher->createDataEntity();
  // The publisher names itself in messages by every node id of the topic.
  std::string id = "OpcUaPublisher for nodes";
  for (const auto& node : LcsSimulator::topicNodeIds("SaMeasurements_medium")) id += " " + nodeText(node);

  // A single node's failure, a failure of the whole Write service and a Write delayed well past a
  // 200 ms timeout give three distinct errors.
  sim->failNextWrite(kControlState, "BadNotWritable");
  EXPECT_EQ(raised<std::runtime_error>([&] { publisher->publish(*sample, 5000ms); }),
            id + ": failed to write to node " + nodeText(kControlState) + ": BadNotWritable Uri:" + topic.string());
  sim->faultService("Write", "BadTooManyOperations");
  EXPECT_EQ(raised<std::runtime_error>([&] { publisher->publish(*sample, 5000ms); }),
            id + ": write returned BadTooManyOperations Uri:" + topic.string());
  sim->delayService("Write", 2000ms);
  EXPECT_EQ(raised<orv::dax::TimeoutException>([&] { publisher->publish(*sample, 200ms); }),
            "timeout when publishing");

  // A sample of another implementation is refused by both publish and createInstancePublisher.
  brixlcsif::memory::SaMeasurements_mediumMemory foreign;
  const std::string notOurs = "data type for instance or value is incorrect. Not a OpcUa supported type";
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->publish(foreign, 1000ms); }), notOurs);
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->createInstancePublisher(foreign); }), notOurs);

  auto instance = publisher->createInstancePublisher(*sample);
  EXPECT_NE(instance->createDataEntity(), nullptr);
  // Closing a publisher twice does not throw; subscribers below throw on a second close.
  publisher->close();
  publisher->close();
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->publish(*sample, 1000ms); }),
            "Entity closed. Uri:" + topic.string());
  // The instance publisher stops working once its parent is closed.
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { instance->publish(*sample, 1000ms); }),
            "InstanceOpcUaPublisher closed");
}

TEST_F(OpcUaPubSub, FactoriesRefuseBadUrisAndProperties) {
  const std::string rr = "opc.rr://127.0.0.1:" + std::to_string(sim->port()) + "/#ns=4;s=x";
  EXPECT_EQ(raised<std::invalid_argument>(
                [&] { opcRegistered().getPublisher<SaMeasurements_medium>(orv::dax::Uri(rr), {}); }),
            "URI is not publish/subscribe URI uri:" + rr);
  std::string fast = topicUri(*sim, "SaMeasurements_fast");
  // Dropping the last node of the fast URI leaves 118 nodes for 119 fields.
  fast = fast.substr(0, fast.rfind(','));
  EXPECT_EQ(raised<std::invalid_argument>(
                [&] { opcRegistered().getSubscriber<SaMeasurements_fast>(orv::dax::Uri(fast), {}); }),
            "number of OPC-UA nodes in the URI (118) does not match the number of fields in the data type (119)"
            " Uri:" + fast);
  EXPECT_EQ(raised<std::runtime_error>(
                [&] { subscriber<SaMeasurements_medium>("SaMeasurements_medium", {{"opc.ps.usePollSubscriber", "true"}}); }),
            "invalid value for DAX property \"opc.ps.usePollSubscriber\": true");
  // With both properties bad the error names pollingPeriodMs, so that one is checked first.
  EXPECT_EQ(raised<std::runtime_error>([&] {
              opcRegistered().getMrvSubscriber<SaMeasurements_medium>(
                  uri("SaMeasurements_medium"), {}, {{"opc.ps.pollingPeriodMs", "1s"}, {"opc.ps.usePollSubscriber", "x"}});
            }),
            "invalid value for DAX property \"opc.ps.pollingPeriodMs\": 1s");
}

TEST_F(OpcUaPubSub, AMonitoredItemTheServerRefusesFailsTheFactory) {
  // A connected client: the factory then waits for the server's answer on every item.
  auto publisher = opcRegistered().getPublisher<SaMeasurements_medium>(uri("SaMeasurements_medium"), {});
  // The publish makes the client connect before the subscriber is created.
  publisher->publish(*publisher->createDataEntity(), 5000ms);
  std::string bad = topicUri(*sim, "SaMeasurements_medium");
  // Replaces the topic's last node with one the server does not know.
  bad = bad.substr(0, bad.rfind(',')) + ",ns=" + std::to_string(sim->namespaceIndex()) + ";s=NoSuchVariable";
  const std::string text = raised<std::runtime_error>(
      [&] { opcRegistered().getSubscriber<SaMeasurements_medium>(orv::dax::Uri(bad), {}); });
  EXPECT_NE(text.find("BadNodeIdUnknown: monitored item on ns=4;s=NoSuchVariable refused by the server"),
            std::string::npos)
      << text;
}

TEST_F(OpcUaPubSub, AReadThatTimesOutIsOneInvalidDataEvent) {
  // A Read may take all of its period: one long enough for a slow machine under a sanitizer,
  // and Reads held back well past it.
  auto s = subscriber<SaMeasurements_medium>("SaMeasurements_medium",
                                             {{"opc.ps.usePollSubscriber", "1"}, {"opc.ps.pollingPeriodMs", "1000"}});
  // The first event shows polling has started before Reads are delayed.
  ASSERT_NE(nextEvent(*s), nullptr);
  // The next two Reads are delayed 3000 ms, well past the 1000 ms period.
  sim->delayService("Read", 3000ms, 2);
  auto lost = firstEvent(*s, [](const DataEvent<SaMeasurements_medium>& e) { return !e.hasValidData(); });
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->getInstanceState(), orv::dax::ps::InstanceState::NOT_ALIVE);
  sim->setValue(kControlState, 21);
  EXPECT_NE(eventWithControlState(*s, 21), nullptr) << "samples again once Reads are answered";
}

// Several nodes changed with one source time arrive as one sample carrying all the changes, and no
// second event follows.
TEST_F(OpcUaPubSub, AChangeBurstOfTheFastTopicIsOneSample) {
  auto s = subscriber<SaMeasurements_fast>("SaMeasurements_fast");
  auto first = nextEvent(*s);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->hasValidData());

  for (int burst = 1; burst <= 2; ++burst) {
    SCOPED_TRACE(burst);
    json::array items;
    // Ahead of every value the simulator holds, so the newest source time advances.
    const double sourceMs = static_cast<double>(orv::dax::util::currentTimeMillis() / 1000 * 1000 + 60000 * burst);
    items.push_back({{"nodeId", "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lractuatorforce"},
                     {"value", json::array{burst, 2, 3}}, {"sourceTimeMs", sourceMs}});
    items.push_back({{"nodeId", "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.nActuatorState_14_bMoving"},
                     {"value", burst == 1}, {"sourceTimeMs", sourceMs}});
    items.push_back({{"nodeId", "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.nActuatorHealth_3_nallbits"},
                     {"value", 100 + burst}, {"sourceTimeMs", sourceMs}});
    sim->setValues(items);
    auto e = nextEvent(*s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->hasValidData());
    const auto& sample = *e->getData();
    // The event's source time is in seconds: the milliseconds divided by 1000.
    EXPECT_EQ(e->getSourceTimestamp(), sourceMs / 1000.0);
    ASSERT_EQ(sample.getImplementations_fb_main_sa_sttlm_lractuatorforce().size(), 3u);
    EXPECT_EQ(sample.getImplementations_fb_main_sa_sttlm_lractuatorforce()[0], burst);
    EXPECT_EQ(sample.getImplementations_fb_main_sa_sttlm_nActuatorState_14_bMoving(), burst == 1);
    EXPECT_EQ(sample.getImplementations_fb_main_sa_sttlm_nActuatorHealth_3_nallbits(), 100u + burst);
    EXPECT_EQ(nextEvent(*s, 500ms), nullptr) << "one sample per burst";
  }
  s->close();
  // A second close of a subscriber throws.
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { s->close(); }),
            "Entity closed. Uri:" + uri("SaMeasurements_fast").string());
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { s->read(1); }), "Subscriber already closed");
}

TEST_F(OpcUaPubSub, PollingSubscribersAndMostRecentValues) {
  // A period below 1 ms polls every 1000 ms instead of never.
  auto slow = subscriber<SaMeasurements_medium>("SaMeasurements_medium",
                                                {{"opc.ps.usePollSubscriber", "1"}, {"opc.ps.pollingPeriodMs", "0"}});
  // Each Read may take its whole period: long enough for a slow machine under a sanitizer.
  auto polling = subscriber<SaMeasurements_medium>("SaMeasurements_medium",
                                                   {{"opc.ps.usePollSubscriber", "1"}, {"opc.ps.pollingPeriodMs", "400"}});
  // The most-recent-value subscriber uses its default properties.
  auto mrv = opcRegistered().getMrvSubscriber<SaMeasurements_medium>(uri("SaMeasurements_medium"), {});
  ASSERT_NE(nextEvent(*polling), nullptr);
  ASSERT_NE(nextEvent(*slow), nullptr);
  sim->setValue(kControlState, 7);
  EXPECT_NE(eventWithControlState(*polling, 7), nullptr);
  EXPECT_NE(eventWithControlState(*slow, 7), nullptr);
  // Polls readMostRecent with no wait until its one stored sample shows the new value.
  EXPECT_TRUE(eventually([&] {
    auto recent = mrv->readMostRecent(0ms);
    return recent.size() == 1 && recent[0]->getImplementations_fb_main_cell_sttlm_econtrolstate() == 7;
  }));

  // The message names ZpbMrvSubscriber, as the shown code expects.
  mrv->close();
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { mrv->readMostRecent(0ms); }),
            "ZpbMrvSubscriber already closed");
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { mrv->close(); }),
            "Entity closed. Uri:" + uri("SaMeasurements_medium").string());
}

TEST_F(OpcUaPubSub, AServerRestartIsAnInvalidDataEventThenSamplesAgain) {
  auto s = subscriber<SaMeasurements_medium>("SaMeasurements_medium");
  auto mrv = opcRegistered().getMrvSubscriber<SaMeasurements_medium>(uri("SaMeasurements_medium"), {});
  ASSERT_NE(nextEvent(*s), nullptr);
  // After a restart the invalid event carries source time 0. The test waits for monitored items to
  // be back on the simulator before setting a value.
  sim->restart();
  auto lost = firstEvent(*s, [](const DataEvent<SaMeasurements_medium>& e) { return !e.hasValidData(); });
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->getInstanceState(), orv::dax::ps::InstanceState::NOT_ALIVE);
  EXPECT_EQ(lost->getSourceTimestamp(), 0.0);
  ASSERT_TRUE(eventually([&] { return sim->stats().at("monitoredItems").to_number<int>() >= 10; }));
  sim->setValue(kControlState, 11);
  EXPECT_NE(eventWithControlState(*s, 11), nullptr);
  EXPECT_TRUE(eventually([&] {
    auto recent = mrv->readMostRecent(0ms);
    return recent.size() == 1 && recent[0]->getImplementations_fb_main_cell_sttlm_econtrolstate() == 11;
  }));
}

// Each bad time is refused both with and without waiting, and none of these calls reaches the
// server.
TEST_F(OpcUaPubSub, AnUnusableSourceTimeIsRefusedAndNothingWritten) {
  auto publisher = opcRegistered().getPublisher<SaMeasurements_medium>(uri("SaMeasurements_medium"), {});
  auto sample = publisher->createDataEntity();
  struct Case {
    double time;
    const char* text;
  };
  const Case cases[] = {
      {std::nan(""), "Invalid source timestamp nan"},
      {std::numeric_limits<double>::infinity(), "Invalid source timestamp inf"},
      {-std::numeric_limits<double>::infinity(), "Invalid source timestamp -inf"},
      {1e12, "Invalid source timestamp 1000000000000"},  // beyond 64-bit ticks
      {9.2e11, "Invalid source timestamp 920000000000"},  // fits, but not once moved to 1601
      {-1e12, "Invalid source timestamp -1000000000000"},
  };
  sim->writes(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(raised<orv::dax::DaxException>([&] { publisher->publish(c.time, *sample, 1000ms); }), c.text);
    EXPECT_EQ(raised<orv::dax::DaxException>([&] { publisher->publish(c.time, *sample, 0ms); }), c.text);
  }
  // 1e9 s after the epoch is 2001-09-09T01:46:40Z.
  publisher->publish(1e9, *sample, 5000ms);  // an ordinary time still goes
  const auto writes = sim->writes(true);
  // Five writes: one for each node of the medium topic, from the last publish alone.
  ASSERT_EQ(writes.size(), 5u) << "only the last publish reached the server";
  EXPECT_EQ(writes[0].at("sourceTimestamp").as_string(), "2001-09-09T01:46:40.000Z");
}

TEST_F(OpcUaPubSub, AMostRecentValuePollerLogsNothingForAReadThatTimesOut) {
  // Captures what the logger OpcUaMrvDataPoller writes during the test.
  zpbtest::LogCapture mrvLog("OpcUaMrvDataPoller");
  auto mrv = opcRegistered().getMrvSubscriber<SaMeasurements_medium>(
      uri("SaMeasurements_medium"), {}, {{"opc.ps.usePollSubscriber", "1"}, {"opc.ps.pollingPeriodMs", "200"}});
  ASSERT_TRUE(eventually([&] { return mrv->readMostRecent(0ms).size() == 1; }));
  sim->delayService("Read", 1000ms, 2);
  // 1500 ms covers two Reads delayed 1000 ms each at the 200 ms period.
  std::this_thread::sleep_for(1500ms);  // two Reads time out
  // gtest evaluates the streamed message only on failure, when entries is not empty.
  EXPECT_EQ(mrvLog.entries().size(), 0u) << mrvLog.entries().front().text;
  EXPECT_EQ(mrv->readMostRecent(0ms).size(), 1u) << "the stored sample stays";
}

TEST_F(OpcUaPubSub, MonitoringSubscribersHaveTheirMonitorsLoggers) {
  auto s = subscriber<SaMeasurements_medium>("SaMeasurements_medium");
  auto mrv = opcRegistered().getMrvSubscriber<SaMeasurements_medium>(uri("SaMeasurements_medium"), {});
  // Both monitor loggers exist once a subscriber and a most-recent-value subscriber have been
  // created.
  EXPECT_TRUE(log4cplus::Logger::exists("daxOpcuaDataMonitor"));
  EXPECT_TRUE(log4cplus::Logger::exists("daxOpcuaMrvDataMonitor"));
}

TEST_F(OpcUaPubSub, TheMiddlewareGoesWhileItsIoThreadHoldsItsLastReference) {
  // The first Read of the poller holds the middleware's I/O thread while the user closes the
  // subscriber and unregisters the middleware: the I/O thread then lets the poller, and with
  // it the middleware, go.
  sim->delayService("Read", 800ms, 1);
  auto s = subscriber<SaMeasurements_fast>("SaMeasurements_fast",
                                           {{"opc.ps.usePollSubscriber", "1"}, {"opc.ps.pollingPeriodMs", "3000"}});
  // 200 ms lets the first Read start, so the 800 ms delay is holding the I/O thread.
  std::this_thread::sleep_for(200ms);
  s->close();
  s.reset();
  orv::dax::QapFactory::getInstance().unregisterDax("opc");
  // 2000 ms outlasts the delayed Read, so the I/O thread has released its last reference.
  std::this_thread::sleep_for(2000ms);
  // A new middleware serves again.
  auto again = subscriber<SaMeasurements_medium>("SaMeasurements_medium");
  // An event from the new subscriber shows the middleware works again after being unregistered.
  EXPECT_NE(nextEvent(*again), nullptr);
}

}  // namespace
