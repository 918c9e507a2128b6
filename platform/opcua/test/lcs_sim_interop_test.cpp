// The client against the controller simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <dax/util/OpcUaClient.h>
#include <dax/util/OpcUaUtil.h>
#include <lcs_sim/LcsSimulator.h>
#include "brix/testing/Future.h"
#include "brix/testing/Recorder.h"

using namespace std::chrono_literals;
using brix::test::LcsSimulator;
using orv::dax::util::OpcUaClient;
using orv::dax::util::OpcUaException;
using orv::dax::util::UaCpp;
using Clock = std::chrono::steady_clock;
namespace json = boost::json;

namespace {

using brix::testing::getWithin;
using brix::testing::Recorder;
// Each test gets its own simulator and a client already connected to it.
class LcsSimInterop : public ::testing::Test {
 protected:
  // getWithin waits up to 30 s for the connection, so every test body starts connected.
  void SetUp() override {
    client = std::make_unique<OpcUaClient>(sim.endpoint());
    auto connected = client->asyncConnect();
    getWithin(connected, 30s);
  }
  // The node id points at the string's characters without copying them, so m_ids keeps each string
  // on the heap for the fixture's lifetime; unique_ptr keeps the address stable as the vector
  // grows.
  UA_NodeId node(const std::string& id) {
    m_ids.push_back(std::make_unique<std::string>(id));
    return UA_NODEID_STRING(static_cast<UA_UInt16>(sim.namespaceIndex()), &(*m_ids.back())[0]);
  }
  // Declared before client, so the client is destroyed first while the simulator still runs.
  LcsSimulator sim;
  std::unique_ptr<OpcUaClient> client;

 private:
  std::vector<std::unique_ptr<std::string>> m_ids;
};

}  // namespace

TEST_F(LcsSimInterop, ReadsTheFastTopicsNodesWithSourceTimestamps) {
  // The topic lists 119 node ids, all read in one request.
  const auto ids = LcsSimulator::topicNodeIds("SaMeasurements_fast");
  ASSERT_EQ(ids.size(), 119u);
  std::vector<OpcUaClient::NodeIdHolder> holders;
  // copyOf gives each holder its own copy of the node id.
  for (const auto& id : ids) holders.push_back(OpcUaClient::NodeIdHolder::copyOf(node(id)));
  const auto reads = OpcUaClient::makeReadValueIds(holders);
  auto f = client->readValuesAsync(reads.data(), reads.size(), Clock::now() + 5s);
  auto r = getWithin(f);
  // The service and every result must be good, and every value must carry a source timestamp.
  EXPECT_EQ(r->responseHeader.serviceResult, UA_STATUSCODE_GOOD);
  ASSERT_EQ(r->resultsSize, 119u);
  for (std::size_t i = 0; i < 119; ++i) {
    EXPECT_EQ(r->results[i].status, UA_STATUSCODE_GOOD) << ids[i];
    EXPECT_TRUE(r->results[i].hasSourceTimestamp) << ids[i];
  }
  // Seconds since the epoch as a double; the newest source timestamp from maxDataTimestamp must
  // lie within an hour of now.
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(orv::dax::util::maxDataTimestamp(r), now, 3600.0);
}

TEST_F(LcsSimInterop, WritesCarrySourceTimestampAndPicoseconds) {
  const std::string id = "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force";
  std::vector<double> values{1.0, 2.0, 3.0, 4.0};
  UA_WriteValue w{};
  w.nodeId = node(id);
  w.attributeId = 13;
  w.value.value.type = &UA_TYPES[UA_TYPES_DOUBLE];
  // NODELETE keeps the client from freeing the values buffer, which the vector owns.
  w.value.value.storageType = UA_VARIANT_DATA_NODELETE;
  w.value.value.arrayLength = values.size();
  w.value.value.data = values.data();
  // All three flags are set, so the value, its timestamp and its picoseconds are all sent.
  w.value.hasValue = w.value.hasSourceTimestamp = w.value.hasSourcePicoseconds = true;
  w.value.sourceTimestamp = 116444736015000000LL;  // 1.5 s after 1970
  w.value.sourcePicoseconds = 5960;
  auto f = client->writeValuesAsync(&w, 1, Clock::now() + 5s);
  auto r = getWithin(f);
  ASSERT_EQ(r->resultsSize, 1u);
  EXPECT_EQ(r->results[0], UA_STATUSCODE_GOOD);
  auto got = sim.getValue(id);
  // The simulator's stored value must hold the four doubles in order.
  EXPECT_EQ(json::serialize(got.at("value").at("value")), "[1,2,3,4]");
  // Exactly one write reached the simulator.
  auto writes = sim.writes();
  ASSERT_EQ(writes.size(), 1u);
  // Sent in units of 10 ps; the simulator reports picoseconds.
  EXPECT_EQ(writes[0].at("sourcePicoseconds").to_number<int>(), 59600);
}

TEST_F(LcsSimInterop, CallsEveryCommandWithItsArgumentTypes) {
  // Every method of every object in the simulator's node list is called once, with arguments built
  // from its declared input types.
  const auto list = LcsSimulator::nodeList();
  std::size_t count = 0;
  for (const auto& object : list.at("objects").as_array()) {
    const std::string objectId(object.at("nodeId").as_string());
    for (const auto& method : object.at("methods").as_array()) {
      const std::string methodId(method.at("nodeId").as_string());
      SCOPED_TRACE(methodId);
      // Fixed sample values; the variants point at these locals, which outlive the call because
      // getWithin waits for its reply.
      bool flag = true;
      UA_Byte byte = 3;
      UA_Int32 subsystem = 2;
      std::vector<double> doubles(16, 0.25);
      std::vector<UA_Variant> inputs;
      for (const auto& in : method.at("inputs").as_array()) {
        const std::string type(in.at("dataType").as_string());
        UA_Variant v{};
        v.storageType = UA_VARIANT_DATA_NODELETE;
        // An array input must be Double and gets the 16 values of doubles; a scalar is Boolean,
        // Byte or Int32, and any other type fails the test.
        if (in.at("array").as_bool()) {
          ASSERT_EQ(type, "Double");
          v.type = &UA_TYPES[UA_TYPES_DOUBLE];
          v.arrayLength = doubles.size();
          v.data = doubles.data();
        } else if (type == "Boolean") {
          v.type = &UA_TYPES[UA_TYPES_BOOLEAN];
          v.data = &flag;
        } else if (type == "Byte") {
          v.type = &UA_TYPES[UA_TYPES_BYTE];
          v.data = &byte;
        } else {
          ASSERT_EQ(type, "Int32");
          v.type = &UA_TYPES[UA_TYPES_INT32];
          v.data = &subsystem;
        }
        inputs.push_back(v);
      }
      UA_CallMethodRequest req{};
      req.objectId = node(objectId);
      req.methodId = node(methodId);
      req.inputArguments = inputs.data();
      req.inputArgumentsSize = inputs.size();
      auto f = client->callMethodsAsync(&req, 1, Clock::now() + 1s, 5000);
      auto r = getWithin(f);
      ASSERT_EQ(r->resultsSize, 1u);
      // Each call must succeed and return a single Boolean output.
      EXPECT_STREQ(UA_StatusCode_name(r->results[0].statusCode), "Good");
      ASSERT_EQ(r->results[0].outputArgumentsSize, 1u);
      EXPECT_EQ(r->results[0].outputArguments[0].type, &UA_TYPES[UA_TYPES_BOOLEAN]);
      ++count;
    }
  }
  auto calls = sim.calls();
  // The simulator recorded exactly as many calls as were made, at least 10, and every array
  // argument arrived with all 16 values.
  ASSERT_EQ(calls.size(), count);
  EXPECT_GE(count, 10u);
  for (const auto& call : calls) {
    for (const auto& in : call.at("inputs").as_array()) {
      if (in.at("array").as_bool()) {
        EXPECT_EQ(in.at("value").as_array().size(), 16u);
      }
    }
  }
}

TEST_F(LcsSimInterop, FailedCallAndServiceFault) {
  const std::string stop = "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop";
  // Only the next call of that method fails, with the given status in its per-call result.
  sim.failNextCall(stop, "BadInternalError");
  UA_Byte reason = 1;
  UA_Variant in{};
  UA_Variant_setScalar(&in, &reason, &UA_TYPES[UA_TYPES_BYTE]);
  in.storageType = UA_VARIANT_DATA_NODELETE;
  UA_CallMethodRequest req{};
  req.objectId = node("IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation");
  req.methodId = node(stop);
  req.inputArguments = &in;
  req.inputArgumentsSize = 1;
  auto f = client->callMethodsAsync(&req, 1, Clock::now() + 1s, 0);
  // The call itself is answered; the failure sits in the per-call status, not in the service
  // result.
  EXPECT_STREQ(UA_StatusCode_name(getWithin(f)->results[0].statusCode), "BadInternalError");

  // A faulted service fails as a whole: the response header carries the status and there are no
  // results.
  sim.faultService("Read", "BadTooManyOperations");
  UA_ReadValueId rid{};
  rid.nodeId = node("IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force");
  rid.attributeId = 13;
  auto rf = client->readValuesAsync(&rid, 1, Clock::now() + 1s);
  auto r = getWithin(rf);
  EXPECT_EQ(r->responseHeader.serviceResult, UA_STATUSCODE_BADTOOMANYOPERATIONS);
  EXPECT_EQ(r->resultsSize, 0u);
}

TEST_F(LcsSimInterop, ReplyTimeEndsAWaitForADelayedCall) {
  const std::string stop = "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop";
  // The simulator holds back each call of this method for 3 s.
  sim.delayCalls(stop, 3000ms);
  UA_Byte reason = 1;
  UA_Variant in{};
  UA_Variant_setScalar(&in, &reason, &UA_TYPES[UA_TYPES_BYTE]);
  in.storageType = UA_VARIANT_DATA_NODELETE;
  UA_CallMethodRequest req{};
  req.objectId = node("IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation");
  req.methodId = node(stop);
  req.inputArguments = &in;
  req.inputArgumentsSize = 1;
  const auto start = Clock::now();
  // The fourth argument, 400, is far below the 3 s delay, and the test expects BadTimeout well
  // before the delay ends.
  auto f = client->callMethodsAsync(&req, 1, Clock::now() + 1s, 400);
  try {
    getWithin(f, 10s);
    FAIL() << "no time-out";
  } catch (const OpcUaException& e) {
    EXPECT_EQ(e.status(), UA_STATUSCODE_BADTIMEOUT);
  }
  // 2500 ms is under the 3 s delay, so the late reply was not what ended the wait.
  EXPECT_LT(Clock::now() - start, 2500ms);
}

TEST_F(LcsSimInterop, MonitoredItemsFollowChangesAndSurviveARestart) {
  const std::string id = "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length";
  Recorder<bool> states;
  // Records each up or down report of the connection in order; the handle is kept for the length
  // of the test.
  auto connection = client->addConnectionCallback([&](bool up) { states.add(up); });
  Recorder<double> firsts;
  // Keeps only the first element of each Double array update.
  auto item = client->monitor(node(id), 50ms, [&](UA_DataValue* v) {
    if (v->hasValue && v->value.type == &UA_TYPES[UA_TYPES_DOUBLE] && v->value.arrayLength > 0) {
      firsts.add(static_cast<double*>(v->value.data)[0]);
    }
  });
  sim.setValue(id, json::array{7.5, 1.0});
  // Waits until the last recorded first element is the value just set.
  ASSERT_TRUE(firsts.waitFor([](const std::vector<double>& v) { return !v.empty() && v.back() == 7.5; }));

  sim.restart();
  // Passes once a down report is followed later by an up report, that is, the connection was lost
  // and rebuilt within 40 s.
  ASSERT_TRUE(states.waitFor([](const std::vector<bool>& s) {
    auto down = std::find(s.begin(), s.end(), false);
    return down != s.end() && std::find(down, s.end(), true) != s.end();
  }, 40s));
  // A new value after the restart must reach the same callback, so the item was re-created without
  // the test asking.
  sim.setValue(id, json::array{9.25});
  ASSERT_TRUE(firsts.waitFor([](const std::vector<double>& v) { return v.back() == 9.25; }));
  // The restarted simulator reports at least one monitored item.
  EXPECT_GE(sim.stats().at("monitoredItems").to_number<int>(), 1);
}

TEST_F(LcsSimInterop, ASubscriptionRefusedLaterSettlesTheItemsWaitingForIt) {
  // No item yet, so no subscription: the first item asks for one.
  sim.faultService("CreateSubscription", "BadTooManySubscriptions");
  const std::string id = "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length";
  auto item = client->monitor(node(id), 100ms, [](UA_DataValue*) {});
  // The future settles once the server has accepted or refused the item.
  auto created = item.get()->created;
  ASSERT_TRUE(brix::testing::readyWithin(created, std::chrono::seconds(10)));
  try {
    created.get();
    FAIL() << "created";
  } catch (const OpcUaException& e) {
    EXPECT_EQ(e.status(), UA_STATUSCODE_BADTOOMANYSUBSCRIPTIONS);
    // The message names the status and the node as ns=<index>;s=<id>.
    EXPECT_EQ(std::string(e.what()), "BadTooManySubscriptions: monitored item on ns=" +
                                         std::to_string(sim.namespaceIndex()) + ";s=" + id + " refused by the server");
  }
}

TEST(LcsSimKeepAlive, ALateKeepAliveDoesNotDropAConnectionThatAnswers) {
  LcsSimulator sim;
  OpcUaClient::Timing timing;
  // Keep-alives every 200 ms with a 300 ms timeout, far shorter than the 1000 ms Read delay set
  // below.
  timing.keepAliveInterval = 200ms;
  timing.keepAliveTimeout = 300ms;
  OpcUaClient client(sim.endpoint(), {}, timing);
  Recorder<bool> states;
  auto connection = client.addConnectionCallback([&](bool up) { states.add(up); });
  auto connected = client.asyncConnect();
  getWithin(connected, 30s);

  // The test reads nothing: the next Reads are keep-alives, answered long after their time-out
  // while the Calls below are answered at once.
  sim.delayService("Read", 1000ms, 3);
  // Named strings, because the node ids point into their characters.
  std::string objectId = "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation";
  std::string methodId = objectId + "#RPC_Stop";
  UA_Byte reason = 1;
  UA_Variant in{};
  UA_Variant_setScalar(&in, &reason, &UA_TYPES[UA_TYPES_BYTE]);
  in.storageType = UA_VARIANT_DATA_NODELETE;
  UA_CallMethodRequest req{};
  req.objectId = UA_NODEID_STRING(static_cast<UA_UInt16>(sim.namespaceIndex()), &objectId[0]);
  req.methodId = UA_NODEID_STRING(static_cast<UA_UInt16>(sim.namespaceIndex()), &methodId[0]);
  req.inputArguments = &in;
  req.inputArgumentsSize = 1;
  // Calls every 20 ms for 2.5 s, each of which must be answered good, so the connection keeps
  // answering while the keep-alives are late.
  const auto until = Clock::now() + 2500ms;
  int calls = 0;
  while (Clock::now() < until) {
    auto f = client.callMethodsAsync(&req, 1, Clock::now() + 1s, 5000);
    EXPECT_EQ(getWithin(f)->results[0].statusCode, UA_STATUSCODE_GOOD);
    ++calls;
    std::this_thread::sleep_for(20ms);
  }
  // At least 20 answered calls in the 2.5 s.
  EXPECT_GE(calls, 20);
  // A 0 ms wait looks only at what is already recorded: no down report may be there.
  EXPECT_FALSE(states.waitFor([](const std::vector<bool>& s) { return std::find(s.begin(), s.end(), false) != s.end(); },
                              0ms))
      << "the connection was dropped";
  EXPECT_TRUE(client.isConnected());
}
