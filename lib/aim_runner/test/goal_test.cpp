// Goals, the step-machine base and the library's text tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <stdexcept>

#include "AimRunnerTestSupport.h"
#include "brix/aimrunner/lcsBasedSteps.h"
#include "brix/aimrunner/seqSteps.h"

namespace brix::aimrunner::test {
namespace {

// Decimal address, written the way ToString writes it.
std::string Address(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

// A goal whose ToString carries parameter text.
class ParamGoal : public Goal {
 public:
  using Goal::Goal;
  std::string ToParamString() const override { return "x=1"; }
};

// Defaults: IDLE, not done, no stakeholders, empty parameter text.
TEST(Goal, NewGoalIsIdleNotDoneWithoutStakeholders) {
  Goal goal("g");
  EXPECT_EQ(goal.GetProgress(), Progress::IDLE);
  EXPECT_EQ(goal.ProgressAsString(goal.GetProgress()), "idle");
  EXPECT_FALSE(goal.IsDone());
  EXPECT_TRUE(goal.GetStakeholders().empty());
  EXPECT_EQ(goal.GetName(), "g");
  EXPECT_EQ(goal.ToParamString(), "");
}

// The table covers exactly values 0 to 5. SetProgress accepts values outside it, such as 6 or -1,
// but ProgressAsString and ToString then throw std::out_of_range.
TEST(Goal, ProgressTextsAndValuesWithoutText) {
  const std::vector<std::pair<int, const char*>> texts{{0, "idle"},     {1, "blocked"}, {2, "working"},
                                                       {3, "timedout"}, {4, "failed"},  {5, "reached"}};
  Goal goal("g");
  for (const auto& [value, text] : texts) EXPECT_EQ(goal.ProgressAsString(static_cast<Progress>(value)), text);
  EXPECT_EQ(Goal::PROGRESS_STR.size(), 6u);
  for (int bad : {6, -1}) {
    EXPECT_THROW(goal.ProgressAsString(static_cast<Progress>(bad)), std::out_of_range) << bad;
    goal.SetProgress(static_cast<Progress>(bad));
    EXPECT_THROW(goal.ToString(), std::out_of_range) << bad;
  }
}

// Stakeholders form a set of pointers: a duplicate add collapses, nullptr is a valid member, and
// removing an absent one does nothing.
TEST(Goal, StakeholdersAreASetOfIdentities) {
  Goal goal("g");
  int a = 0;
  goal.SetStakeholder(&a, true);
  goal.SetStakeholder(&a, true);
  goal.SetStakeholder(nullptr, true);
  goal.SetStakeholder(&goal, false);  // absent: no change
  EXPECT_EQ(goal.GetStakeholders(), (std::set<void*>{&a, nullptr}));
  goal.SetStakeholder(&a, false);
  EXPECT_EQ(goal.GetStakeholders(), (std::set<void*>{nullptr}));
}

// Layout is "name[@address progress done params]". When not done the done text is empty, hence the
// two spaces in "idle  ]". Two goals with the same name still differ by address.
TEST(Goal, ToStringShowsNameAddressProgressDoneAndParameters) {
  Goal goal("g");
  EXPECT_EQ(goal.ToString(), "g[@" + Address(&goal) + " idle  ]");
  goal.SetProgress(Progress::REACHED);
  goal.MarkAsDone(true);
  EXPECT_EQ(goal.ToString(), "g[@" + Address(&goal) + " reached done ]");
  ParamGoal withParams("p");
  EXPECT_EQ(withParams.ToString(), "p[@" + Address(&withParams) + " idle  x=1]");
  Goal twin("g");
  EXPECT_NE(twin.ToString(), Goal("g").ToString());
}

// The done flag and the progress are independent, and clearing done keeps FAILED.
TEST(Goal, MarkAsDoneLeavesTheProgress) {
  Goal goal("g");
  goal.SetProgress(Progress::FAILED);
  goal.MarkAsDone(true);
  EXPECT_TRUE(goal.IsDone());
  goal.MarkAsDone(false);
  EXPECT_FALSE(goal.IsDone());
  EXPECT_EQ(goal.GetProgress(), Progress::FAILED);
}

// The constructor writes no trace, but each operation writes one as "file function line".
TEST(Goal, EveryOperationButConstructionWritesItsTraceEntry) {
  Logs logs;
  Goal goal("g");
  EXPECT_TRUE(logs.texts("aimrunner.Goal", true).empty());
  goal.SetProgress(Progress::WORKING);
  goal.GetName();
  const auto traces = logs.texts("aimrunner.Goal", true);
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_TRUE(std::regex_match(traces[0], std::regex("TRACE .*lib/aim_runner/src/goal\\.cpp SetProgress [0-9]+")))
      << traces[0];
  EXPECT_TRUE(IsTraceOf(traces[1], "GetName")) << traces[1];
}

// Each enum value equals its index in the table order. A value past either end has no text, and
// count gives 0.
TEST(StateTables, EveryTextByItsValue) {
  using L = LcsBasedSteps::NextState;
  using S = SeqSteps::NextState;
  const std::vector<std::pair<L, const char*>> lcs{{L::INIT, "init"},
                                                   {L::SEND_CMD, "send_cmd"},
                                                   {L::CHECK_IF_REACHED, "check_if_reached"},
                                                   {L::CLEANUP, "cleanup"},
                                                   {L::DONE, "done"}};
  const std::vector<std::pair<S, const char*>> seq{{S::INIT, "init"},
                                                   {S::START_NEXT_GOALS, "start_next_goals"},
                                                   {S::CHECK_IF_GOALS_REACHED, "check_if_goals_reached"},
                                                   {S::CLEANUP, "cleanup"},
                                                   {S::DONE, "done"}};
  for (std::size_t i = 0; i < lcs.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(lcs[i].first), i);
    EXPECT_EQ(LcsBasedSteps::PARAM_STRING.at(lcs[i].first), lcs[i].second);
    EXPECT_EQ(static_cast<std::size_t>(seq[i].first), i);
    EXPECT_EQ(SeqSteps::PARAM_STRING.at(seq[i].first), seq[i].second);
  }
  EXPECT_EQ(LcsBasedSteps::PARAM_STRING.count(static_cast<L>(5)), 0u);
  EXPECT_EQ(SeqSteps::PARAM_STRING.count(static_cast<S>(-1)), 0u);
}

// The base with a state text and counted clean-ups.
class BaseSteps : public Steps {
 public:
  using Steps::Steps;
  // Next does nothing, so only the base's own behaviour is tested.
  void Next() override {}
  // Counts clean-ups to show when the base calls Cleanup.
  void Cleanup() override { ++cleanups; }
  std::string ToParamString() const override { return "state"; }
  int cleanups = 0;
};

// A new machine has countdown 1, so a runner steps it at its first pass; the period is 5.
TEST(Steps, NewMachineHasNoGoalCountdownOnePeriodFive) {
  BaseSteps steps("s");
  EXPECT_EQ(steps.GetName(), "s");
  EXPECT_EQ(steps.GetCountdown(), 1);
  EXPECT_EQ(steps.GetPeriod(), 5);
  EXPECT_EQ(steps.GetGoal(), nullptr);
  EXPECT_EQ(steps.ToString(), "s[@" + Address(&steps) + " state goal=null]");
}

// The goal's own ToString is nested inside, hence the closing "]]". A goal with a progress outside
// the table makes the machine's ToString throw as well.
TEST(Steps, ToStringHoldsTheGoalsOwnText) {
  BaseSteps steps("s");
  auto goal = std::make_shared<Goal>("g");
  steps.SetGoal(goal);
  EXPECT_EQ(steps.ToString(), "s[@" + Address(&steps) + " state goal=" + goal->ToString() + "]");
  EXPECT_EQ(steps.ToString().substr(steps.ToString().size() - 2), "]]");
  goal->SetProgress(static_cast<Progress>(9));
  EXPECT_THROW(steps.ToString(), std::out_of_range);
}

// ReplaceGoal cleans up even for the goal already held, and even for nullptr. It leaves the
// countdown as it was.
TEST(Steps, ReplaceGoalCleansUpEvenForTheSameGoalAndSetGoalDoesNot) {
  BaseSteps steps("s");
  auto goal = std::make_shared<Goal>("g");
  steps.SetGoal(goal);
  EXPECT_EQ(steps.cleanups, 0);
  steps.ReplaceGoal(goal);
  EXPECT_EQ(steps.cleanups, 1);
  EXPECT_EQ(steps.GetGoal(), goal);
  steps.SetCountdown(3);
  steps.ReplaceGoal(nullptr);
  EXPECT_EQ(steps.cleanups, 2);
  EXPECT_EQ(steps.GetGoal(), nullptr);
  EXPECT_EQ(steps.GetCountdown(), 3);
}

}  // namespace
}  // namespace brix::aimrunner::test
