// The position step machine: the reached and timed-out checks on a hand-set clock, and the
// logging thread's life from send attempt to send attempt, clean-up and destruction.
#include "brix/aimrunner/positionSteps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include "AimRunnerTestSupport.h"
#include "brix/aimrunner/aimRunner.h"
#include "brix/testing/Wait.h"

namespace brix::aimrunner::test {
namespace {

using State = LcsBasedSteps::NextState;
using brixif::MovementState;

// Logs until told to stop; counts the threads started and ended.
class TestPositionSteps : public PositionSteps {
 public:
  TestPositionSteps(std::shared_ptr<LcsRrConnBaseGoal> conn, double timeoutMs)
      : PositionSteps(std::move(conn), "pos", timeoutMs) {}
  ~TestPositionSteps() override { StopLogging(); }

  bool SendCommand() override {
    // The previous attempt's thread has ended before this one sends.
    runningAtSend.push_back(started.load() - ended.load());
    ++sends;
    return sendResult;
  }
  void LogPosition() override {
    ++started;
    while (!IsStopLoggingRequired()) std::this_thread::sleep_for(1ms);
    ++ended;
  }

  bool sendResult = true;
  int sends = 0;
  std::vector<int> runningAtSend;
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
};

struct Check {
  const char* name;
  MovementState movement;
  double movementTs;
  double sentTs;
  int elapsedMs;
  double timeoutMs;
  bool result;
  State state;
  Progress progress;
  int countdown;
  std::vector<std::string> logs;
};

// Test names, not bytes, in the listing.
void PrintTo(const Check& c, std::ostream* os) { *os << c.name; }

// clang-format off
const std::vector<Check> CHECKS{
    // name, movement, movement ts, sent ts, elapsed ms, timeout ms, result, state, progress, countdown, logs
    {"settled and newer: reached", MovementState::SETTLED, 2.0, 1.0, 10, 100, true,
     State::DONE, Progress::REACHED, 1, {"INFO ApplySetpoint: setpoint reached"}},
    {"settled but not newer: waits", MovementState::SETTLED, 1.0, 1.0, 10, 100, true,
     State::CHECK_IF_REACHED, Progress::WORKING, 2, {}},
    {"newer but moving: waits", MovementState::MOVING, 2.0, 1.0, 10, 100, true,
     State::CHECK_IF_REACHED, Progress::WORKING, 2, {}},
    {"elapsed equal to the timeout: waits", MovementState::MOVING, 2.0, 1.0, 100, 100, true,
     State::CHECK_IF_REACHED, Progress::WORKING, 2, {}},
    {"elapsed beyond the timeout: timed out", MovementState::MOVING, 2.0, 1.0, 101, 100, false,
     State::DONE, Progress::TIMEDOUT, 1, {"ERROR ApplySetpoint: setpoints not reached in time"}},
    {"settled at the time-out: reached first", MovementState::SETTLED, 2.0, 1.0, 500, 100, true,
     State::DONE, Progress::REACHED, 1, {"INFO ApplySetpoint: setpoint reached"}},
};
// clang-format on

class PositionCheck : public ::testing::TestWithParam<Check> {};

TEST_P(PositionCheck, ReachedComesBeforeTimedOut) {
  const Check& c = GetParam();
  Logs logs;
  ManualClock clock;
  auto conn = std::make_shared<TestConnGoal>();
  TestPositionSteps steps(conn, c.timeoutMs);
  steps.SetClock(clock.clock());
  auto goal = std::make_shared<Goal>("g");
  steps.SetGoal(goal);
  steps.SetInternalState(State::CHECK_IF_REACHED);
  steps.SetSentTime(clock.now());
  steps.SetMovementState(c.movement);
  steps.SetMovementTimestamp(c.movementTs);
  steps.SetSentCmdTimestamp(c.sentTs);
  clock.advance(std::chrono::milliseconds(c.elapsedMs));
  EXPECT_EQ(steps.CheckIfReached(), c.result);
  EXPECT_EQ(steps.GetInternalState(), c.state);
  EXPECT_EQ(goal->GetProgress(), c.progress);
  EXPECT_EQ(steps.GetCountdown(), c.countdown);
  EXPECT_EQ(logs.texts("goal"), c.logs);
}

INSTANTIATE_TEST_SUITE_P(Table, PositionCheck, ::testing::ValuesIn(CHECKS),
                         [](const auto& info) { return "check" + std::to_string(info.index); });

TEST(PositionSteps, EverySendAttemptStartsALoggingThreadAfterJoiningThePrevious) {
  TestPositionSteps steps(std::make_shared<TestConnGoal>(), 1000);
  steps.sendResult = false;
  steps.SetGoal(std::make_shared<Goal>("g"));
  steps.Next();  // init
  const auto unsent = steps.GetSentTime();
  steps.Next();
  EXPECT_TRUE(steps.GetLoggingThread().joinable()) << "a failed send starts one too";
  EXPECT_FALSE(steps.IsStopLoggingRequired());
  EXPECT_EQ(steps.GetSentTime(), unsent);
  steps.sendResult = true;
  steps.Next();
  EXPECT_EQ(steps.GetInternalState(), State::CHECK_IF_REACHED);
  EXPECT_EQ(steps.runningAtSend, (std::vector<int>{0, 0}));
  EXPECT_TRUE(steps.GetLoggingThread().joinable());
  steps.Cleanup();
  EXPECT_FALSE(steps.GetLoggingThread().joinable());
  EXPECT_EQ(steps.started.load(), 2);
  EXPECT_EQ(steps.ended.load(), 2);
}

TEST(PositionSteps, CleanupOfADoneMachineStillStopsItsThread) {
  TestPositionSteps steps(std::make_shared<TestConnGoal>(), 1000);
  steps.SetGoal(std::make_shared<Goal>("g"));
  steps.ProceduresAfterSend(true);
  steps.SetInternalState(State::DONE);
  steps.Cleanup();
  EXPECT_FALSE(steps.GetLoggingThread().joinable());
  EXPECT_TRUE(steps.IsStopLoggingRequired());
  steps.StopLogging();  // a second stop returns at once
}

TEST(PositionSteps, StartingAgainOrDestroyingWithARunningThreadJoinsItFirst) {
  auto steps = std::make_unique<TestPositionSteps>(std::make_shared<TestConnGoal>(), 1000);
  steps->ProceduresAfterSend(false);
  steps->ProceduresAfterSend(false);  // would overwrite a joinable thread
  EXPECT_EQ(steps->ended.load(), 1);
  EXPECT_TRUE(steps->GetLoggingThread().joinable());

  // The base's destructor ends a thread that no one stopped.
  class Plain : public PositionSteps {
   public:
    Plain() : PositionSteps(nullptr, "plain", 1) {}
    bool SendCommand() override { return true; }
    void LogPosition() override {
      entered.store(true);
      while (!IsStopLoggingRequired()) std::this_thread::sleep_for(1ms);
    }
    std::atomic<bool> entered{false};
  };
  auto plain = std::make_unique<Plain>();
  plain->ProceduresAfterSend(true);
  ASSERT_TRUE(plain->GetLoggingThread().joinable());
  ASSERT_TRUE(brix::testing::eventually([&] { return plain->entered.load(); }));
  plain.reset();
  steps.reset();
}

// The driver destroys machines without cleaning them up; it stops a logging thread that may
// not have reached LogPosition yet before any part of the machine goes. No wait for the thread.
TEST(PositionSteps, TheDriverStopsTheLoggingThreadBeforeDestroyingTheMachine) {
  class Quiet : public PositionSteps {  // does not stop its thread itself
   public:
    explicit Quiet(std::shared_ptr<LcsRrConnBaseGoal> conn) : PositionSteps(std::move(conn), "quiet", 60000) {}
    bool SendCommand() override { return true; }
    void LogPosition() override {
      while (!IsStopLoggingRequired()) std::this_thread::sleep_for(1ms);
    }
  };
  auto conn = std::make_shared<TestConnGoal>();
  // Two passes: init, then the send that starts the logging thread.
  auto sending = [&](AimRunner& runner, unsigned int id) {
    auto steps = std::make_unique<Quiet>(conn);
    steps->SetGoal(std::make_shared<Goal>("g"));
    steps->SetPeriod(1);
    runner.AddSteps(id, std::move(steps));
    runner.Drive();
    runner.Drive();
  };
  const std::vector<std::pair<const char*, std::function<void()>>> destroyers = {
      {"RemoveSteps",
       [&] {
         AimRunner runner;
         sending(runner, 1);
         runner.RemoveSteps(1);
       }},
      {"AddSteps under the same id",
       [&] {
         AimRunner runner;
         sending(runner, 1);
         runner.AddSteps(1, std::make_unique<Quiet>(conn));
       }},
      {"the driver's destructor",
       [&] {
         AimRunner runner;
         sending(runner, 1);
         sending(runner, 2);
       }},
  };
  for (const auto& [name, destroy] : destroyers) {
    SCOPED_TRACE(name);
    for (int round = 0; round < 50; ++round) destroy();
  }
}

// The logging thread reports the movement; the driving thread sees it and reaches the goal.
TEST(PositionSteps, MovementReportedByTheLoggingThreadReachesTheGoal) {
  class Reporting : public TestPositionSteps {
   public:
    using TestPositionSteps::TestPositionSteps;
    ~Reporting() override { StopLogging(); }
    void LogPosition() override {
      SetMovementState(MovementState::MOVING);
      SetMovementTimestamp(1.0);
      std::this_thread::sleep_for(2ms);
      SetMovementTimestamp(2.0);
      SetMovementState(MovementState::SETTLED);
      while (!IsStopLoggingRequired()) std::this_thread::sleep_for(1ms);
    }
  };
  Reporting steps(std::make_shared<TestConnGoal>(), 60000);
  auto goal = std::make_shared<Goal>("g");
  steps.SetGoal(goal);
  steps.SetSentCmdTimestamp(1.5);
  EXPECT_TRUE(brix::testing::eventually([&] {
    steps.Next();
    return goal->IsDone();
  }));
  EXPECT_EQ(goal->GetProgress(), Progress::REACHED);
  EXPECT_FALSE(steps.GetLoggingThread().joinable());
}

}  // namespace
}  // namespace brix::aimrunner::test
