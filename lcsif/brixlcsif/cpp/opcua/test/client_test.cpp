// The command clients, created through the core, against the controller simulator.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SimulatorUris.h"
#include "brixlcsif/brixlcsif.h"
#include "dax/DaxException.h"
#include "dax/rr/qos/QoS.h"
#include "dax/util/OpcUaClient.h"
#include "brix/testing/Wait.h"
#include "brix/testing/Ports.h"
#include "brix/testing/Future.h"

namespace {

using brix::testing::eventually;
using namespace std::chrono_literals;
using brix::test::LcsSimulator;
using brix::test::opcua::commandUri;
using brix::test::opcua::opcRegistered;
namespace json = boost::json;

// With storage and offset, fills a larger storage and returns an n-element view into it:
// doubles(15, 100.0, 25, 5) fills 100 to 124 and views 105 to 119.
orv::dax::shared_vector<const double> doubles(std::size_t n, double first, std::size_t storage = 0,
                                              std::size_t offset = 0) {
  orv::dax::shared_vector<double> v(storage ? storage : n);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = first + static_cast<double>(i);
  auto frozen = orv::dax::freeze(v);
  // The last argument is the storage remaining past offset, frozen.size() - offset, 20 in the
  // example above.
  return orv::dax::shared_vector<const double>(frozen.owner(), offset, n, frozen.size() - offset);
}

// The expected JSON for doubles(n, first) as the simulator reports it.
json::array doublesJson(std::size_t n, double first) {
  json::array a;
  // As the simulator's JSON reads back: whole numbers as integers.
  for (std::size_t i = 0; i < n; ++i) {
    const double v = first + static_cast<double>(i);
    // A value is whole when it survives a round trip through int64: 105.0 does and becomes 105,
    // while 0.5 stays a double.
    if (v == static_cast<double>(static_cast<std::int64_t>(v))) {
      a.push_back(static_cast<std::int64_t>(v));
    } else {
      a.push_back(v);
    }
  }
  return a;
}

// One expected input as the simulator records it: data type name, array flag and value.
json::object input(const char* type, json::value value, bool array = false) {
  return {{"dataType", type}, {"array", array}, {"value", std::move(value)}};
}

// One simulator serves every test in the suite; tests that change its behaviour restore it, as
// setCallResult(power, true) and delayCalls(power, 0ms) do.
class OpcUaClients : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim = std::make_unique<LcsSimulator>(); }
  static void TearDownTestSuite() { sim.reset(); }

  template <class C>
  std::unique_ptr<C> client(const std::string& service, orv::dax::rr::qos::QoSList qos = {},
                            orv::dax::Dax::Properties properties = {}) {
    // The client comes from the middleware registered as "opc", addressed by the service's command
    // URI.
    auto made = opcRegistered().getClient<C>(orv::dax::Uri(commandUri(*sim, service)), qos, properties);
    // A command is submitted within "opc.asyncCallSubmitTimeoutMs" (1 s): connect first.
    if (!brix::testing::readyWithin(made->asyncConnect(), std::chrono::seconds(30))) {
      // A thrown exception, because ASSERT macros can only be used in functions returning void.
      throw std::runtime_error("not connected to the simulator");
    }
    return made;
  }

  // The one call the server received since the last look.
  static json::object lastCall() {
    auto calls = sim->calls(true);
    // Fails unless exactly one call was recorded, listing the recorded calls in the message.
    if (calls.size() != 1) throw std::runtime_error("expected one call, got " + json::serialize(calls));
    return calls[0].as_object();
  }

  static std::unique_ptr<LcsSimulator> sim;
};
std::unique_ptr<LcsSimulator> OpcUaClients::sim;

// One case: a label, a callable sending the command (async ones call get so failures surface
// here), the expected method node and the expected inputs in simulator JSON.
struct Command {
  const char* name;
  std::function<bool()> send;
  const char* methodId;
  json::array inputs;
};

void expectEachCommandReachesItsMethod(const std::vector<Command>& commands, LcsSimulator& sim) {
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    // Discards earlier calls so the count taken afterwards holds only this command's call.
    sim.calls(true);
    EXPECT_TRUE(c.send());
    auto calls = sim.calls(true);
    // ASSERT returns from the helper, so the loop ends at the first command that made no call or
    // several.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at("methodId").as_string(), c.methodId);
    EXPECT_EQ(calls[0].at("inputs").as_array(), c.inputs);
  }
}

TEST_F(OpcUaClients, EverySaCommandSendsItsArgumentsToItsMethod) {
  auto sync = client<brixlcsif::SaCmdsSync>("SaCmds");
  auto async = client<brixlcsif::SaCmdsAsync>("SaCmds");
  // The view holds 105 to 119, so the ForceSetpoint case checks that the view's elements are sent
  // rather than the storage's start.
  const auto view = doubles(15, 100.0, 25, 5);  // 15 values of a larger storage, from offset 5
  // Enumerations go as Int32 (SA as 1), Byte arguments keep their value up to 255, and a
  // 14-element and an empty array are sent as given.
  const std::vector<Command> commands{
      {"SetPower", [&] { return sync->RPC_SetPower(true); }, "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower",
       {input("Boolean", true)}},
      {"ForceSetpoint", [&] { return sync->RPC_ForceSetpoint(view); },
       "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_ForceSetpoint", {input("Double", doublesJson(15, 105.0), true)}},
      {"PositionSetpoint 14", [&] { return sync->RPC_PositionSetpoint(doubles(14, 1.0)); },
       "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_PositionSetpoint",
       {input("Double", doublesJson(14, 1.0), true)}},
      {"ForceSetpoint empty", [&] { return async->RPC_ForceSetpoint({}).get(); },
       "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_ForceSetpoint", {input("Double", json::array(), true)}},
      {"EnableActuation", [&] { return async->RPC_EnableActuation(7).get(); },
       "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_EnableActuation", {input("Byte", 7)}},
      {"SetDegradedMode", [&] { return async->RPC_SetDegradedMode(false, brixlcsif::DegradedModeSubSystem::SA).get(); },
       "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_SetDegradedMode",
       {input("Boolean", false), input("Int32", 1)}},
      {"Stop", [&] { return sync->RPC_Stop(255); }, "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop",
       {input("Byte", 255)}},
  };
  expectEachCommandReachesItsMethod(commands, *sim);
}

TEST_F(OpcUaClients, EveryPsCommandSendsItsArgumentsToItsMethod) {
  auto sync = client<brixlcsif::PsCmdsSync>("PsCmds");
  auto async = client<brixlcsif::PsCmdsAsync>("PsCmds");
  // The PS counterpart: PS maps to Int32 2, and Stop and SetDegradedMode reach the same MAIN_CELL
  // object as for SA.
  const std::vector<Command> commands{
      {"SetPower", [&] { return async->RPC_SetPower(false).get(); },
       "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_SetPower", {input("Boolean", false)}},
      {"MirrorPositionSetpoint", [&] { return sync->RPC_MirrorPositionSetpoint(doubles(6, 0.5)); },
       "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_MirrorPositionSetpoint",
       {input("Double", doublesJson(6, 0.5), true)}},
      {"Stop", [&] { return sync->RPC_Stop(1); }, "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop",
       {input("Byte", 1)}},
      {"EnableActuation", [&] { return sync->RPC_EnableActuation(0); },
       "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_EnableActuation", {input("Byte", 0)}},
      {"SetDegradedMode", [&] { return sync->RPC_SetDegradedMode(true, brixlcsif::DegradedModeSubSystem::PS); },
       "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_SetDegradedMode", {input("Boolean", true), input("Int32", 2)}},
      {"LegPositionSetpoint", [&] { return async->RPC_LegPositionSetpoint(doubles(6, -3.0)).get(); },
       "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_LegPositionSetpoint",
       {input("Double", doublesJson(6, -3.0), true)}},
  };
  expectEachCommandReachesItsMethod(commands, *sim);
}

TEST_F(OpcUaClients, ResultsAndFailuresOfTheMethodReachTheCaller) {
  auto sync = client<brixlcsif::SaCmdsSync>("SaCmds");
  auto async = client<brixlcsif::SaCmdsAsync>("SaCmds");
  const std::string power = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower";
  // The method's false return passes through both clients; the result is set back to true for the
  // following tests.
  sim->setCallResult(power, false);
  EXPECT_FALSE(sync->RPC_SetPower(true));
  EXPECT_FALSE(async->RPC_SetPower(true).get());
  sim->setCallResult(power, true);

  // The next call fails with this status: the sync client throws it as a runtime_error, the async
  // client stores it in the future.
  sim->failNextCall(power, "BadMethodInvalid");
  try {
    sync->RPC_SetPower(true);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "RPC call failed: BadMethodInvalid");
  }
  sim->failNextCall(power, "BadInternalError");
  auto failed = async->RPC_SetPower(true);
  try {
    failed.get();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "RPC call failed: BadInternalError");
  }
  // After both failures the same client still serves a call.
  EXPECT_TRUE(sync->RPC_SetPower(true));
}

TEST_F(OpcUaClients, ReplyTimeBoundsTheSynchronousWait) {
  // A 300 ms reply time against a Stop call delayed by 3 s makes the synchronous wait end with
  // TimeoutException.
  auto sync = client<brixlcsif::SaCmdsSync>(
      "SaCmds", {std::make_shared<orv::dax::rr::qos::ReplyTime>(std::chrono::milliseconds(300))});
  const std::string stop = "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop";
  sim->delayCalls(stop, 3000ms, 1);
  try {
    sync->RPC_Stop(1);
    ADD_FAILURE() << "no time-out";
  } catch (const orv::dax::TimeoutException& e) {
    EXPECT_STREQ(e.what(), "timeout when waiting for data");
  }
  EXPECT_TRUE(sync->RPC_SetPower(true)) << "the client serves the next command";
}

TEST_F(OpcUaClients, BadUrisAndPropertiesFailTheFactory) {
  // Malformed URIs are built from the valid one: the fragment is split at commas into node ids,
  // and first(n) rejoins the first n of them.
  const std::string server = "opc.rr://127.0.0.1:" + std::to_string(sim->port()) + "/#";
  const std::string uri = commandUri(*sim, "SaCmds");
  const std::string fragment = uri.substr(uri.find('#') + 1);
  std::vector<std::string> nodes;
  for (std::size_t start = 0; start <= fragment.size();) {
    // min maps npos to the end, so the last piece is taken and start then passes size, ending the
    // loop.
    const std::size_t end = std::min(fragment.find(',', start), fragment.size());
    nodes.push_back(fragment.substr(start, end - start));
    start = end + 1;
  }
  auto first = [&](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + nodes[i];
    return server + text;
  };
  const std::string psUri = "opc.ps://127.0.0.1:" + std::to_string(sim->port()) + "/#" + fragment;
  struct Case {
    std::string uri;
    orv::dax::Dax::Properties properties;
    std::string text;
  };
  // Twelve node ids are the six valid pairs: a pub/sub scheme, an odd count, four pairs for six
  // methods, and a non-numeric timeout each fail with their own message.
  const std::vector<Case> cases{
      {psUri, {}, "URI is not request/response URI. Uri:" + psUri},
      {first(11), {}, "even number of node IDs expected in URI fragment, n pairs of (objectId, methodId)"},
      {first(8), {}, "interface has 6 methods, but 4 methods specified in URI"},
      {first(12), {{"opc.asyncCallSubmitTimeoutMs", "1s"}},
       "invalid value for DAX property \"opc.asyncCallSubmitTimeoutMs\": 1s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    try {
      opcRegistered().getClient<brixlcsif::SaCmdsSync>(orv::dax::Uri(c.uri), {}, c.properties);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.text);
    }
  }
  // The full twelve-id URI with no properties is accepted.
  EXPECT_NE(opcRegistered().getClient<brixlcsif::SaCmdsAsync>(orv::dax::Uri(first(12)), {}), nullptr);
}

TEST_F(OpcUaClients, ConnectionListenersAndClose) {
  auto async = client<brixlcsif::SaCmdsAsync>("SaCmds");
  auto sync = client<brixlcsif::SaCmdsSync>("SaCmds");
  ASSERT_TRUE(brix::testing::readyWithin(async->asyncConnect(), std::chrono::seconds(30)));
  ASSERT_TRUE(brix::testing::readyWithin(sync->asyncConnect(), std::chrono::seconds(30)));
  EXPECT_EQ(sync->getDax(), opcRegistered().getDax("opc"));

  std::atomic<int> dropped{0};
  std::atomic<int> kept{0};
  {
    // Each notification with true counts up; the registration is dropped at the end of the block,
    // which the later check of dropped relies on.
    auto registration = sync->registerConnectionListener([&](bool up) { dropped += up ? 1 : 0; });
    EXPECT_TRUE(eventually([&] { return dropped.load() >= 1; })) << "told when connected";
  }
  const int droppedBefore = dropped.load();
  auto registration = async->registerConnectionListener([&](bool up) { kept += up ? 1 : 0; });
  EXPECT_TRUE(eventually([&] { return kept.load() >= 1; }));
  // The pause lets a notification still under way arrive before keptBefore is read.
  std::this_thread::sleep_for(200ms);
  const int keptBefore = kept.load();
  // Dropping the simulator's connections forces a reconnection, which the kept listener must
  // report.
  sim->dropConnections();
  EXPECT_TRUE(eventually([&] { return kept.load() > keptBefore; })) << "the registered listener hears the reconnection";
  EXPECT_EQ(dropped.load(), droppedBefore) << "a dropped registration hears nothing";

  // A call started before close still completes with its result.
  auto pending = async->RPC_SetPower(true);
  async->close();
  EXPECT_TRUE(pending.get()) << "close leaves a pending call alone";
  try {
    async->RPC_SetPower(true);
    ADD_FAILURE() << "a closed client called";
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "OPC UA client closed");
  }
  // After close, both new calls and asyncConnect throw IllegalStateException.
  EXPECT_THROW(async->asyncConnect(), orv::dax::IllegalStateException);
  sync->close();
  EXPECT_TRUE(sync->RPC_SetPower(true)) << "a synchronous client's close does nothing";
}

TEST_F(OpcUaClients, APendingCallKeepsItsConnectionWhenTheLastEntityGoes) {
  const std::string power = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower";
  // Runs with and without close before destruction, each time with a SetPower call delayed by 1 s
  // still pending.
  for (const bool closeFirst : {true, false}) {
    SCOPED_TRACE(closeFirst ? "closed, then destroyed" : "destroyed");
    auto async = client<brixlcsif::SaCmdsAsync>("SaCmds");  // the only entity of the endpoint
    sim->delayCalls(power, 1000ms, 1);
    auto pending = async->RPC_SetPower(true);
    if (closeFirst) async->close();
    // Destroying the endpoint's only entity must leave the connection to the pending call, whose
    // future must resolve within 10 s.
    async.reset();
    ASSERT_TRUE(brix::testing::readyWithin(pending, std::chrono::seconds(10)));
    EXPECT_TRUE(pending.get());
  }
}

// The simulator's command URI with the port of `port` instead: nothing listens there.
std::string unreachableCommandUri(const LcsSimulator& sim, unsigned short port) {
  // Replaces only ":<simulator port>/" with the given port, leaving the node ids in place.
  std::string uri = commandUri(sim, "SaCmds");
  const std::string simPort = ":" + std::to_string(sim.port()) + "/";
  uri.replace(uri.find(simPort), simPort.size(), ":" + std::to_string(port) + "/");
  return uri;
}

TEST_F(OpcUaClients, ACallNeverSubmittedFailsWithItsOwnCauseNotAsAReplyTimeOut) {
  // The port from freePort serves as one where nothing listens, as unreachableCommandUri expects.
  const int closed = brix::testing::freePort();
  const std::string port = std::to_string(closed);
  const std::string uri = unreachableCommandUri(*sim, closed);
  // Reply time 5 s and submit timeout 300 ms: the call must fail with BadTimeout from not
  // connecting, not with the reply-time TimeoutException.
  auto sync = opcRegistered().getClient<brixlcsif::SaCmdsSync>(
      orv::dax::Uri(uri), {std::make_shared<orv::dax::rr::qos::ReplyTime>(std::chrono::milliseconds(5000))},
      {{"opc.asyncCallSubmitTimeoutMs", "300"}});
  const auto start = std::chrono::steady_clock::now();
  try {
    sync->RPC_SetPower(true);
    ADD_FAILURE() << "answered";
  } catch (const orv::dax::TimeoutException& e) {
    ADD_FAILURE() << "reported as a reply time-out: " << e.what();
  } catch (const orv::dax::util::OpcUaException& e) {
    EXPECT_EQ(e.status(), UA_STATUSCODE_BADTIMEOUT);
    const std::string prefix = "BadTimeout: not connected to opc.tcp://127.0.0.1:" + port +
                               "/ before the deadline; last attempt: ";
    EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
  }
  // Well under the 5 s reply time, so the 300 ms submit timeout ended the call.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
}

// Properties given to loadDax are every entity's defaults; an entity's own value wins.
TEST_F(OpcUaClients, TheMiddlewaresPropertiesAreTheDefaultsOfItsEntities) {
  const orv::dax::Uri uri(unreachableCommandUri(*sim, brix::testing::freePort()));
  auto& factory = orv::dax::QapFactory::getInstance();
  // Replaces the "opc" registration with a middleware whose default submit timeout is 2500 ms.
  factory.unregisterDax("opc");
  factory.registerDax("opc", orv::dax::loadDax("opcua", {{"opc.asyncCallSubmitTimeoutMs", "2500"}}));
  struct Case {
    orv::dax::Dax::Properties properties;
    std::chrono::milliseconds atLeast, below;
  };
  // No property gives a failure after about 2.5 s; an entity's own 300 ms gives one after about
  // 0.3 s; the 20 s reply time ends neither.
  const std::vector<Case> cases{{{}, 2400ms, 10000ms}, {{{"opc.asyncCallSubmitTimeoutMs", "300"}}, 250ms, 2000ms}};
  for (const Case& c : cases) {
    auto sync = factory.getClient<brixlcsif::SaCmdsSync>(
        uri, {std::make_shared<orv::dax::rr::qos::ReplyTime>(std::chrono::milliseconds(20000))}, c.properties);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(sync->RPC_SetPower(true), orv::dax::util::OpcUaException);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
  }
  // Unregistering makes the next opcRegistered load the middleware again without these properties.
  factory.unregisterDax("opc");
}

TEST_F(OpcUaClients, ANegativeReplyTimeTimesOutAtOnce) {
  // A negative reply time has already run out when the call starts.
  const orv::dax::rr::qos::QoSList qos{std::make_shared<orv::dax::rr::qos::ReplyTime>(std::chrono::milliseconds(-5))};
  auto sync = client<brixlcsif::SaCmdsSync>("SaCmds", qos);
  auto async = client<brixlcsif::SaCmdsAsync>("SaCmds", qos);
  const std::string power = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower";
  // Delays every SetPower call by 3 s (no count given) until reset below; earlier calls are
  // discarded so the final check sees only these.
  sim->delayCalls(power, 3000ms);
  sim->calls(true);
  const auto start = std::chrono::steady_clock::now();
  try {
    sync->RPC_SetPower(true);
    ADD_FAILURE() << "answered";
  } catch (const orv::dax::TimeoutException& e) {
    EXPECT_STREQ(e.what(), "timeout when waiting for data");
  }
  auto pending = async->RPC_SetPower(true);
  // The async future must fail with BadTimeout within 1 s rather than wait for the delayed method.
  ASSERT_TRUE(brix::testing::readyWithin(pending, std::chrono::milliseconds(1000)));
  try {
    pending.get();
    ADD_FAILURE() << "answered";
  } catch (const orv::dax::util::OpcUaException& e) {
    EXPECT_EQ(e.status(), UA_STATUSCODE_BADTIMEOUT);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  sim->delayCalls(power, 0ms);
  EXPECT_TRUE(sim->calls(true).empty()) << "a call whose time has run out is not sent";
}

}  // namespace
