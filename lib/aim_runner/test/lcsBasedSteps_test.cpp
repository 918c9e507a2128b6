// The LCS-based step machine, step by step: transitions, progress, stakeholders, log texts.
#include "brix/aimrunner/lcsBasedSteps.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

#include "AimRunnerTestSupport.h"

namespace brix::aimrunner::test {
namespace {

using State = LcsBasedSteps::NextState;

// Sends with the scripted results; a reaching check cleans up as a subclass's would.
class ScriptedSteps : public LcsBasedSteps {
 public:
  using LcsBasedSteps::LcsBasedSteps;
  // Returns the scripted results in order, then keeps repeating the last one; an empty script
  // always sends. For {false, false, true}, sends 0 and 1 fail and every later send succeeds.
  bool SendCommand() override {
    const bool sent = results.empty() ? true : results[std::min<std::size_t>(sends, results.size() - 1)];
    ++sends;
    return sent;
  }
  // A reaching check calls Cleanup, which moves the machine to DONE and drops its stake in the
  // connection.
  bool CheckIfReached() override {
    if (!reachOnCheck) return LcsBasedSteps::CheckIfReached();
    GetGoal()->SetProgress(Progress::REACHED);
    Cleanup();
    return true;
  }
  std::vector<bool> results;
  bool reachOnCheck = true;
  int sends = 0;
};

// NONE means no connection goal. NOT_REACHED is an idle connection. INVALID is reached, but
// command access returns 0.
enum class Conn { NONE, NOT_REACHED, REACHED, INVALID };

// The expected machine state, goal progress, done flag and stakeholder membership after one Next.
struct After {
  State state;
  Progress progress;
  bool done;
  bool stakeholder;
};

struct Scenario {
  const char* name;
  Conn conn;
  std::vector<bool> sendResults;
  // Index of the step before which the connection is set to REACHED. -1 never matches an index.
  int connReachedBeforeStep;  // -1: as set up
  State start;
  std::vector<After> steps;
  int sends;
  std::vector<std::string> logs;  // of the logger "goal", TRACE apart
};

// Test names, not bytes, in the listing.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

// In the second scenario the machine is already a stakeholder while blocked at INIT. Once the
// connection is reached it moves INIT to SEND_CMD, sends, checks, and reaches DONE without the
// stake. Only the step after that marks the goal done.
const std::vector<Scenario> SCENARIOS{
    {"no connection goal: failed, cleanup, done, then marked done",
     Conn::NONE,
     {},
     -1,
     State::INIT,
     {{State::CLEANUP, Progress::FAILED, false, false},
      {State::DONE, Progress::FAILED, false, false},
      {State::DONE, Progress::FAILED, true, false}},
     0,
     {"ERROR m setpoints failed LCS Goal is nullptr"}},
    {"blocked until the connection is reached, then sent and reached",
     Conn::NOT_REACHED,
     {},
     2,
     State::INIT,
     {{State::INIT, Progress::BLOCKED, false, true},
      {State::INIT, Progress::BLOCKED, false, true},
      {State::SEND_CMD, Progress::WORKING, false, true},
      {State::CHECK_IF_REACHED, Progress::WORKING, false, true},
      {State::DONE, Progress::REACHED, false, false},
      {State::DONE, Progress::REACHED, true, false},
      {State::DONE, Progress::REACHED, true, false}},
     1,
     {}},
    {"a send that fails is tried again at every step",
     Conn::REACHED,
     {false, false, true},
     -1,
     State::INIT,
     {{State::SEND_CMD, Progress::WORKING, false, true},
      {State::SEND_CMD, Progress::WORKING, false, true},
      {State::SEND_CMD, Progress::WORKING, false, true},
      {State::CHECK_IF_REACHED, Progress::WORKING, false, true}},
     3,
     {}},
    {"command access not valid: failed and done, nothing sent",
     Conn::INVALID,
     {},
     -1,
     State::INIT,
     {{State::SEND_CMD, Progress::WORKING, false, true},
      {State::DONE, Progress::FAILED, false, false},
      {State::DONE, Progress::FAILED, true, false}},
     0,
     {"ERROR m: LCS Sa Cmd is not valid"}},
    {"no connection goal at send time counts as access not valid",
     Conn::NONE,
     {},
     -1,
     State::SEND_CMD,
     {{State::DONE, Progress::FAILED, false, false}, {State::DONE, Progress::FAILED, true, false}},
     0,
     {"ERROR m: LCS Sa Cmd is not valid"}},
};

class LcsBasedStepsScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(LcsBasedStepsScenario, StepByStep) {
  const Scenario& s = GetParam();
  Logs logs;
  std::shared_ptr<TestConnGoal> conn;
  if (s.conn != Conn::NONE) {
    // NOT_REACHED starts the connection at IDLE, and INVALID gives it command access 0.
    conn = std::make_shared<TestConnGoal>(s.conn == Conn::NOT_REACHED ? Progress::IDLE : Progress::REACHED,
                                          s.conn == Conn::INVALID ? 0 : 1);
  }
  ScriptedSteps steps(conn, "m");
  steps.results = s.sendResults;
  auto goal = std::make_shared<Goal>("g");
  steps.SetGoal(goal);
  steps.SetInternalState(s.start);
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    // Switching here, before Next, lets the same step see the connection as reached.
    if (static_cast<int>(i) == s.connReachedBeforeStep) conn->SetProgress(Progress::REACHED);
    steps.Next();
    const After& want = s.steps[i];
    EXPECT_EQ(steps.GetInternalState(), want.state);
    EXPECT_EQ(goal->GetProgress(), want.progress);
    EXPECT_EQ(goal->IsDone(), want.done);
    if (conn) {
      EXPECT_EQ(conn->GetStakeholders().count(&steps), want.stakeholder ? 1u : 0u);
    }
  }
  EXPECT_EQ(steps.sends, s.sends);
  EXPECT_EQ(logs.texts("goal"), s.logs);
}

// Scenarios are named by index, because their descriptions contain spaces and colons, which test
// names cannot hold.
INSTANTIATE_TEST_SUITE_P(Table, LcsBasedStepsScenario, ::testing::ValuesIn(SCENARIOS),
                         [](const auto& info) { return "scenario" + std::to_string(info.index); });

// The clean-up's trace must come before the error entry. Command access is asked for exactly once.
TEST(LcsBasedSteps, AccessNotValidIsLoggedAfterTheCleanUp) {
  Logs logs;
  auto conn = std::make_shared<TestConnGoal>(Progress::REACHED, 0);
  ScriptedSteps steps(conn, "m");
  steps.SetGoal(std::make_shared<Goal>("g"));
  steps.SetInternalState(State::SEND_CMD);
  steps.Next();
  const auto all = logs.texts("goal", true);
  std::size_t cleanup = all.size(), error = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (IsTraceOf(all[i], "Cleanup")) cleanup = std::min(cleanup, i);
    if (all[i] == "ERROR m: LCS Sa Cmd is not valid") error = i;
  }
  ASSERT_LT(error, all.size());
  EXPECT_LT(cleanup, error);
  EXPECT_EQ(conn->queries, 1);
}

// The first send fails and leaves the default time point. The second send succeeds and records the
// clock's time, 5 ms later.
TEST(LcsBasedSteps, SentTimeIsRecordedOnlyForASentCommand) {
  ManualClock clock;
  ScriptedSteps steps(std::make_shared<TestConnGoal>(), "m");
  steps.SetClock(clock.clock());
  steps.results = {false, true};
  steps.SetGoal(std::make_shared<Goal>("g"));
  steps.SetInternalState(State::SEND_CMD);
  steps.Next();
  EXPECT_EQ(steps.GetSentTime(), std::chrono::steady_clock::time_point{});
  clock.advance(5ms);
  steps.Next();
  EXPECT_EQ(steps.GetSentTime(), clock.now());
  EXPECT_EQ(steps.GetInternalState(), State::CHECK_IF_REACHED);
}

// Without a goal, Next only warns and the state stays at INIT.
TEST(LcsBasedSteps, WithoutGoalNextOnlyWarns) {
  Logs logs;
  ScriptedSteps steps(std::make_shared<TestConnGoal>(), "m");
  steps.Next();
  EXPECT_EQ(steps.GetInternalState(), State::INIT);
  EXPECT_EQ(logs.texts("goal"), std::vector<std::string>{"WARN m: Goal is not defined"});
}

// Replacing a goal that is in progress logs INFO, removes the stake, restarts at INIT and leaves
// the old goal not done.
TEST(LcsBasedSteps, ReplaceGoalCleansUpAndRestartsAtInit) {
  Logs logs;
  auto conn = std::make_shared<TestConnGoal>();
  ScriptedSteps steps(conn, "m");
  auto first = std::make_shared<Goal>("first");
  steps.SetGoal(first);
  steps.Next();
  ASSERT_EQ(conn->GetStakeholders().count(&steps), 1u);
  auto second = std::make_shared<Goal>("second");
  steps.ReplaceGoal(second);
  EXPECT_EQ(steps.GetGoal(), second);
  EXPECT_EQ(steps.GetInternalState(), State::INIT);
  EXPECT_TRUE(conn->GetStakeholders().empty());
  EXPECT_FALSE(first->IsDone()) << "only the next step would mark it done";
  EXPECT_EQ(logs.texts("goal"), std::vector<std::string>{"INFO m setpoints redefined (this is okay)"});

  // A done machine restarts without the INFO.
  steps.Cleanup();
  ASSERT_EQ(steps.GetInternalState(), State::DONE);
  logs.clear();
  steps.ReplaceGoal(first);
  EXPECT_EQ(steps.GetInternalState(), State::INIT);
  EXPECT_TRUE(logs.texts("goal").empty());
}

// Cleanup changes neither state nor stakeholders when there is no goal or the machine is already
// DONE.
TEST(LcsBasedSteps, CleanupOfADoneOrGoallessMachineChangesNothing) {
  ScriptedSteps goalless(std::make_shared<TestConnGoal>(), "m");
  goalless.SetInternalState(State::SEND_CMD);
  goalless.Cleanup();
  EXPECT_EQ(goalless.GetInternalState(), State::SEND_CMD);

  auto conn = std::make_shared<TestConnGoal>();
  ScriptedSteps done(conn, "m");
  done.SetGoal(std::make_shared<Goal>("g"));
  done.SetInternalState(State::DONE);
  conn->SetStakeholder(&done, true);
  done.Cleanup();
  EXPECT_EQ(done.GetInternalState(), State::DONE);
  EXPECT_EQ(conn->GetStakeholders().count(&done), 1u);
}

// The default check never moves on by itself; only a Cleanup from outside ends the wait.
TEST(LcsBasedSteps, DefaultCheckWaitsUntilCleanedUpFromOutside) {
  ScriptedSteps steps(std::make_shared<TestConnGoal>(), "m");
  steps.reachOnCheck = false;
  steps.SetGoal(std::make_shared<Goal>("g"));
  steps.SetInternalState(State::CHECK_IF_REACHED);
  for (int i = 0; i < 3; ++i) steps.Next();
  EXPECT_EQ(steps.GetInternalState(), State::CHECK_IF_REACHED);
  steps.Cleanup();
  EXPECT_EQ(steps.GetInternalState(), State::DONE);
}

// State 7 has no text, so ToParamString throws std::out_of_range.
TEST(LcsBasedSteps, StateTextsAndTheirEnd) {
  ScriptedSteps steps(nullptr, "m");
  steps.SetInternalState(State::SEND_CMD);
  EXPECT_EQ(steps.ToParamString(), "send_cmd");
  steps.SetInternalState(State::CHECK_IF_REACHED);
  EXPECT_EQ(steps.ToParamString(), "check_if_reached");
  steps.SetInternalState(static_cast<State>(7));
  EXPECT_THROW(steps.ToParamString(), std::out_of_range);
}

// An exception from SendCommand reaches the caller of Next, and the state stays SEND_CMD, so the
// send is tried again at the next step.
TEST(LcsBasedSteps, ExceptionsOfTheSubclassReachTheCaller) {
  class Throwing : public ScriptedSteps {
   public:
    using ScriptedSteps::ScriptedSteps;
    bool SendCommand() override { throw std::runtime_error("no link"); }
  } steps(std::make_shared<TestConnGoal>(), "m");
  steps.SetGoal(std::make_shared<Goal>("g"));
  steps.SetInternalState(State::SEND_CMD);
  EXPECT_THROW(steps.Next(), std::runtime_error);
  EXPECT_EQ(steps.GetInternalState(), State::SEND_CMD);
}

}  // namespace
}  // namespace brix::aimrunner::test
