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
#include "brix/testing/Wait.h"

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

// A sequence of three sub-goals over an instant machine (2) and a position machine (3), the
// sequence itself under 1; each machine steps at every pass.
class Scene {
 public:
  Scene() {
    auto seq = std::make_unique<SeqSteps>(
        [this](unsigned int id, std::shared_ptr<Goal> goal) { runner.AddGoal(id, goal); }, "seq", 60000);
    seq->AddGoalToSeq(0, 2, first);
    seq->AddGoalToSeq(1, 3, move);
    seq->AddGoalToSeq(2, 2, last);
    seq->SetGoal(whole);
    auto instantSteps = std::make_unique<InstantSteps>(conn, "instant");
    auto positionSteps = std::make_unique<SettlingSteps>(conn);
    instant = instantSteps.get();
    position = positionSteps.get();
    for (Steps* s : {static_cast<Steps*>(seq.get()), static_cast<Steps*>(instantSteps.get()),
                     static_cast<Steps*>(positionSteps.get())}) {
      s->SetPeriod(1);
    }
    runner.AddSteps(1, std::move(seq));
    runner.AddSteps(2, std::move(instantSteps));
    runner.AddSteps(3, std::move(positionSteps));
  }

  // Drives from another thread until the whole goal is done (bounded).
  void driveUntilDone() {
    auto driving = std::async(std::launch::async, [&] {
      brix::testing::eventually([&] {
        runner.Drive();
        return whole->IsDone();
      }, std::chrono::seconds(30));
    });
    if (driving.wait_for(brix::testing::deadline(std::chrono::seconds(60))) != std::future_status::ready) {
      ADD_FAILURE() << "Drive did not return: deadlock";
      std::abort();
    }
    driving.get();
  }

  void expectAllReached() {
    EXPECT_TRUE(whole->IsDone());
    EXPECT_EQ(whole->GetProgress(), Progress::REACHED);
    for (const auto& g : {first, move, last}) {
      EXPECT_EQ(g->GetProgress(), Progress::REACHED) << g->GetName();
      EXPECT_TRUE(g->IsDone()) << g->GetName();
    }
  }

  AimRunner runner;
  std::shared_ptr<TestConnGoal> conn = std::make_shared<TestConnGoal>();
  std::shared_ptr<Goal> first = std::make_shared<Goal>("first");
  std::shared_ptr<Goal> move = std::make_shared<Goal>("move");
  std::shared_ptr<Goal> last = std::make_shared<Goal>("last");
  std::shared_ptr<Goal> whole = std::make_shared<Goal>("whole");
  InstantSteps* instant = nullptr;
  SettlingSteps* position = nullptr;
};

TEST(EndToEnd, SequenceAddsGoalsDuringDriveAndReachesItsGoal) {
  Logs logs;
  Scene scene;
  scene.driveUntilDone();
  scene.expectAllReached();
  EXPECT_EQ(scene.instant->sends.load(), 2);
  EXPECT_EQ(scene.runner.GetGoal(2), scene.last);
  EXPECT_TRUE(scene.conn->GetStakeholders().empty());
  const auto texts = logs.texts("goal.SeqSteps");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "INFO seqGoal reached"), 1);
  scene.runner.Shutdown();
  EXPECT_EQ(scene.runner.GetGoal(1), nullptr);
}

// Run again with the same sub-goal objects: the position machine still holds its sub-goal
// from the first run, and must send again rather than count it as reached.
TEST(EndToEnd, ASequenceRunAgainSendsEveryCommandAgain) {
  Scene scene;
  scene.driveUntilDone();
  scene.expectAllReached();
  ASSERT_EQ(scene.position->commands.load(), 1);
  scene.whole->MarkAsDone(false);
  scene.driveUntilDone();
  scene.expectAllReached();
  EXPECT_EQ(scene.instant->sends.load(), 4);
  EXPECT_EQ(scene.position->commands.load(), 2);
  EXPECT_TRUE(scene.conn->GetStakeholders().empty());
  scene.runner.Shutdown();
}

}  // namespace
}  // namespace brix::aimrunner::test
