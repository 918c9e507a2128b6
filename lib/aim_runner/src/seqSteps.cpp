#include "brix/aimrunner/seqSteps.h"

#include <limits>

#include "pek/Logger.h"

namespace brix::aimrunner {

using Progress = Goal::Progress;

namespace {
constexpr std::size_t MAX_INDEX = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
}  // namespace

SeqSteps::SeqSteps(AddGoalCallback callback, const std::string& name, double timeout)
    : StateSteps(name),
      logger_(log4cplus::Logger::getInstance("goal.SeqSteps")),
      callback_(std::move(callback)),
      timeout_(timeout) {}

void SeqSteps::AddGoalToSeq(std::size_t index, unsigned int stepsId, const std::shared_ptr<Goal>& goal) {
  PEK_TRACE(logger_);
  if (!goal) {
    LOG4CPLUS_WARN_STR(logger_, name_ + ": The Goal cannot be added to sequence, because it is nullptr");
    return;
  }
  // The current index is signed: a larger index could never be started.
  if (index > MAX_INDEX) {
    LOG4CPLUS_WARN_STR(logger_, name_ + ": The Goal cannot be added to sequence, because its index " +
                                    std::to_string(index) + " is greater than " + std::to_string(MAX_INDEX));
    return;
  }
  subGoals_.emplace(index, std::make_pair(stepsId, goal));
  // A sub-goal of the group being watched is waited for, so it goes to the driver now.
  if (state_ != NextState::CHECK_IF_GOALS_REACHED || currentIndex_ < 0 ||
      index != static_cast<std::size_t>(currentIndex_)) {
    return;
  }
  if (callback_) {
    HandOver(stepsId, goal);
  } else {
    FailWithoutCallback();
  }
}

void SeqSteps::SetCallbackForAddingGoalToDriver(AddGoalCallback callback) {
  PEK_TRACE(logger_);
  callback_ = std::move(callback);
}

void SeqSteps::SetTimeout(double timeoutMs) { timeout_ = timeoutMs; }

double SeqSteps::GetTimeout() const { return timeout_; }

void SeqSteps::Next() {
  PEK_TRACE(logger_);
  if (!goal_) {
    LOG4CPLUS_WARN_STR(logger_, name_ + ": Goal is not defined");
    return;
  }
  switch (state_) {
    case NextState::INIT:
      Init();
      break;
    case NextState::START_NEXT_GOALS:
      StartNextGoals();
      break;
    case NextState::CHECK_IF_GOALS_REACHED:
      CheckIfGoalsReached();
      break;
    case NextState::CLEANUP:
      state_ = NextState::DONE;
      countdown_ = 1;
      break;
    case NextState::DONE:
      goal_->MarkAsDone(true);
      finished_ = true;
      state_ = NextState::INIT;
      break;
  }
}

void SeqSteps::Init() {
  PEK_TRACE(logger_);
  for (auto& entry : subGoals_) {
    entry.second.second->SetProgress(Progress::IDLE);
    entry.second.second->MarkAsDone(false);
  }
  finished_ = false;
  state_ = NextState::START_NEXT_GOALS;
  startTime_ = Now();
  goal_->SetProgress(Progress::WORKING);
  countdown_ = 1;
}

void SeqSteps::StartNextGoals() {
  PEK_TRACE(logger_);
  if (subGoals_.empty()) {
    LOG4CPLUS_INFO_STR(logger_, name_ + ": No defined subgoals");
    // An empty group at the end: the check finds nothing left and reaches the goal.
    currentGroup_ = {subGoals_.end(), subGoals_.end()};
    state_ = NextState::CHECK_IF_GOALS_REACHED;
    return;
  }
  if (!callback_) {
    FailWithoutCallback();
    return;
  }
  // -1 lets the lowest index through; indices never exceed INT64_MAX.
  auto next = currentIndex_ < 0 ? subGoals_.begin() : subGoals_.upper_bound(static_cast<std::size_t>(currentIndex_));
  currentGroup_ = {next, next};
  if (next != subGoals_.end()) {
    currentIndex_ = static_cast<std::int64_t>(next->first);
    for (; next != subGoals_.end() && static_cast<std::int64_t>(next->first) == currentIndex_; ++next) {
      currentGroup_.second = std::next(next);
      const auto& [stepsId, subGoal] = next->second;
      HandOver(stepsId, subGoal);
    }
  }
  state_ = NextState::CHECK_IF_GOALS_REACHED;
  countdown_ = 1;
}

void SeqSteps::FailWithoutCallback() {
  goal_->SetProgress(Progress::FAILED);
  Cleanup();
  LOG4CPLUS_DEBUG_STR(logger_, name_ + ": No defined callback for calling SetGoal in AimRunner");
}

void SeqSteps::HandOver(unsigned int stepsId, const std::shared_ptr<Goal>& subGoal) {
  // A machine that still held the sub-goal from an earlier run may have marked it done again
  // since Init.
  subGoal->SetProgress(Progress::IDLE);
  subGoal->MarkAsDone(false);
  try {
    callback_(stepsId, subGoal);
  } catch (...) {
    // The rest of the group would never be handed over: the sequence cannot be reached.
    goal_->SetProgress(Progress::FAILED);
    Cleanup();
    throw;
  }
  LOG4CPLUS_INFO_STR(logger_, name_ + ": Adding the " + subGoal->GetName() + " goal to the driver");
}

void SeqSteps::CheckIfGoalsReached() {
  PEK_TRACE(logger_);
  const double elapsedMs =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(Now() - startTime_).count());
  if (elapsedMs > timeout_) {
    LOG4CPLUS_ERROR_STR(logger_, name_ + " goal not reached in time");
    goal_->SetProgress(Progress::TIMEDOUT);
    Cleanup();
    return;
  }
  // Sub-goals may have been added since the group started: its ends are looked up again, so
  // that a later index added meanwhile is not taken for part of it.
  if (currentIndex_ >= 0) currentGroup_ = subGoals_.equal_range(static_cast<std::size_t>(currentIndex_));
  for (auto entry = currentGroup_.first; entry != currentGroup_.second; ++entry) {
    const std::shared_ptr<Goal>& subGoal = entry->second.second;
    const Progress progress = subGoal->GetProgress();
    // A sub-goal that timed out was not reached either.
    if (progress == Progress::FAILED || progress == Progress::TIMEDOUT) {
      goal_->SetProgress(Progress::FAILED);
      Cleanup();
      return;
    }
    if (!subGoal->IsDone()) return;
  }
  if (currentGroup_.second == subGoals_.end()) {
    if (!CheckIfReached()) {
      countdown_ = 1;
      return;
    }
    LOG4CPLUS_INFO_STR(logger_, name_ + "Goal reached");
    goal_->SetProgress(Progress::REACHED);
    Cleanup();
    countdown_ = 1;
  } else {
    state_ = NextState::START_NEXT_GOALS;
    countdown_ = 1;
  }
}

void SeqSteps::Cleanup() {
  PEK_TRACE(logger_);
  currentIndex_ = -1;
  state_ = NextState::CLEANUP;
}

bool SeqSteps::CheckIfReached() { return true; }

}  // namespace brix::aimrunner
