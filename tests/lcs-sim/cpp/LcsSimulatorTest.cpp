/*
 * Tests the LcsSimulator fixture end to end: distinct loopback ports, the parsed node list, values
 * written and read back, refused requests and their texts, dropped connections, restart and stop,
 * and start failures that end in bounded time. RawConnection speaks just enough of the OPC UA TCP
 * transport to send a hello and read the reply's message type, so the server is checked without a
 * client library. processExists confirms that a child pid is gone after stop or restart.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lcs_sim/LcsSimulator.h"

namespace {

using brix::test::LcsSimulator;
using brix::test::LcsSimulatorError;
using brix::test::LcsSimulatorOptions;
using namespace std::chrono_literals;
namespace json = boost::json;

// A method that exists in the node list, so the rules set on it are accepted; only the unknown
// status code and the zero count make it fail.
const char kStop[] = "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop";

// Signal 0 only probes the pid. Success, or an error other than ESRCH such as EPERM, means the
// process still exists. A zombie also counts, so false means the child was reaped too.
bool processExists(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// A plain TCP connection to the simulator, enough for the transport's hello.
class RawConnection {
 public:
  // SOCK_CLOEXEC keeps the socket from being inherited across exec. A failed connect is recorded,
  // not thrown, so a test can expect a refused connection.
  explicit RawConnection(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  bool connected() const { return connected_; }

  // Sends HEL; returns the reply's message type ("ACK" or "ERR"), or nothing.
  std::optional<std::string> hello(const std::string& endpoint) {
    // Header: message type HEL and chunk type F. Its last 4 bytes hold the little-endian total
    // size, patched in below once the body is known.
    std::vector<unsigned char> m{'H', 'E', 'L', 'F', 0, 0, 0, 0};
    // Appends v little-endian, low byte first.
    const auto u32 = [&m](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) m.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    u32(0);      // protocol version
    u32(65536);  // receive buffer
    u32(65536);  // send buffer
    u32(0);      // max message size
    u32(0);      // max chunk count
    u32(static_cast<std::uint32_t>(endpoint.size()));
    m.insert(m.end(), endpoint.begin(), endpoint.end());
    // The size counts the 8-byte header, the six 4-byte fields and the endpoint: a 25-byte
    // endpoint gives 8 + 24 + 25 = 57.
    const auto size = static_cast<std::uint32_t>(m.size());
    for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE. A short
    // send counts as failure.
    if (::send(fd_, m.data(), m.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(m.size())) return std::nullopt;
    char reply[8];
    std::size_t got = 0;
    // Reads exactly the 8-byte reply header, over as many recv calls as needed, with each wait
    // bounded to 5 s. The body is left unread.
    while (got < sizeof reply) {
      if (!readable(5000ms)) return std::nullopt;
      const ssize_t n = ::recv(fd_, reply + got, sizeof reply - got, 0);
      if (n <= 0) return std::nullopt;
      got += static_cast<std::size_t>(n);
    }
    // The first three bytes carry the message type.
    return std::string(reply, 3);
  }

  // True when the peer closed the connection within the wait.
  bool closedWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      // Polls in 100 ms steps, so the deadline is checked at least that often.
      if (!readable(100ms)) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero bytes means end of stream, and an error also counts as closed. Any data received is
      // discarded and the wait goes on.
      if (n <= 0) return true;
    }
    return false;
  }

 private:
  bool readable(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    // A result of 1 means readable or hung up. A timeout (0) and an error (-1) both report not
    // readable.
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 1;
  }

  int fd_;
  bool connected_ = false;
};

// Two simulators running at once must get different nonzero ports, and each must answer a raw
// hello on its own endpoint.
TEST(LcsSimulator, StartsOnFreeLoopbackPortsAndAnswersTheTransportHello) {
  LcsSimulator a;
  LcsSimulator b;
  EXPECT_NE(a.port(), 0);
  EXPECT_NE(a.port(), b.port());
  for (auto* sim : {&a, &b}) {
    EXPECT_EQ(sim->endpoint(), "opc.tcp://127.0.0.1:" + std::to_string(sim->port()));
    EXPECT_EQ(sim->namespaceIndex(), 4);
    RawConnection connection(sim->port());
    ASSERT_TRUE(connection.connected());
    EXPECT_EQ(connection.hello(sim->endpoint()), "ACK");
  }
}

TEST(LcsSimulator, NodeListHasEveryTopicFieldDataAccessNodeAndCommand) {
  const auto nodes = LcsSimulator::nodeList();
  std::size_t fields = 0;
  for (const auto& topic : nodes.at("topics").as_array()) fields += topic.at("fields").as_array().size();
  EXPECT_EQ(fields, 160u);
  EXPECT_EQ(nodes.at("variables").as_array().size(), 159u + 3u);  // one variable serves two topics
  std::size_t commands = 0;
  std::set<std::string> objects;
  for (const auto& service : nodes.at("services").as_array()) {
    for (const auto& command : service.at("commands").as_array()) {
      ++commands;
      // A set, so the three objects compare equal however many commands each one has.
      objects.insert(json::value_to<std::string>(command.at("objectId")));
    }
  }
  EXPECT_EQ(commands, 12u);
  const auto fast = LcsSimulator::topicNodeIds("SaMeasurements_fast");
  ASSERT_EQ(fast.size(), 119u);
  EXPECT_EQ(fast.front(), "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrappliedforcesetpoint");
  EXPECT_EQ(fast.back(), "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.nActuatorState_14_bMoving");
  EXPECT_THROW(LcsSimulator::topicNodeIds("Nope"), LcsSimulatorError);
  EXPECT_EQ(objects, (std::set<std::string>{"IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation",
                                            "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage",
                                            "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness"}));
}

TEST(LcsSimulator, ValuesSetAreReadBack) {
  LcsSimulator sim;
  // Covers a double array, an empty array, the largest unsigned 64-bit value as a decimal string,
  // a boolean, a negative integer and a double near the top of its range.
  const std::pair<const char*, json::value> cases[] = {
      {"IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrmirrorpos", json::array{1.5, -2.5, 3.25}},
      {"IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrcurrmirrorpos", json::array{}},
      {"IMPLEMENTATIONS.fb_MAIN_PS.stTLM.ltappliedpositiontimestamp", "18446744073709551615"},
      {"IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.bpsmainpowerswitchstate", true},
      {"IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate", -7},
      {"IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint", json::array{0.5, 1e300}},
  };
  for (const auto& [nodeId, value] : cases) {
    sim.setValue(nodeId, value);
    // The read reply nests the value inside value.value, next to dataType and array.
    EXPECT_EQ(sim.getValue(nodeId).at("value").at("value"), value) << nodeId;
  }
  // sourceTimeMs counts milliseconds since the Unix epoch, so 1500 reads back as 00:00:01.500 on
  // 1970-01-01.
  sim.setValues({{{"nodeId", "IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate"}, {"value", 3}, {"sourceTimeMs", 1500}}});
  const auto got = sim.getValue("IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate");
  EXPECT_EQ(got.at("value"), (json::object{{"dataType", "Int32"}, {"array", false}, {"value", 3}}));
  EXPECT_EQ(got.at("sourceTimestamp"), "1970-01-01T00:00:01.500Z");
}

TEST(LcsSimulator, RequestsTheSimulatorRefusesRaiseItsText) {
  LcsSimulator sim;
  // Each rule setter must be accepted here; clearRules then drops every rule so none affects what
  // follows.
  sim.failNextCall(kStop, "BadInternalError", 2);
  sim.delayCalls("*", 100ms);
  sim.setCallResult(kStop, false);
  sim.failNextWrite("IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate", "BadUserAccessDenied");
  sim.faultService("Read", "BadTooManyOperations");
  sim.delayService("Call", 50ms);
  sim.clearRules();
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { sim.failNextCall("x#RPC_Nope", "BadInternalError"); }, "no method \"x#RPC_Nope\""},
      {[&] { sim.failNextCall(kStop, "BadNoSuchThing"); }, "unknown status code \"BadNoSuchThing\""},
      {[&] { sim.failNextCall(kStop, "BadInternalError", 0); }, "count must be a non-zero integer"},
      {[&] { sim.delayCalls(kStop, -1ms); }, "\"ms\" must be a non-negative integer"},
      {[&] { sim.setValue("nope", 1); }, "no variable \"nope\""},
      {[&] { sim.setValue("IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate", "x"); },
       "Int32 expected, got \"x\""},
      {[&] { sim.command({{"cmd", "launch"}}); }, "unknown command \"launch\""},
  };
  for (const auto& [call, text] : cases) {
    try {
      call();
      ADD_FAILURE() << "no error for " << text;
    } catch (const LcsSimulatorError& e) {
      // Only the prefix is compared, so the simulator may add detail after the expected text.
      EXPECT_EQ(std::string(e.what()).substr(0, text.size()), text);
    }
  }
  // No client connected, and the refused requests left no recorded calls or writes. writes(true)
  // also clears the list.
  EXPECT_EQ(sim.stats(), (json::object{{"channels", 0}, {"sessions", 0}, {"subscriptions", 0}, {"monitoredItems", 0}}));
  EXPECT_TRUE(sim.calls().empty());
  EXPECT_TRUE(sim.writes(true).empty());
}

TEST(LcsSimulator, DropClosesConnectionsAndCanRefuseNewOnesForAWhile) {
  LcsSimulator sim;
  RawConnection first(sim.port());
  ASSERT_EQ(first.hello(sim.endpoint()), "ACK");
  // Without a down time only existing connections close, and the next connection is answered at
  // once.
  sim.dropConnections();
  EXPECT_TRUE(first.closedWithin(5000ms));

  RawConnection second(sim.port());
  ASSERT_EQ(second.hello(sim.endpoint()), "ACK");
  sim.dropConnections(1500ms);
  EXPECT_TRUE(second.closedWithin(5000ms));
  // Right after a drop with 1500 ms down time, a new connection is refused.
  EXPECT_FALSE(RawConnection(sim.port()).connected());
  // Accepted again once the time is over (bounded wait).
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool accepted = false;
  while (!accepted && std::chrono::steady_clock::now() < deadline) {
    RawConnection again(sim.port());
    // The port counts as serving again only once a hello is also answered with ACK.
    accepted = again.connected() && again.hello(sim.endpoint()) == std::optional<std::string>("ACK");
    if (!accepted) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(accepted);

  // The pid is taken before stop, because the process ends there.
  const int pid = sim.pid();
  sim.stop();
  EXPECT_FALSE(sim.running());
  EXPECT_FALSE(processExists(pid));
  EXPECT_THROW(sim.stats(), LcsSimulatorError);
  // A second stop must be a no-op, not an error.
  sim.stop();
}

TEST(LcsSimulator, RestartKeepsThePortAndNoProcessOutlivesTheFixture) {
  int firstPid = 0;
  int secondPid = 0;
  {
    LcsSimulator sim;
    const auto port = sim.port();
    firstPid = sim.pid();
    // The port must survive restart so a client can reconnect to the same endpoint.
    sim.restart();
    secondPid = sim.pid();
    EXPECT_NE(secondPid, firstPid);
    EXPECT_FALSE(processExists(firstPid));
    EXPECT_EQ(sim.port(), port);
    RawConnection connection(port);
    EXPECT_EQ(connection.hello(sim.endpoint()), "ACK");
    ASSERT_TRUE(sim.running());
  }
  // Leaving the scope runs the destructor, which must end and reap the second process as well.
  EXPECT_FALSE(processExists(secondPid));
}

TEST(LcsSimulator, StartFailuresAreBoundedAndExplained) {
  {
    LcsSimulatorOptions options;
    options.nodesFile = "/nonexistent/nodes.json";
    try {
      LcsSimulator sim(options);
      ADD_FAILURE() << "started without a node list";
    } catch (const LcsSimulatorError& e) {
      const std::string text = e.what();
      // rfind(prefix, 0) == 0 is a starts-with check. The captured stderr after the prefix varies.
      EXPECT_EQ(text.rfind("the simulator failed to start: ENOENT: no such file or directory, open "
                           "'/nonexistent/nodes.json'\nsimulator stderr:\n",
                           0),
                0u)
          << text;
    }
  }
  {
    LcsSimulatorOptions options;
    options.node = "/nonexistent/node";
    try {
      LcsSimulator sim(options);
      ADD_FAILURE() << "started without node";
    } catch (const LcsSimulatorError& e) {
      // The fixture must report exit status 127 with a "cannot run" line when the node executable
      // cannot be started.
      EXPECT_EQ(std::string(e.what()).rfind(
                    "the simulator ended before it was ready (exit status 127): cannot run /nonexistent/node\n", 0),
                0u)
          << e.what();
    }
  }
  {
    // A script that never becomes ready is killed after the start time-out.
    const std::string script = ::testing::TempDir() + "lcs-sim-silent-" + std::to_string(::getpid()) + ".js";
    // The script keeps node alive but never reports readiness, so only the start time-out can end
    // the wait.
    std::ofstream(script) << "setInterval(() => {}, 1000);\n";
    LcsSimulatorOptions options;
    options.script = script;
    options.startTimeout = 500ms;
    const auto started = std::chrono::steady_clock::now();
    try {
      LcsSimulator sim(options);
      ADD_FAILURE() << "a silent script counted as ready";
    } catch (const LcsSimulatorError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("the simulator was not ready within 500 ms", 0), 0u) << e.what();
    }
    // Five seconds covers the 500 ms time-out plus the kill. It shows the silent child is not
    // waited on for the default 60 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Runs after the try/catch, so the temporary script is removed whether or not the start failed
    // as expected.
    std::remove(script.c_str());
  }
}

}  // namespace
