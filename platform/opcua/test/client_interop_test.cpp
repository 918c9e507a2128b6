// The client against a real node-opcua server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <dax/DaxException.h>
#include <dax/util/OpcUaClient.h>

#include "UaTestServer.h"
#include "brix/testing/Future.h"
#include "brix/testing/Recorder.h"

using namespace std::chrono_literals;
using orv::dax::util::OpcUaClient;
using orv::dax::util::OpcUaException;
using orv::dax::util::UaCpp;
using Clock = std::chrono::steady_clock;

namespace {

using brix::testing::getWithin;
using brix::testing::Recorder;
constexpr UA_UInt16 kNs = 4;

UA_NodeId node(const char* id) { return UA_NODEID_STRING(kNs, const_cast<char*>(id)); }

// Attribute 13 is the OPC UA Value attribute, so every request built here reads a variable's
// value. A zero-initialised index range means the whole value is read.
UA_ReadValueId readId(const char* id) {
  UA_ReadValueId r{};
  r.nodeId = node(id);
  r.attributeId = 13;
  return r;
}

// This returns the status carried by an `OpcUaException` when the future fails with one. It
// returns GOOD when the call completes normally within `limit`. Any other exception from
// `getWithin` propagates to the test.
UA_StatusCode failureOf(boost::future<UaCpp<UA_CallResponse>>& f, std::chrono::milliseconds limit = 15s) {
  try {
    getWithin(f, limit);
  } catch (const OpcUaException& e) {
    return e.status();
  }
  return UA_STATUSCODE_GOOD;
}

// Each test gets a fresh server and a client that is already connected, or `SetUp` fails after 30
// s. The server is created first because the client needs its endpoint. Members are destroyed in
// reverse order, so the client goes before the server it talks to.
class ClientInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<opcuatest::UaTestServer>();
    client = std::make_shared<OpcUaClient>(server->endpoint());
    auto connected = client->asyncConnect();
    getWithin(connected, 30s);
  }
  std::unique_ptr<opcuatest::UaTestServer> server;
  std::shared_ptr<OpcUaClient> client;
};

}  // namespace

// All ten ids travel in one Read request, and `results[i]` answers `ids[i]`. The unknown node
// fails only in its own slot (BADNODEIDUNKNOWN) while the service result stays GOOD.
TEST_F(ClientInterop, ReadsEveryTypeWithSourceTimestamps) {
  const char* ids[] = {"Double", "Int32", "Boolean", "UInt64", "Float", "String", "DoubleArray", "BooleanArray",
                       "UInt16Array", "NoSuchNode"};
  std::vector<UA_ReadValueId> nodes;
  for (auto id : ids) nodes.push_back(readId(id));
  auto f = client->readValuesAsync(nodes.data(), nodes.size(), Clock::now() + 5s);
  auto r = getWithin(f);
  EXPECT_EQ(r->responseHeader.serviceResult, UA_STATUSCODE_GOOD);
  ASSERT_EQ(r->resultsSize, nodes.size());
  const UA_DataValue* v = r->results;
  EXPECT_EQ(*static_cast<double*>(v[0].value.data), 7.25);
  EXPECT_TRUE(v[0].hasSourceTimestamp);
  EXPECT_GT(v[0].sourceTimestamp, UA_DATETIME_UNIX_EPOCH);
  EXPECT_EQ(*static_cast<std::int32_t*>(v[1].value.data), -5);
  EXPECT_EQ(v[2].value.type, &UA_TYPES[UA_TYPES_BOOLEAN]);
  EXPECT_EQ(*static_cast<std::uint64_t*>(v[3].value.data), 42u);
  EXPECT_EQ(*static_cast<float*>(v[4].value.data), 1.5f);
  EXPECT_EQ(v[5].value.type, &UA_TYPES[UA_TYPES_STRING]);
  ASSERT_EQ(v[6].value.arrayLength, 3u);
  EXPECT_EQ(static_cast<double*>(v[6].value.data)[2], 3.0);
  ASSERT_EQ(v[7].value.arrayLength, 3u);
  EXPECT_EQ(static_cast<bool*>(v[7].value.data)[1], false);
  EXPECT_EQ(v[8].value.type, &UA_TYPES[UA_TYPES_UINT16]);
  // An empty array keeps its element type and is still not a scalar, which is how it differs from
  // a scalar UInt16.
  EXPECT_FALSE(UA_Variant_isScalar(&v[8].value));
  EXPECT_EQ(v[8].value.arrayLength, 0u);
  EXPECT_EQ(v[9].status, UA_STATUSCODE_BADNODEIDUNKNOWN);
}

// Each `Many#i` node is expected to hold a Boolean equal to `i % 2 == 0`, so Many#0 is true and
// Many#1 is false. All 119 must come back from one call.
TEST_F(ClientInterop, ReadsManyNodesAtOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 119; ++i) names.push_back("Many#" + std::to_string(i));
  std::vector<OpcUaClient::NodeIdHolder> holders;
  // `names` is fully built before this loop, so the `c_str()` pointers no longer move while the
  // holders are made.
  for (auto& n : names) holders.push_back(OpcUaClient::NodeIdHolder::copyOf(node(n.c_str())));
  auto ids = OpcUaClient::makeReadValueIds(holders);
  auto f = client->readValuesAsync(ids.data(), ids.size(), Clock::now() + 5s);
  auto r = getWithin(f);
  ASSERT_EQ(r->resultsSize, 119u);
  for (std::size_t i = 0; i < 119; ++i) {
    ASSERT_EQ(r->results[i].status, UA_STATUSCODE_GOOD) << i;
    EXPECT_EQ(*static_cast<bool*>(r->results[i].value.data), i % 2 == 0) << i;
  }
}

// Both writes go in one request. The first sends a Double to the Double node. The second sends a
// Float to the same node, so only the second fails, with BADTYPEMISMATCH. A read-back then shows
// 3.5 was stored.
TEST_F(ClientInterop, WritesWithSourceTimestampAndReportsPerNodeStatus) {
  double value = 3.5;
  float wrongType = 1.0f;
  UA_WriteValue w[2]{};
  w[0].nodeId = node("Double");
  w[0].attributeId = 13;
  w[0].value.value.type = &UA_TYPES[UA_TYPES_DOUBLE];
  // NODELETE marks `value` as stack memory that the library must not free when the variant is
  // cleared.
  w[0].value.value.storageType = UA_VARIANT_DATA_NODELETE;
  w[0].value.value.data = &value;
  w[0].value.hasValue = true;
  w[0].value.hasSourceTimestamp = true;
  w[0].value.sourceTimestamp = UA_DateTime_now();
  w[0].value.hasSourcePicoseconds = true;
  w[0].value.sourcePicoseconds = 5960;
  // The struct copy reuses the node id, timestamps and picoseconds. Only the type and data pointer
  // of the second write change below.
  w[1] = w[0];
  w[1].value.value.type = &UA_TYPES[UA_TYPES_FLOAT];
  w[1].value.value.data = &wrongType;
  auto f = client->writeValuesAsync(w, 2, Clock::now() + 5s);
  value = 0;  // the request was encoded before the call returned
  auto r = getWithin(f);
  ASSERT_EQ(r->resultsSize, 2u);
  EXPECT_EQ(r->results[0], UA_STATUSCODE_GOOD);
  EXPECT_EQ(r->results[1], UA_STATUSCODE_BADTYPEMISMATCH);
  UA_ReadValueId rid = readId("Double");
  auto rf = client->readValuesAsync(&rid, 1, Clock::now() + 5s);
  auto rr = getWithin(rf);
  EXPECT_EQ(*static_cast<double*>(rr->results[0].value.data), 3.5);
}

// Only the length and the final byte are checked. A 'y' at index 149999 proves that the last part
// of the long message arrived intact in both directions.
TEST_F(ClientInterop, LargeValuesTravelInSeveralChunks) {
  std::string big(150000, 'x');
  big[149999] = 'y';
  // The `UA_String` borrows `big`'s buffer, which stays alive until the write future has
  // completed.
  UA_String s{big.size(), reinterpret_cast<UA_Byte*>(&big[0])};
  UA_WriteValue w{};
  w.nodeId = node("String");
  w.attributeId = 13;
  w.value.value.type = &UA_TYPES[UA_TYPES_STRING];
  w.value.value.storageType = UA_VARIANT_DATA_NODELETE;
  w.value.value.data = &s;
  w.value.hasValue = true;
  auto f = client->writeValuesAsync(&w, 1, Clock::now() + 5s);
  EXPECT_EQ(getWithin(f)->results[0], UA_STATUSCODE_GOOD);
  UA_ReadValueId rid = readId("String");
  auto rf = client->readValuesAsync(&rid, 1, Clock::now() + 5s);
  auto rr = getWithin(rf);
  auto* back = static_cast<UA_String*>(rr->results[0].value.data);
  ASSERT_EQ(back->length, big.size());
  EXPECT_EQ(back->data[149999], 'y');
}

// `Test#Add` returns 1.5 + 2.25 = 3.75. `Test#Sum` takes a Double array and a Boolean. It returns
// the Boolean in output 0 and the sum in output 1: 16 × 0.5 = 8.0 for the first loop pass and 0
// for the empty array.
TEST_F(ClientInterop, CallsMethodsWithScalarAndArrayArguments) {
  UA_NodeId object = node("Test");
  double a = 1.5, b = 2.25;
  UA_Variant in[2]{};
  UA_Variant_setScalar(&in[0], &a, &UA_TYPES[UA_TYPES_DOUBLE]);
  UA_Variant_setScalar(&in[1], &b, &UA_TYPES[UA_TYPES_DOUBLE]);
  in[0].storageType = in[1].storageType = UA_VARIANT_DATA_NODELETE;
  UA_CallMethodRequest req{};
  req.objectId = object;
  req.methodId = node("Test#Add");
  req.inputArguments = in;
  req.inputArgumentsSize = 2;
  auto f = client->callMethodsAsync(&req, 1, Clock::now() + 1s, 0);
  auto r = getWithin(f);
  ASSERT_EQ(r->resultsSize, 1u);
  EXPECT_EQ(r->results[0].statusCode, UA_STATUSCODE_GOOD);
  ASSERT_EQ(r->results[0].outputArgumentsSize, 1u);
  EXPECT_EQ(*static_cast<double*>(r->results[0].outputArguments[0].data), 3.75);

  // Double arrays, empty ones included, and a Boolean.
  for (std::size_t n : {16u, 0u}) {
    std::vector<double> values(n, 0.5);
    bool flag = true;
    UA_Variant args[2]{};
    args[0].type = &UA_TYPES[UA_TYPES_DOUBLE];
    args[0].storageType = UA_VARIANT_DATA_NODELETE;
    args[0].arrayLength = n;
    // A zero-length array uses the empty-array sentinel instead of `values.data()`, which may be
    // null for an empty vector. This way the argument reads as an empty array rather than a null
    // one.
    args[0].data = n ? static_cast<void*>(values.data()) : UA_EMPTY_ARRAY_SENTINEL;
    UA_Variant_setScalar(&args[1], &flag, &UA_TYPES[UA_TYPES_BOOLEAN]);
    args[1].storageType = UA_VARIANT_DATA_NODELETE;
    UA_CallMethodRequest sum{};
    sum.objectId = object;
    sum.methodId = node("Test#Sum");
    sum.inputArguments = args;
    sum.inputArgumentsSize = 2;
    auto sf = client->callMethodsAsync(&sum, 1, Clock::now() + 1s, 0);
    auto sr = getWithin(sf);
    ASSERT_EQ(sr->results[0].statusCode, UA_STATUSCODE_GOOD) << UA_StatusCode_name(sr->results[0].statusCode);
    EXPECT_EQ(*static_cast<bool*>(sr->results[0].outputArguments[0].data), true);
    EXPECT_EQ(*static_cast<double*>(sr->results[0].outputArguments[1].data), 0.5 * n);
  }

  // `Test#Fail` is called with no arguments. Its failure arrives as a per-result status inside a
  // normal response, not as a failed future.
  UA_CallMethodRequest fail{};
  fail.objectId = object;
  fail.methodId = node("Test#Fail");
  auto ff = client->callMethodsAsync(&fail, 1, Clock::now() + 1s, 0);
  EXPECT_STREQ(UA_StatusCode_name(getWithin(ff)->results[0].statusCode), "BadInvalidArgument");
}

// Requests with zero items are answered with the service result BadNothingToDo. The client still
// completes the future with that response instead of throwing, and the response has no results.
TEST_F(ClientInterop, ServiceFaultIsAResponseCarryingItsStatus) {
  auto f = client->readValuesAsync(nullptr, 0, Clock::now() + 1s);
  auto r = getWithin(f);
  EXPECT_STREQ(UA_StatusCode_name(r->responseHeader.serviceResult), "BadNothingToDo");
  EXPECT_EQ(r->resultsSize, 0u);
  EXPECT_EQ(r->results, nullptr);
  auto w = client->writeValuesAsync(nullptr, 0, Clock::now() + 1s);
  EXPECT_STREQ(UA_StatusCode_name(getWithin(w)->responseHeader.serviceResult), "BadNothingToDo");
  auto c = client->callMethodsAsync(nullptr, 0, Clock::now() + 1s, 0);
  EXPECT_STREQ(UA_StatusCode_name(getWithin(c)->responseHeader.serviceResult), "BadNothingToDo");
  // The connection stays up.
  UA_ReadValueId rid = readId("Int32");
  auto ok = client->readValuesAsync(&rid, 1, Clock::now() + 1s);
  EXPECT_EQ(getWithin(ok)->responseHeader.serviceResult, UA_STATUSCODE_GOOD);
}

// The server method waits 3000 ms before replying. The future must already have failed with
// BADTIMEOUT before 2900 ms have passed. After a 3 s sleep lets the late reply arrive, an ordinary
// read must still succeed.
TEST_F(ClientInterop, ReplyTimeBoundsTheWaitForAResponse) {
  UA_UInt32 ms = 3000;
  UA_Variant in{};
  UA_Variant_setScalar(&in, &ms, &UA_TYPES[UA_TYPES_UINT32]);
  in.storageType = UA_VARIANT_DATA_NODELETE;
  UA_CallMethodRequest req{};
  req.objectId = node("Test");
  req.methodId = node("Test#Delay");
  req.inputArguments = &in;
  req.inputArgumentsSize = 1;
  const auto start = Clock::now();
  auto f = client->callMethodsAsync(&req, 1, Clock::now() + 1s, 300);
  EXPECT_EQ(failureOf(f, 10s), UA_STATUSCODE_BADTIMEOUT);
  EXPECT_LT(Clock::now() - start, 2900ms);
  // The connection stays usable; the late response is dropped.
  std::this_thread::sleep_for(3s);
  UA_ReadValueId rid = readId("Int32");
  auto rf = client->readValuesAsync(&rid, 1, Clock::now() + 1s);
  EXPECT_EQ(getWithin(rf)->results[0].status, UA_STATUSCODE_GOOD);
}

TEST_F(ClientInterop, FuturesCompleteOnAClientThread) {
  UA_ReadValueId rid = readId("Int32");
  const auto caller = std::this_thread::get_id();
  auto f = client->readValuesAsync(&rid, 1, Clock::now() + 1s)
               .then(boost::launch::sync, [](boost::future<UaCpp<UA_ReadResponse>> r) {
                 r.get();
                 return std::this_thread::get_id();
               });
  EXPECT_NE(getWithin(f), caller);
}

// Counter is sampled every 50 ms. At least four values must arrive, each one larger than the last.
// After `handle.reset()`, the number of recorded values must not grow during 500 ms.
TEST_F(ClientInterop, MonitoredItemsDeliverChangesUntilTheHandleDies) {
  Recorder<std::int32_t> values;
  std::atomic<std::thread::id> callbackThread{};
  auto handle = client->monitor(node("Counter"), 50ms, [&](UA_DataValue* v) {
    callbackThread = std::this_thread::get_id();
    if (v->hasValue && v->value.type == &UA_TYPES[UA_TYPES_INT32]) values.add(*static_cast<std::int32_t*>(v->value.data));
  });
  ASSERT_TRUE(values.waitFor([](const std::vector<std::int32_t>& v) { return v.size() >= 4; }));
  auto seen = values.values();
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_NE(callbackThread.load(), std::this_thread::get_id());
  handle.reset();
  const auto count = values.values().size();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(values.values().size(), count);
}

// `created` resolves once the server has answered the create request. It succeeds for Counter. For
// the unknown node it fails with the server's status, and the message names the node in
// `ns=4;s=...` form.
TEST_F(ClientInterop, CreatorLearnsWhetherTheServerMadeTheItem) {
  auto good = client->monitor(node("Counter"), 50ms, [](UA_DataValue*) {});
  auto refused = client->monitor(node("NoSuchNode"), 50ms, [](UA_DataValue*) {});
  auto created = good.get()->created;
  ASSERT_TRUE(brix::testing::readyWithin(created, std::chrono::seconds(10)));
  EXPECT_NO_THROW(created.get());
  auto failed = refused.get()->created;
  ASSERT_TRUE(brix::testing::readyWithin(failed, std::chrono::seconds(10)));
  try {
    failed.get();
    FAIL() << "refused item reported as created";
  } catch (const OpcUaException& e) {
    EXPECT_EQ(e.status(), UA_STATUSCODE_BADNODEIDUNKNOWN);
    EXPECT_STREQ(e.what(), "BadNodeIdUnknown: monitored item on ns=4;s=NoSuchNode refused by the server");
  }
}

// Every callback throws, yet at least three calls must be recorded. This shows that one thrown
// exception neither stops later notifications nor escapes to terminate the process.
TEST_F(ClientInterop, CallbackExceptionsAreCaught) {
  Recorder<int> calls;
  auto handle = client->monitor(node("Counter"), 50ms, [&](UA_DataValue*) {
    calls.add(1);
    throw std::runtime_error("user failure");
  });
  EXPECT_TRUE(calls.waitFor([](const std::vector<int>& v) { return v.size() >= 3; }));
}

TEST_F(ClientInterop, HandleDestroyedInsideItsOwnCallbackDoesNotDeadlock) {
  Recorder<int> calls;
  std::mutex m;
  OpcUaClient::MonitorHandle handle;
  // The lock is held while `handle` is assigned, so a callback cannot reach `handle.reset()`
  // before the assignment is done. `lock` is declared after `handle` and is released first at
  // scope end. Any callback blocked on `m` can then run while the handle is also being destroyed.
  std::lock_guard<std::mutex> lock(m);
  handle = client->monitor(node("Counter"), 50ms, [&](UA_DataValue*) {
    std::lock_guard<std::mutex> l(m);
    handle.reset();
    calls.add(1);
  });
  (void)lock;
}

// The secure channel lifetime is set to 1500 ms. Eight reads 500 ms apart must all succeed, and
// the connection callback must never report `false`.
TEST(ClientRenewal, ChannelTokenIsRenewedBeforeItExpires) {
  opcuatest::UaTestServer server;
  OpcUaClient client(server.endpoint(), {{"opc.secureChannelLifetimeMs", "1500"}});
  auto connected = client.asyncConnect();
  getWithin(connected, 30s);
  Recorder<bool> states;
  auto connection = client.addConnectionCallback([&](bool up) { states.add(up); });
  UA_ReadValueId rid = readId("Int32");
  for (int i = 0; i < 8; ++i) {  // 4 s: about three renewals
    std::this_thread::sleep_for(500ms);
    auto f = client.readValuesAsync(&rid, 1, Clock::now() + 1s);
    EXPECT_EQ(getWithin(f)->results[0].status, UA_STATUSCODE_GOOD);
  }
  for (bool up : states.values()) EXPECT_TRUE(up);  // never lost
}

// Nothing listens on the free port. The request must fail with BADTIMEOUT no earlier than its 300
// ms deadline, which leaves 10 ms of slack. A request whose deadline is already now must also
// fail.
TEST(ClientWithoutServer, RequestsFailAtTheirDeadline) {
  OpcUaClient client("opc.tcp://127.0.0.1:" + std::to_string(opcuatest::freePort()) + "/");
  UA_ReadValueId rid = readId("Int32");
  const auto start = Clock::now();
  auto f = client.readValuesAsync(&rid, 1, Clock::now() + 300ms);
  try {
    getWithin(f, 5s);
    FAIL();
  } catch (const OpcUaException& e) {
    EXPECT_EQ(e.status(), UA_STATUSCODE_BADTIMEOUT);
  }
  EXPECT_GE(Clock::now() - start, 290ms);
  auto now = client.readValuesAsync(&rid, 1, Clock::now());
  EXPECT_THROW(getWithin(now, 5s), OpcUaException);
}

// A scheme other than `opc.tcp` and a non-numeric port are rejected as `invalid_argument`. A
// millisecond option given as "1s" is rejected as `DaxException`.
TEST(ClientWithoutServer, MalformedEndpointIsRejected) {
  EXPECT_THROW(OpcUaClient("http://127.0.0.1:4840/"), std::invalid_argument);
  EXPECT_THROW(OpcUaClient("opc.tcp://127.0.0.1:48x/"), std::invalid_argument);
  EXPECT_THROW(OpcUaClient("opc.tcp://127.0.0.1:4840/", {{"opc.requestTimeoutMs", "1s"}}), orv::dax::DaxException);
}

// The test waits for the first `true` and two Counter values, then stops the server. It waits for
// `false`, checks that a read fails during the outage, restarts the server, and waits for `true`
// again. Three more values must then arrive through the monitored item.
TEST(ClientRestart, ServerRestartGivesFalseThenTrueAndRestoresMonitoredItems) {
  opcuatest::UaTestServer server;
  OpcUaClient client(server.endpoint());
  Recorder<bool> states;
  auto connection = client.addConnectionCallback([&](bool up) { states.add(up); });
  Recorder<std::int32_t> values;
  auto item = client.monitor(node("Counter"), 50ms, [&](UA_DataValue* v) {
    if (v->hasValue) values.add(*static_cast<std::int32_t*>(v->value.data));
  });
  ASSERT_TRUE(states.waitFor([](const std::vector<bool>& s) { return !s.empty() && s.back(); }, 30s));
  ASSERT_TRUE(values.waitFor([](const std::vector<std::int32_t>& v) { return v.size() >= 2; }));

  server.stop(true);
  ASSERT_TRUE(states.waitFor([](const std::vector<bool>& s) { return !s.back(); }, 20s));
  UA_ReadValueId rid = readId("Int32");
  auto during = client.readValuesAsync(&rid, 1, Clock::now() + 100ms);
  EXPECT_THROW(getWithin(during, 5s), OpcUaException);

  const auto before = values.values().size();
  server.start();
  ASSERT_TRUE(states.waitFor([](const std::vector<bool>& s) { return s.back(); }, 30s));
  // The restarted server counts from 0 again: values arrive through the re-created item.
  ASSERT_TRUE(values.waitFor([&](const std::vector<std::int32_t>& v) { return v.size() >= before + 3; }));
  auto after = client.readValuesAsync(&rid, 1, Clock::now() + 1s);
  EXPECT_EQ(getWithin(after)->results[0].status, UA_STATUSCODE_GOOD);
}
