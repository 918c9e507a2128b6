// An LCS-based step machine driven by the driver, its command sent through the OPC UA SA
// client to the controller simulator.
#include <gtest/gtest.h>
#include <lcs_sim/LcsSimulator.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "AimRunnerTestSupport.h"
#include "brix/aimrunner/aimRunner.h"
#include "brix/aimrunner/lcsBasedSteps.h"
#include "brix/connectivity/OpcUaUris.h"
#include "brixlcsif/brixlcsif.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/rr/qos/QoS.h"

namespace brix::aimrunner::test {
namespace {

using brix::test::LcsSimulator;

// The simulator records this string as the "methodId" of each call it receives; the tests count
// and check calls by comparing against it.
const char* const SET_POWER = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower";

// The application's side of the connection: an SA command client of the OPC UA middleware.
class SaConnection : public LcsRrConnBaseGoal {
 public:
  // Several connections can share the process-wide factory, so the "opc" DAX is registered only if
  // no earlier one did. The client targets the simulator's port on loopback and waits up to 10 s
  // for each reply.
  explicit SaConnection(unsigned short port) : LcsRrConnBaseGoal("lcs-sa") {
    auto& factory = orv::dax::QapFactory::getInstance();
    if (!factory.isDaxRegistered("opc")) factory.registerDax("opc", orv::dax::loadDax("opcua"));
    const auto uri = brix::connectivity::CreateOpcSaRrUri("opc.rr://127.0.0.1:" + std::to_string(port) + "/");
    client = factory.getClient<brixlcsif::SaCmdsSync>(
        uri, {std::make_shared<orv::dax::rr::qos::ReplyTime>(std::chrono::milliseconds(10000))});
    // The connection goal is REACHED only if the factory returned a client; otherwise it is
    // FAILED.
    SetProgress(client ? Progress::REACHED : Progress::FAILED);
  }
  // Reports 1 only while a client exists.
  std::uintptr_t IsSaCmdValid() override { return client ? 1 : 0; }
  std::unique_ptr<brixlcsif::SaCmdsSync> client;
};

class PowerOnSteps : public LcsBasedSteps {
 public:
  using LcsBasedSteps::LcsBasedSteps;
  // The static_cast holds only for a connection that really is an SaConnection. A successful call
  // depends on the simulator's result rule for SET_POWER.
  bool SendCommand() override { return static_cast<SaConnection&>(*GetLcsConnGoal()).client->RPC_SetPower(true); }
  // A send that succeeded counts as reached at once, with no status read back. The tests then
  // expect the connection's stakeholders to be empty.
  bool CheckIfReached() override {
    GetGoal()->SetProgress(Progress::REACHED);
    Cleanup();
    return true;
  }
};

class AgainstSimulator : public ::testing::Test {
 protected:
  // One simulator and one connection serve every test. The connection needs the simulator's port,
  // so the simulator is made first.
  static void SetUpTestSuite() {
    sim = std::make_unique<LcsSimulator>();
    conn = std::make_shared<SaConnection>(sim->port());
  }
  static void TearDownTestSuite() {
    // The client goes before the simulator it talks to.
    conn.reset();
    sim.reset();
  }
  void SetUp() override {
    // Every test starts with no result rules. The call log is read and its result discarded, so
    // that counts start from the test's own calls.
    sim->clearRules();
    sim->calls(true);
    // The steps and the goal both use id 1. The raw pointer is taken before ownership moves into
    // the runner and stays usable while the runner holds the machine.
    auto steps = std::make_unique<PowerOnSteps>(conn, "power");
    steps->SetPeriod(1);
    machine = steps.get();
    runner.AddSteps(1, std::move(steps));
    runner.AddGoal(1, goal);
  }
  void TearDown() override { runner.Shutdown(); }

  // Bounded: every pass waits at most the client's reply time.
  void driveUntil(const std::function<bool()>& condition, int passes = 50) {
    // The condition is checked before each pass, so one that already holds drives nothing. Fifty
    // passes at up to 10 s each bound the wait.
    for (int i = 0; i < passes && !condition(); ++i) runner.Drive();
  }
  std::size_t setPowerCalls() {
    std::size_t n = 0;
    // `at` throws for a recorded call without "methodId".
    for (const auto& c : sim->calls()) n += c.at("methodId").as_string() == SET_POWER ? 1 : 0;
    return n;
  }

  static std::unique_ptr<LcsSimulator> sim;
  static std::shared_ptr<SaConnection> conn;
  Logs logs;
  AimRunner runner;
  PowerOnSteps* machine = nullptr;
  std::shared_ptr<Goal> goal = std::make_shared<Goal>("power on");
};
std::unique_ptr<LcsSimulator> AgainstSimulator::sim;
std::shared_ptr<SaConnection> AgainstSimulator::conn;

TEST_F(AgainstSimulator, TheCommandReachesTheControllerAndTheGoalIsReached) {
  driveUntil([&] { return goal->IsDone(); });
  ASSERT_TRUE(goal->IsDone());
  EXPECT_EQ(goal->GetProgress(), Progress::REACHED);
  EXPECT_TRUE(conn->GetStakeholders().empty());
  const auto calls = sim->calls(true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].at("methodId").as_string(), SET_POWER);
  EXPECT_EQ(calls[0].at("inputs").as_array()[0].at("value").as_bool(), true);
}

TEST_F(AgainstSimulator, AFalseAnswerIsSentAgainUntilTheControllerAccepts) {
  // While the controller answers false, the machine stays in SEND_CMD, the goal stays WORKING and
  // the machine remains one of the connection's stakeholders.
  sim->setCallResult(SET_POWER, false);
  driveUntil([&] { return setPowerCalls() >= 3; });
  EXPECT_EQ(machine->GetInternalState(), LcsBasedSteps::NextState::SEND_CMD);
  EXPECT_EQ(goal->GetProgress(), Progress::WORKING);
  EXPECT_EQ(conn->GetStakeholders().count(machine), 1u);
  sim->setCallResult(SET_POWER, true);
  driveUntil([&] { return goal->IsDone(); });
  EXPECT_EQ(goal->GetProgress(), Progress::REACHED);
  EXPECT_TRUE(conn->GetStakeholders().empty());
}

TEST_F(AgainstSimulator, AFailedCallIsLoggedByTheDriverAndTriedAgain) {
  // Only one call fails, so the second send succeeds: exactly 2 SET_POWER calls.
  sim->failNextCall(SET_POWER, "BadInternalError");
  driveUntil([&] { return goal->IsDone(); });
  EXPECT_EQ(goal->GetProgress(), Progress::REACHED);
  EXPECT_EQ(setPowerCalls(), 2u);
  // The padding of 16 and 8 spaces matches the driver's column layout for state and progress;
  // exactly one such line is expected.
  const std::string line = "INFO Next Error: power send_cmd" + std::string(16, ' ') + " |  working" +
                           std::string(8, ' ') + ": RPC call failed: BadInternalError";
  const auto texts = logs.texts("aimrunner.AimRunner");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1) << ::testing::PrintToString(texts);
}

TEST_F(AgainstSimulator, ANullClientIsNotValidAndFailsTheGoal) {
  // Id 2 sits beside the suite's machine 1. The test expects the goal to fail with the "not valid"
  // error logged under "goal".
  auto broken = std::make_shared<TestConnGoal>(Progress::REACHED, 0);
  auto steps = std::make_unique<PowerOnSteps>(broken, "broken");
  steps->SetPeriod(1);
  runner.AddSteps(2, std::move(steps));
  auto other = std::make_shared<Goal>("broken");
  runner.AddGoal(2, other);
  driveUntil([&] { return other->IsDone(); });
  EXPECT_EQ(other->GetProgress(), Progress::FAILED);
  const auto texts = logs.texts("goal");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "ERROR broken: LCS Sa Cmd is not valid"), texts.end());
}

}  // namespace
}  // namespace brix::aimrunner::test
