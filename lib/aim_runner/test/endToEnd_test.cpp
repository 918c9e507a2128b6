// A sequence whose callback adds its sub-goals to the driver from inside Drive, reached
// through an LCS-based and a position step machine, with the driver on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "AimRunnerTestSupport.h"
#include "brix/aimrunner/aimRunner.h"
#include "brix/aimrunner/positionSteps.h"
#include "brix/aimrunner/seqSteps.h"

namespace brix::aimrunner::test {
namespace {

// Sent at once, reached at the first check.
class InstantSteps : public LcsBasedSteps {
 public:
  using LcsBasedSteps::LcsBasedSteps;
  bool SendCommand() override {
    ++sends;
    return true;
  }
  bool CheckIfReached() override {
    GetGoal()->SetProgress(Progress::REACHED);
    Cleanup();
    return true;
  }
  std::atomic<int> sends{0};
};

// Its logging thread reports the movement as settled after the command.
class SettlingSteps : public PositionSteps {
 public:
  SettlingSteps(std::shared_ptr<LcsRrConnBaseGoal> conn) : PositionSteps(std::move(conn), "position", 60000) {}
  ~SettlingSteps() override { StopLogging(); }
  bool SendCommand() override {
    SetSentCmdTimestamp(static_cast<double>(++commands));
    return true;
  }
  void LogPosition() override {
    SetMovementTimestamp(static_cast<double>(commands.load()) + 0.5);
    SetMovementState(brixif::MovementState::SETTLED);
    while (!IsStopLoggingRequired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::atomic<int> commands{0};
};

TEST(EndToEnd, SequenceAddsGoalsDuringDriveAndReachesItsGoal) {
  Logs logs;
  AimRunner runner;
  auto conn = std::make_shared<TestConnGoal>();
  auto seq = std::make_unique<SeqSteps>(
      [&runner](unsigned int id, std::shared_ptr<Goal> goal) { runner.AddGoal(id, goal); }, "seq", 60000);
  auto first = std::make_shared<Goal>("first");
  auto move = std::make_shared<Goal>("move");
  auto last = std::make_shared<Goal>("last");
  seq->AddGoalToSeq(0, 2, first);
  seq->AddGoalToSeq(1, 3, move);
  seq->AddGoalToSeq(2, 2, last);
  auto whole = std::make_shared<Goal>("whole");
  seq->SetGoal(whole);
  auto instant = std::make_unique<InstantSteps>(conn, "instant");
  auto position = std::make_unique<SettlingSteps>(conn);
  InstantSteps* instantRaw = instant.get();
  for (Steps* s :
       {static_cast<Steps*>(seq.get()), static_cast<Steps*>(instant.get()), static_cast<Steps*>(position.get())}) {
    s->SetPeriod(1);
  }
  runner.AddSteps(1, std::move(seq));
  runner.AddSteps(2, std::move(instant));
  runner.AddSteps(3, std::move(position));

  auto driving = std::async(std::launch::async, [&] {
    for (int pass = 0; pass < 5000 && !whole->IsDone(); ++pass) {
      runner.Drive();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  if (driving.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "Drive did not return: deadlock";
    std::abort();
  }
  driving.get();

  EXPECT_TRUE(whole->IsDone());
  EXPECT_EQ(whole->GetProgress(), Progress::REACHED);
  for (const auto& g : {first, move, last}) {
    EXPECT_EQ(g->GetProgress(), Progress::REACHED) << g->GetName();
    EXPECT_TRUE(g->IsDone()) << g->GetName();
  }
  EXPECT_EQ(instantRaw->sends.load(), 2);
  EXPECT_EQ(runner.GetGoal(2), last);
  EXPECT_TRUE(conn->GetStakeholders().empty());
  const auto texts = logs.texts("goal.SeqSteps");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "INFO seqGoal reached"), 1);
  runner.Shutdown();
  EXPECT_EQ(runner.GetGoal(1), nullptr);
}

}  // namespace
}  // namespace brix::aimrunner::test
