// The sequence step machine, step by step: groups by index, failures, time-out, log texts.
#include "brix/aimrunner/seqSteps.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "AimRunnerTestSupport.h"

namespace brix::aimrunner::test {
namespace {

using State = SeqSteps::NextState;

// One callback invocation: the id and the goal's name. The equality and PrintTo let whole vectors
// be compared and printed on failure.
struct Handed {
  unsigned int id;
  std::string goal;
  bool operator==(const Handed& o) const { return id == o.id && goal == o.goal; }
};

void PrintTo(const Handed& h, std::ostream* os) { *os << h.id << ":" << h.goal; }

// A sequence whose callback records what it is handed; the final check is switchable.
class Sequence {
 public:
  Sequence() {
    // Time-outs are measured on the manual clock, which only moves when a step advances it.
    steps.SetClock(clock.clock());
    steps.SetGoal(goal);
  }
  // Adds the goal at a group index and keeps it by name for finish. A repeated name replaces the
  // earlier map entry.
  std::shared_ptr<Goal> sub(std::size_t index, unsigned int id, const std::string& name) {
    auto g = std::make_shared<Goal>(name);
    steps.AddGoalToSeq(index, id, g);
    subs[name] = g;
    return g;
  }
  // Progress is set before the goal is marked done. `at` throws for a name never added with sub.
  void finish(const std::string& name, Progress progress = Progress::REACHED) {
    subs.at(name)->SetProgress(progress);
    subs.at(name)->MarkAsDone(true);
  }

  class Steps : public SeqSteps {
   public:
    using SeqSteps::SeqSteps;
    // Replaces the sequence's final check; a false one keeps the sequence waiting even after every
    // sub-goal is reached.
    bool CheckIfReached() override { return finalCondition; }
    bool finalCondition = true;
  };

  ManualClock clock;
  std::vector<Handed> handed;
  // `clock` and `handed` are declared before `steps`, so both exist when the callback and the
  // clock are bound. The time-out is 1000 ms.
  Steps steps{[this](unsigned int id, std::shared_ptr<Goal> g) { handed.push_back({id, g->GetName()}); }, "seq", 1000};
  std::shared_ptr<Goal> goal = std::make_shared<Goal>("whole");
  std::map<std::string, std::shared_ptr<Goal>> subs;
};

// Each step runs `before` if set, then one Next, then checks state, progress and done.
struct Step {
  std::function<void(Sequence&)> before;  // may be empty
  State state;
  Progress progress;
  bool done;
};

struct Scenario {
  const char* name;
  std::function<void(Sequence&)> setup;
  std::vector<Step> steps;
  std::vector<Handed> handed;
  std::vector<std::string> logs;  // of the logger "goal.SeqSteps", TRACE apart
};

// Test names, not bytes, in the listing.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

// An empty function; the runner skips it both as setup and as a step's `before`.
const auto NOTHING = std::function<void(Sequence&)>();
const auto WORKING = Progress::WORKING;

const std::vector<Scenario> SCENARIOS{
    {"groups in index order, added order within a group, then reached and done",
     [](Sequence& s) {
       // Index 5 is added first but group 2 runs first. Within group 2, "a" and "b" are handed
       // over in the order added, so the callback sees ids 1, 2, 3.
       s.sub(5, 3, "c");
       s.sub(2, 1, "a");
       s.sub(2, 2, "b");
     },
     {{NOTHING, State::START_NEXT_GOALS, WORKING, false},
      {NOTHING, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.finish("b"); }, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.finish("a"); }, State::START_NEXT_GOALS, WORKING, false},
      {NOTHING, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.finish("c"); }, State::CLEANUP, Progress::REACHED, false},
      {NOTHING, State::DONE, Progress::REACHED, false},
      {NOTHING, State::INIT, Progress::REACHED, true}},
     {{1, "a"}, {2, "b"}, {3, "c"}},
     {"INFO seq: Adding the a goal to the driver", "INFO seq: Adding the b goal to the driver",
      "INFO seq: Adding the c goal to the driver", "INFO seqGoal reached"}},
    {"a failed sub-goal fails the sequence without waiting for the others",
     [](Sequence& s) {
       // Both are in group 1. "a" failing ends the sequence FAILED while "b" is still unfinished.
       s.sub(1, 1, "a");
       s.sub(1, 2, "b");
     },
     {{NOTHING, State::START_NEXT_GOALS, WORKING, false},
      {NOTHING, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.finish("a", Progress::FAILED); }, State::CLEANUP, Progress::FAILED, false}},
     {{1, "a"}, {2, "b"}},
     {"INFO seq: Adding the a goal to the driver", "INFO seq: Adding the b goal to the driver"}},
    {"a sub-goal that timed out counts as failed",
     [](Sequence& s) { s.sub(0, 1, "a"); },
     {{NOTHING, State::START_NEXT_GOALS, WORKING, false},
      {NOTHING, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.finish("a", Progress::TIMEDOUT); }, State::CLEANUP, Progress::FAILED, false}},
     {{1, "a"}},
     {"INFO seq: Adding the a goal to the driver"}},
    {"no callback: failed at the first group",
     [](Sequence& s) {
       s.sub(0, 1, "a");
       // Without a callback nothing is handed over; the first group start moves straight to
       // CLEANUP as FAILED.
       s.steps.SetCallbackForAddingGoalToDriver(nullptr);
     },
     {{NOTHING, State::START_NEXT_GOALS, WORKING, false}, {NOTHING, State::CLEANUP, Progress::FAILED, false}},
     {},
     {"DEBUG seq: No defined callback for calling SetGoal in AimRunner"}},
    {"the time-out counts from Init over all groups; equal is not yet over",
     [](Sequence& s) {
       // The 1000 ms time-out is counted from Init over both groups. After 600 + 400 = 1000 ms the
       // sequence still waits; at 1001 ms it times out.
       s.sub(0, 1, "a");
       s.sub(1, 2, "b");
     },
     {{NOTHING, State::START_NEXT_GOALS, WORKING, false},
      {[](Sequence& s) { s.clock.advance(600ms); }, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.finish("a"); }, State::START_NEXT_GOALS, WORKING, false},
      {NOTHING, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.clock.advance(400ms); }, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.clock.advance(1ms); }, State::CLEANUP, Progress::TIMEDOUT, false}},
     {{1, "a"}, {2, "b"}},
     {"INFO seq: Adding the a goal to the driver", "INFO seq: Adding the b goal to the driver",
      "ERROR seq goal not reached in time"}},
    {"an empty sequence is reached at once",
     NOTHING,
     {{NOTHING, State::START_NEXT_GOALS, WORKING, false},
      {NOTHING, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {NOTHING, State::CLEANUP, Progress::REACHED, false}},
     {},
     {"INFO seq: No defined subgoals", "INFO seqGoal reached"}},
    {"the final condition holds the reached goal back",
     [](Sequence& s) {
       s.sub(0, 1, "a");
       // "a" is reached, but the sequence stays in CHECK_IF_GOALS_REACHED until the final
       // condition turns true.
       s.steps.finalCondition = false;
     },
     {{NOTHING, State::START_NEXT_GOALS, WORKING, false},
      {NOTHING, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.finish("a"); }, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {[](Sequence& s) { s.steps.finalCondition = true; }, State::CLEANUP, Progress::REACHED, false}},
     {{1, "a"}},
     {"INFO seq: Adding the a goal to the driver", "INFO seqGoal reached"}},
    {"refused sub-goals: empty, or an index beyond the signed range",
     [](Sequence& s) {
       // Both additions are refused with a WARN: a null goal, and index 2^63, which exceeds the
       // int64 maximum. The sequence is then empty and reached at once.
       s.steps.AddGoalToSeq(0, 1, nullptr);
       s.steps.AddGoalToSeq(static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) + 1, 1,
                            std::make_shared<Goal>("far"));
     },
     {{NOTHING, State::START_NEXT_GOALS, WORKING, false},
      {NOTHING, State::CHECK_IF_GOALS_REACHED, WORKING, false},
      {NOTHING, State::CLEANUP, Progress::REACHED, false}},
     {},
     {"WARN seq: The Goal cannot be added to sequence, because it is nullptr",
      "WARN seq: The Goal cannot be added to sequence, because its index 9223372036854775808 is greater than "
      "9223372036854775807",
      "INFO seq: No defined subgoals", "INFO seqGoal reached"}},
};

class SeqStepsScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(SeqStepsScenario, StepByStep) {
  const Scenario& sc = GetParam();
  Logs logs;
  Sequence s;
  if (sc.setup) sc.setup(s);
  // Trace numbers start at 1 so a failure names the step as listed in the table.
  for (std::size_t i = 0; i < sc.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const Step& step = sc.steps[i];
    if (step.before) step.before(s);
    s.steps.Next();
    // The state is compared through its parameter string, the same text ToParamString returns.
    EXPECT_EQ(s.steps.ToParamString(), SeqSteps::PARAM_STRING.at(step.state));
    EXPECT_EQ(s.goal->GetProgress(), step.progress);
    EXPECT_EQ(s.goal->IsDone(), step.done);
  }
  // What was handed over and what was logged are checked once, after all steps have run.
  EXPECT_EQ(s.handed, sc.handed);
  EXPECT_EQ(logs.texts("goal.SeqSteps"), sc.logs);
}

INSTANTIATE_TEST_SUITE_P(Table, SeqStepsScenario, ::testing::ValuesIn(SCENARIOS),
                         [](const auto& info) { return "scenario" + std::to_string(info.index); });

TEST(SeqSteps, InitResetsEverySubGoalAndReplaceGoalStartsOver) {
  Logs logs;
  Sequence s;
  auto a = s.sub(0, 1, "a");
  a->SetProgress(Progress::FAILED);
  a->MarkAsDone(true);
  // Init resets every sub-goal, even a failed and done one, to IDLE and not done.
  s.steps.Next();
  EXPECT_EQ(a->GetProgress(), Progress::IDLE);
  EXPECT_FALSE(a->IsDone());
  s.steps.Next();
  auto other = std::make_shared<Goal>("other");
  // ReplaceGoal sends the machine back to "init" with an INFO line. The next two passes hand "a"
  // over again, so it appears twice in `handed`.
  s.steps.ReplaceGoal(other);
  EXPECT_EQ(s.steps.GetGoal(), other);
  EXPECT_EQ(s.steps.ToParamString(), "init");
  const auto texts = logs.texts("goal.SeqSteps");
  EXPECT_EQ(texts.back(), "INFO seq setpoints redefined (this is okay)");
  s.steps.Next();
  s.steps.Next();
  EXPECT_EQ(s.handed, (std::vector<Handed>{{1, "a"}, {1, "a"}}));
}

TEST(SeqSteps, AThrowingCallbackFailsTheGoalCleansUpAndRethrows) {
  Sequence s;
  s.sub(0, 1, "a");
  s.sub(0, 2, "b");
  // The callback throws on the first goal of group 0, so nothing is recorded.
  s.steps.SetCallbackForAddingGoalToDriver(
      [](unsigned int, std::shared_ptr<Goal>) { throw std::runtime_error("full"); });
  s.steps.Next();
  // The exception leaves Next only after the goal is FAILED and the state is cleanup. Two more
  // passes bring the machine to done.
  EXPECT_THROW(s.steps.Next(), std::runtime_error);
  EXPECT_EQ(s.goal->GetProgress(), Progress::FAILED);
  EXPECT_EQ(s.steps.ToParamString(), "cleanup");
  s.steps.Next();
  s.steps.Next();
  EXPECT_TRUE(s.goal->IsDone());
}

// A sub-goal added to the group being watched is handed over at once, not only waited for;
// one added to a later group waits for that group.
TEST(SeqSteps, ASubGoalAddedToTheRunningGroupIsHandedOverAtOnce) {
  Logs logs;
  Sequence s;
  s.sub(0, 1, "a");
  s.steps.Next();  // init
  s.steps.Next();  // group 0 handed over
  ASSERT_EQ(s.steps.ToParamString(), "check_if_goals_reached");
  // "late" joins the group being watched and is handed over inside AddGoalToSeq, with no Next.
  // "next" is in group 1 and waits.
  s.sub(0, 2, "late");
  s.sub(1, 3, "next");
  EXPECT_EQ(s.handed, (std::vector<Handed>{{1, "a"}, {2, "late"}}));
  EXPECT_EQ(logs.texts("goal.SeqSteps").back(), "INFO seq: Adding the late goal to the driver");
  s.finish("a");
  // "a" is reached but "late" is not, so group 0 is still being watched.
  s.steps.Next();
  EXPECT_EQ(s.steps.ToParamString(), "check_if_goals_reached") << "waits for the late one";
  s.finish("late");
  // The first pass leaves group 0; the second hands "next" over.
  s.steps.Next();
  s.steps.Next();
  EXPECT_EQ(s.handed, (std::vector<Handed>{{1, "a"}, {2, "late"}, {3, "next"}}));
  s.finish("next");
  s.steps.Next();
  EXPECT_EQ(s.goal->GetProgress(), Progress::REACHED);

  // Without a callback by then, the goal fails as at the start of a group.
  Sequence bare;
  bare.sub(0, 1, "a");
  bare.steps.Next();
  bare.steps.Next();
  // With the callback removed, the late addition to the running group fails the goal straight away
  // in AddGoalToSeq.
  bare.steps.SetCallbackForAddingGoalToDriver(nullptr);
  bare.sub(0, 2, "late");
  EXPECT_EQ(bare.goal->GetProgress(), Progress::FAILED);
  EXPECT_EQ(bare.steps.ToParamString(), "cleanup");
}

TEST(SeqSteps, WithoutGoalNextOnlyWarnsAndTimeoutIsKept) {
  Logs logs;
  // Without a goal, Next stays in init and only warns. The time-out passed to the constructor,
  // 12.5, is kept as given.
  SeqSteps steps(nullptr, "seq", 12.5);
  steps.Next();
  EXPECT_EQ(steps.ToParamString(), "init");
  EXPECT_EQ(logs.texts("goal.SeqSteps"), std::vector<std::string>{"WARN seq: Goal is not defined"});
  EXPECT_EQ(steps.GetTimeout(), 12.5);
  steps.SetTimeout(3);
  EXPECT_EQ(steps.GetTimeout(), 3);
}

}  // namespace
}  // namespace brix::aimrunner::test
