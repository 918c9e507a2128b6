// The driver: stepping cadence, errors of Next and Cleanup, AddGoal's checks, log layout.
#include "brix/aimrunner/aimRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "AimRunnerTestSupport.h"

namespace brix::aimrunner::test {
namespace {

// Records the passes in which it steps; behaviour injected per test.
class FakeSteps : public Steps {
 public:
  // The record is shared with the fixture, so it can still be read after the runner has destroyed
  // the machine.
  struct Record {
    std::vector<int> steppedAt;
    int cleanups = 0;
    int replaces = 0;
    bool destroyed = false;
  };
  FakeSteps(const std::string& name, std::shared_ptr<Record> record) : Steps(name), record_(std::move(record)) {}
  ~FakeSteps() override { record_->destroyed = true; }
  void Next() override {
    // Stores the fixture's pass number, so the expected lists are in passes counted from 1.
    record_->steppedAt.push_back(*pass);
    if (onNext) onNext(*this);
  }
  void Cleanup() override {
    ++record_->cleanups;
    if (onCleanup) onCleanup();
  }
  std::string ToParamString() const override { return "st"; }
  // The count goes up and then the base runs, and the base calls Cleanup, so each replace also
  // adds one clean-up.
  void ReplaceGoal(const std::shared_ptr<Goal>& goal) override {
    ++record_->replaces;
    Steps::ReplaceGoal(goal);
  }
  // Writes the countdown behind the runner's back, to show that a value written by Next does not
  // shift the cadence.
  void WriteCountdown(int value) { countdown_ = value; }

  std::shared_ptr<int> pass = std::make_shared<int>(0);
  std::function<void(FakeSteps&)> onNext;
  std::function<void()> onCleanup;

 private:
  std::shared_ptr<Record> record_;
};

class Driver : public ::testing::Test {
 protected:
  // The raw pointer stays valid only while the runner owns the machine; adding the same id again
  // destroys it.
  FakeSteps* add(unsigned int id, const std::string& name, bool withGoal = true) {
    records[id] = std::make_shared<FakeSteps::Record>();
    auto steps = std::make_unique<FakeSteps>(name, records[id]);
    steps->pass = pass;
    if (withGoal) steps->SetGoal(std::make_shared<Goal>(name + "-goal"));
    FakeSteps* raw = steps.get();
    runner.AddSteps(id, std::move(steps));
    return raw;
  }
  void drive(int passes) {
    for (int i = 0; i < passes; ++i) {
      // The counter goes up before Drive, so the first pass is 1.
      ++*pass;
      runner.Drive();
    }
  }
  Logs logs;
  AimRunner runner;
  std::shared_ptr<int> pass = std::make_shared<int>(0);
  std::map<unsigned int, std::shared_ptr<FakeSteps::Record>> records;
};

struct Cadence {
  const char* name;
  int period;
  bool nextWritesCountdownOne;
  std::vector<int> steppedAt;  // within 12 passes
};

// Test names, not bytes, in the listing.
void PrintTo(const Cadence& c, std::ostream* os) { *os << c.name; }

class DriverCadence : public Driver, public ::testing::WithParamInterface<Cadence> {};

// The countdown starts at 1, so pass 1 steps; the period then reloads it. With period 5 the pass
// numbers are 1, 6 and 11; with period 3 they are 1, 4, 7 and 10. Periods 0 and 1 both step at
// every pass.
TEST_P(DriverCadence, StepsWhenTheCountdownRunsDown) {
  const Cadence& c = GetParam();
  FakeSteps* steps = add(1, "m");
  steps->SetPeriod(c.period);
  if (c.nextWritesCountdownOne) steps->onNext = [](FakeSteps& s) { s.WriteCountdown(1); };
  drive(12);
  EXPECT_EQ(records[1]->steppedAt, c.steppedAt);
}

INSTANTIATE_TEST_SUITE_P(Table, DriverCadence,
                         ::testing::Values(Cadence{"period5", 5, false, {1, 6, 11}},
                                           Cadence{"period5_next_writes_1", 5, true, {1, 6, 11}},
                                           Cadence{"period3", 3, false, {1, 4, 7, 10}},
                                           Cadence{"period1", 1, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                                           Cadence{"period0", 0, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Driver, EmptyDriveWritesOnlyItsTrace) {
  runner.Drive();
  const auto all = logs.texts("aimrunner.AimRunner", true);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(IsTraceOf(all[0], "Drive")) << all[0];
}

// Machines with no goal, or a done goal, are skipped and their countdown stays at 1. Once a goal
// arrives after pass 3, the machine steps at pass 4 and then 5 passes later, at pass 9.
TEST_F(Driver, GoallessOrDoneMachinesKeepTheirCountdown) {
  FakeSteps* idle = add(1, "idle", false);
  FakeSteps* done = add(2, "done");
  done->GetGoal()->MarkAsDone(true);
  drive(3);
  EXPECT_TRUE(records[1]->steppedAt.empty());
  EXPECT_TRUE(records[2]->steppedAt.empty());
  EXPECT_EQ(idle->GetCountdown(), 1);
  EXPECT_EQ(done->GetCountdown(), 1);
  runner.AddGoal(1, std::make_shared<Goal>("late"));
  drive(6);
  EXPECT_EQ(records[1]->steppedAt, (std::vector<int>{4, 9}));
}

// A std::exception from Next is logged at INFO and the countdown is still reloaded to the period
// 5. The next machine is stepped in the same pass. LogFormat pads "name params" to 30 characters
// and "progress done" to 15.
TEST_F(Driver, AStdExceptionOfNextIsLoggedAndThePassGoesOn) {
  FakeSteps* failing = add(1, "bad");
  failing->onNext = [](FakeSteps&) { throw std::runtime_error("boom"); };
  add(2, "good");
  drive(1);
  EXPECT_EQ(records[2]->steppedAt, std::vector<int>{1});
  EXPECT_EQ(failing->GetCountdown(), 5);
  const std::string line = "INFO Next Error: " + runner.LogFormat(failing, 0) + ": boom";
  EXPECT_EQ(line, "INFO Next Error: bad st" + std::string(24, ' ') + " |  idle" + std::string(11, ' ') + ": boom");
  const auto texts = logs.texts("aimrunner.AimRunner");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1);
}

// A non-standard exception leaves Drive at once. The countdown stays 0 and later machines are not
// stepped, but the lock is released. On the next pass the countdown of 0 makes machine 1 step
// again, at pass 2.
TEST_F(Driver, AnyOtherExceptionLeavesDriveWithTheLockFree) {
  FakeSteps* failing = add(1, "bad");
  failing->onNext = [](FakeSteps&) { throw 42; };
  add(2, "later");
  ++*pass;
  EXPECT_THROW(runner.Drive(), int);
  EXPECT_EQ(failing->GetCountdown(), 0);
  EXPECT_TRUE(records[2]->steppedAt.empty());
  // Another thread can take the lock: AddSteps returns.
  auto adding = std::async(std::launch::async, [&] { add(3, "third"); });
  ASSERT_EQ(adding.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  failing->onNext = nullptr;
  drive(1);
  EXPECT_EQ(records[1]->steppedAt, (std::vector<int>{1, 2}));
  EXPECT_EQ(records[2]->steppedAt, std::vector<int>{2});
}

// The null check comes before the id lookup, so a null goal for the unknown id 7 still reports
// "goal is nullptr". No failed call replaces a goal.
TEST_F(Driver, AddGoalChecksTheGoalFirstThenTheMachine) {
  add(1, "m");
  struct Case {
    unsigned int id;
    bool goal;
    const char* error;
  };
  for (const Case& c :
       {Case{7, false, "AimRunner AddGoal: goal is nullptr"}, Case{1, false, "AimRunner AddGoal: goal is nullptr"},
        Case{7, true, "AimRunner AddGoal: There is no defined Steps to reach given goal"}}) {
    try {
      runner.AddGoal(c.id, c.goal ? std::make_shared<Goal>("x") : nullptr);
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  EXPECT_EQ(records[1]->replaces, 0);
}

// Only the identical pointer is kept as is; a different object with the same name is replaced with
// a clean-up. GetGoal gives nullptr for an unknown id and for a machine with no goal.
TEST_F(Driver, AddGoalReplacesUnlessTheMachineHoldsThatVeryGoal) {
  add(1, "m");
  const auto held = runner.GetGoal(1);
  runner.AddGoal(1, held);
  EXPECT_EQ(records[1]->replaces, 0);
  EXPECT_EQ(records[1]->cleanups, 0);
  auto other = std::make_shared<Goal>("m-goal");
  runner.AddGoal(1, other);
  EXPECT_EQ(records[1]->replaces, 1);
  EXPECT_EQ(records[1]->cleanups, 1);
  EXPECT_EQ(runner.GetGoal(1), other);
  EXPECT_EQ(runner.GetGoal(9), nullptr);
  add(2, "goalless", false);
  EXPECT_EQ(runner.GetGoal(2), nullptr);
}

// A null machine only warns. Adding under an existing id destroys the old machine without Cleanup,
// as RemoveSteps does. Removing an unknown id changes nothing that is checked.
TEST_F(Driver, AddAndRemoveStepsDestroyWithoutCleanup) {
  runner.AddSteps(1, nullptr);
  EXPECT_EQ(logs.texts("aimrunner.AimRunner"), std::vector<std::string>{"WARN AimRunner: Add: Steps does not exists"});
  logs.clear();
  FakeSteps* first = add(1, "first", false);
  EXPECT_EQ(logs.texts("aimrunner.AimRunner"),
            std::vector<std::string>{"INFO AimRunner: Add Steps: " + runner.LogFormat(first, 0)});
  auto firstRecord = records[1];
  add(1, "second");
  EXPECT_TRUE(firstRecord->destroyed);
  EXPECT_EQ(firstRecord->cleanups, 0);
  runner.RemoveSteps(1);
  runner.RemoveSteps(5);
  EXPECT_TRUE(records[1]->destroyed);
  EXPECT_EQ(records[1]->cleanups, 0);
}

// A std::exception from one Cleanup is logged and the remaining machines are still cleaned up and
// destroyed; afterwards the runner accepts and drives new machines.
TEST_F(Driver, ShutdownLogsAThrowingCleanupAndStillRemovesEveryMachine) {
  FakeSteps* throwing = add(1, "a");
  throwing->onCleanup = [] { throw std::logic_error("stuck"); };
  add(2, "b");
  const std::string line = "INFO Goal: Cleanup Error " + runner.LogFormat(throwing, 0) + ": stuck";
  runner.Shutdown();
  EXPECT_EQ(records[1]->cleanups, 1);
  EXPECT_EQ(records[2]->cleanups, 1);
  EXPECT_TRUE(records[1]->destroyed);
  EXPECT_TRUE(records[2]->destroyed);
  const auto texts = logs.texts("aimrunner.AimRunner");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1);
  // The driver can be filled again.
  add(3, "c");
  drive(1);
  EXPECT_EQ(records[3]->steppedAt, std::vector<int>{1});
}

// A non-standard exception leaves Shutdown with every machine still held. Machine 2, after machine
// 1, has not been cleaned up yet. A second Shutdown completes.
TEST_F(Driver, ShutdownLeftByANonStandardExceptionKeepsTheMachines) {
  FakeSteps* throwing = add(1, "a");
  throwing->onCleanup = [] { throw 7; };
  add(2, "b");
  EXPECT_THROW(runner.Shutdown(), int);
  EXPECT_FALSE(records[1]->destroyed);
  EXPECT_EQ(records[2]->cleanups, 0);
  throwing->onCleanup = nullptr;
  runner.Shutdown();
  EXPECT_TRUE(records[2]->destroyed);
}

// A name longer than the column is not cut, and the padding simply disappears. A duration other
// than 0 adds a "| duration" column.
TEST_F(Driver, LogFormatColumns) {
  EXPECT_EQ(runner.LogFormat(nullptr, 0), "<null steps> |  <null goal>");
  FakeSteps* goalless = add(1, "m", false);
  EXPECT_EQ(runner.LogFormat(goalless, 7), "m st" + std::string(26, ' ') + " |  <null goal> | duration 7");
  FakeSteps* done = add(2, "n");
  done->GetGoal()->SetProgress(Progress::REACHED);
  done->GetGoal()->MarkAsDone(true);
  EXPECT_EQ(runner.LogFormat(done, 0), "n st" + std::string(26, ' ') + " |  reached done   ");
  FakeSteps* longName = add(3, std::string(40, 'x'));
  EXPECT_EQ(runner.LogFormat(longName, 0), std::string(40, 'x') + " st |  idle" + std::string(11, ' '));
}

// "slow st" plus 23 spaces fills the 30-character column. The number after "duration" is at least
// the 3 ms slept in Next.
TEST_F(Driver, DebugEntriesShowTheStepsDuration) {
  FakeSteps* slow = add(1, "slow");
  slow->onNext = [](FakeSteps&) { std::this_thread::sleep_for(std::chrono::milliseconds(3)); };
  drive(1);
  std::string next;
  for (const auto& t : logs.texts("aimrunner.AimRunner")) {
    if (t.rfind("DEBUG Next: ", 0) == 0) next = t;
  }
  const std::string prefix =
      "DEBUG Next: slow st" + std::string(23, ' ') + " |  idle" + std::string(11, ' ') + " | duration ";
  ASSERT_EQ(next.substr(0, prefix.size()), prefix) << next;
  EXPECT_GE(std::stoi(next.substr(prefix.size())), 3);
}

// A Next that swaps in a goal with a different progress yields one INFO Progress line. Called
// directly with an old goal that is not the current one, DriveLog logs that old goal as Dismissed
// and then a DEBUG Yield for the machine.
TEST_F(Driver, DriveLogReportsWhatAStepChanged) {
  FakeSteps* steps = add(1, "m");
  auto replaced = std::make_shared<Goal>("new");
  replaced->SetProgress(Progress::WORKING);
  steps->onNext = [&](FakeSteps& s) { s.SetGoal(replaced); };
  drive(1);
  const auto texts = logs.texts("aimrunner.AimRunner");
  const std::string progress = "INFO Goal: Progress: " + runner.LogFormat(steps, 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), progress), 1);

  logs.clear();
  auto old = std::make_shared<Goal>("old");
  runner.DriveLog(3, 2, old, steps);
  EXPECT_EQ(
      logs.texts("aimrunner.AimRunner"),
      (std::vector<std::string>{"INFO Goal: Dismissed: old idle", "DEBUG Goal: Yield: " + runner.LogFormat(steps, 0)}));
}

}  // namespace
}  // namespace brix::aimrunner::test
