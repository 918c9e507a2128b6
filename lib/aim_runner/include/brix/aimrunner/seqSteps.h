// A step machine that reaches its goal through a sequence of sub-goals: the sub-goals of the
// lowest index are handed to the driver through the callback (bound to AimRunner::AddGoal,
// with the id of the machine that is to reach each), and once all of them are done the next
// index follows. The goal is reached when the last group is done (and CheckIfReached holds),
// fails when a sub-goal fails or times out, and times out when the whole sequence takes
// longer than the timeout (milliseconds from Init).
//
// No lock: every operation runs on the thread that drives the machine. The callback runs
// inside Drive, under the driver's lock, and must not take that lock (AddGoal takes none).
#pragma once

#include <log4cplus/logger.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "brix/aimrunner/goal.h"
#include "brix/aimrunner/steps.h"

namespace brix::aimrunner {

class SeqSteps : public StateSteps<SeqSteps> {
 public:
  enum class NextState : int32_t {
    INIT = 0,
    START_NEXT_GOALS = 1,
    CHECK_IF_GOALS_REACHED = 2,
    CLEANUP = 3,
    DONE = 4,
  };

  static inline const std::map<NextState, std::string> PARAM_STRING{
      {NextState::INIT, "init"},
      {NextState::START_NEXT_GOALS, "start_next_goals"},
      {NextState::CHECK_IF_GOALS_REACHED, "check_if_goals_reached"},
      {NextState::CLEANUP, "cleanup"},
      {NextState::DONE, "done"},
  };

  using AddGoalCallback = std::function<void(unsigned int, std::shared_ptr<Goal>)>;

  SeqSteps(AddGoalCallback callback, const std::string& name, double timeout);

  // Appends a sub-goal to the group of `index`. An empty goal, or an index above INT64_MAX,
  // is refused with a WARN entry. Added to the group being watched, it is handed to the
  // driver at once (as StartNextGoals does; without callback the goal fails as there).
  void AddGoalToSeq(std::size_t index, unsigned int stepsId, const std::shared_ptr<Goal>& goal);
  void SetCallbackForAddingGoalToDriver(AddGoalCallback callback);
  void SetTimeout(double timeoutMs);
  double GetTimeout() const;

  void Next() override;
  void Init();
  // Each sub-goal is made idle and not done, then handed over. A callback that throws fails
  // the goal and cleans up before the exception goes on.
  void StartNextGoals();
  void CheckIfGoalsReached();
  // Index back to -1, state cleanup.
  void Cleanup() override;
  // Here: true; a final condition once every group is done.
  virtual bool CheckIfReached();

 private:
  friend class StateSteps<SeqSteps>;
  void HandOver(unsigned int stepsId, const std::shared_ptr<Goal>& subGoal);
  void FailWithoutCallback();

  using SubGoals = std::multimap<std::size_t, std::pair<unsigned int, std::shared_ptr<Goal>>>;

  NextState state_ = NextState::INIT;
  log4cplus::Logger logger_;
  AddGoalCallback callback_;
  double timeout_;
  std::int64_t currentIndex_ = -1;
  SubGoals subGoals_;
  std::pair<SubGoals::iterator, SubGoals::iterator> currentGroup_{};
  std::chrono::steady_clock::time_point startTime_{};
};

}  // namespace brix::aimrunner
