// The program against the controller simulator: its whole output, its exit status and what
// the server received.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <lcs_sim/ChildProcess.h>
#include <lcs_sim/LcsSimulator.h>

using namespace std::chrono_literals;
using brix::test::ChildProcess;
using brix::test::LcsSimulator;
namespace json = boost::json;

namespace {

// The object every call of the sequence addresses; each method id is this text, '#', and the
// method name.
const std::string kHarness = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness";
const std::string kForceSetpoint = "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint";

// The command URI's fragment as the OPC UA back-end writes it.
const std::string kCommandFragment =
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness%23RPC_SetPower,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness%23RPC_ForceSetpoint,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness%23RPC_PositionSetpoint,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness%23RPC_EnableActuation,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation%23RPC_SetDegradedMode,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation%23RPC_Stop";
// The three telemetry nodes as they are, with no '#' to escape.
const std::string kDataAccessFragment =
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length,"
    "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force";

// status stays -1 unless the child exited normally before the deadline.
struct Result {
  std::vector<std::string> lines;
  int status = -1;
};

class LcsCallAgainstSimulator : public ::testing::Test {
 protected:
  // "127.0.0.1:<port>", as LCSCALL_SERVER takes it.
  std::string address() const { return sim.endpoint().substr(std::string("opc.tcp://").size()); }
  // The server part of the URIs the program prints, as serverUri builds it from host:port.
  std::string server() const { return "opc.rr://" + address() + "/"; }

  Result lcscall(const std::vector<std::string>& args, const std::string& serverAddress = "") {
    // Run under env so that LCSCALL_SERVER is set for the child only; an empty serverAddress means
    // the simulator's own address.
    std::vector<std::string> argv = {"/usr/bin/env", "LCSCALL_SERVER=" + (serverAddress.empty() ? address() : serverAddress),
                                     LCSCALL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // mkstemp gives a unique name; the file is closed, handed to ChildProcess by name, and removed
    // once the child is gone.
    char stderrFile[] = "/tmp/lcscall-stderr-XXXXXX";
    const int fd = ::mkstemp(stderrFile);
    if (fd < 0) throw std::runtime_error("no temporary file");
    ::close(fd);
    Result result;
    {
      ChildProcess child(argv, stderrFile);
      // One 60 s deadline covers both reading every line and waiting for the exit.
      const auto deadline = ChildProcess::Clock::now() + 60s;
      while (auto line = child.readLine(deadline)) result.lines.push_back(*line);
      const auto status = child.waitExit(deadline);
      if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
    }
    ::unlink(stderrFile);
    return result;
  }

  // answers are the printed answers in call order; with only two, the golden ends after the vector
  // length line, as when the third command fails.
  std::vector<std::string> commandsGolden(const std::vector<std::string>& answers) const {
    std::vector<std::string> lines = {"LCS SA cmds URI: " + server() + "#" + kCommandFragment,
                                      "RPC SetPower:" + answers[0], "RPC SetPower (again):" + answers[1],
                                      "vector length:15"};
    if (answers.size() > 2) lines.push_back("RPC ForceSetpoint:" + answers[2]);
    if (answers.size() > 3) lines.push_back("RPC PositionSetpoint:" + answers[3]);
    if (answers.size() > 4) lines.push_back("RPC EnableActuation:" + answers[4]);
    return lines;
  }

  std::vector<std::string> calledMethods() {
    std::vector<std::string> methods;
    // Method ids in the order the simulator recorded them.
    for (const auto& call : sim.calls()) methods.push_back(json::value_to<std::string>(call.at("methodId")));
    return methods;
  }

  LcsSimulator sim;
};

TEST_F(LcsCallAgainstSimulator, CommandModeSendsTheSequenceAndPrintsEachAnswer) {
  const Result r = lcscall({});
  EXPECT_EQ(r.lines, commandsGolden({"true", "true", "true", "true", "true"}));
  EXPECT_EQ(r.status, 0);

  const json::array calls = sim.calls();
  // Five calls: SetPower twice, then the other three; SetDegradedMode and Stop are in the URI but
  // not in the sequence.
  ASSERT_EQ(calls.size(), 5u);
  const std::vector<std::string> methods = {"RPC_SetPower", "RPC_SetPower", "RPC_ForceSetpoint", "RPC_PositionSetpoint",
                                            "RPC_EnableActuation"};
  json::array ones;
  for (int i = 0; i < 15; ++i) ones.emplace_back(1);
  // The setpoints reach the server as a Double array of fifteen ones, and EnableActuation's 0 as a
  // Byte.
  const json::value inputs[] = {
      json::parse(R"([{"dataType":"Boolean","array":false,"value":true}])"),
      json::parse(R"([{"dataType":"Boolean","array":false,"value":true}])"),
      json::array{json::object{{"dataType", "Double"}, {"array", true}, {"value", ones}}},
      json::array{json::object{{"dataType", "Double"}, {"array", true}, {"value", ones}}},
      json::parse(R"([{"dataType":"Byte","array":false,"value":0}])"),
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].at("methodId"), json::value(kHarness + "#" + methods[i])) << i;
    // Every call goes to the harness object; the CELL object never appears.
    EXPECT_EQ(calls[i].at("objectId"), json::value(kHarness)) << i;
    EXPECT_EQ(calls[i].at("inputs"), inputs[i]) << i;
  }
}

TEST_F(LcsCallAgainstSimulator, AFalseAnswerIsPrintedAndTheSequenceGoesOn) {
  sim.setCallResult(kHarness + "#RPC_ForceSetpoint", false);
  // "DA" as the second argument still means command mode.
  const Result r = lcscall({"anything", "DA"});
  EXPECT_EQ(r.lines, commandsGolden({"true", "true", "false", "true", "true"}));
  EXPECT_EQ(r.status, 0);
}

TEST_F(LcsCallAgainstSimulator, AFailingCommandEndsTheRunWithAnExcLine) {
  // The failure comes back as an exception, so run prints the EXC line and returns 1 right after
  // the two SetPower lines and the vector length.
  sim.failNextCall(kHarness + "#RPC_ForceSetpoint", "BadInternalError");
  const Result r = lcscall({});
  std::vector<std::string> golden = commandsGolden({"true", "true"});
  golden.push_back("EXC: RPC call failed: BadInternalError");
  EXPECT_EQ(r.lines, golden);
  EXPECT_EQ(r.status, 1);
  // The commands after it are not sent.
  EXPECT_EQ(calledMethods(), (std::vector<std::string>{kHarness + "#RPC_SetPower", kHarness + "#RPC_SetPower",
                                                        kHarness + "#RPC_ForceSetpoint"}));
}

TEST_F(LcsCallAgainstSimulator, DataAccessModePrintsTheAppliedForceSetpoints) {
  const std::string uriLine = "LCS SA meas_fast URI: " + server() + "#" + kDataAccessFragment;
  Result r = lcscall({"DA"});
  // The simulator holds fifteen zeros here by default; eleven are shown, then ", ...".
  EXPECT_EQ(r.lines, (std::vector<std::string>{uriLine, "read setpoints from OPC: {15}[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...]"}));
  EXPECT_EQ(r.status, 0);

  json::array values;
  for (double v : {1.5, -2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 0.125}) values.emplace_back(v);
  sim.setValue(kForceSetpoint, values);
  // Exactly eleven values, so no ", ..."; -2.0 prints as -2 and 0.125 in full.
  r = lcscall({"DA", "ignored"});
  EXPECT_EQ(r.lines, (std::vector<std::string>{uriLine, "read setpoints from OPC: {11}[1.5, -2, 3, 4, 5, 6, 7, 8, 9, 10, 0.125]"}));
  EXPECT_EQ(r.status, 0);
  // Data access only reads; it makes no method calls.
  EXPECT_TRUE(sim.calls().empty());
}

TEST_F(LcsCallAgainstSimulator, AFailedReadPrintsNothingButTheExcLine) {
  // A bad status on the node makes the read throw; the URI line is already out, the setpoint line
  // never is.
  sim.setValues(json::array{json::object{{"nodeId", kForceSetpoint}, {"value", json::array{1.0}}, {"status", "BadSensorFailure"}}});
  const Result r = lcscall({"DA"});
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "LCS SA meas_fast URI: " + server() + "#" + kDataAccessFragment,
                         "EXC: data access read of ns=4;s=" + kForceSetpoint + " failed: BadSensorFailure"}));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
