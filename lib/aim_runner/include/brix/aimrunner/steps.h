// The base of every step machine: one step of its work per Next, paced by the driver
// through the countdown (passes of AimRunner::Drive left until the next step) and the
// period (the countdown put back after every step).
//
// No lock: every operation runs on the thread that drives the machine. Steps itself logs
// nothing; StateSteps logs on its machine's logger.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "brix/aimrunner/goal.h"

namespace brix::aimrunner {

class Steps {
 public:
  // The steady clock's now; tests put a clock of their own in its place.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit Steps(const std::string& name);
  virtual ~Steps();
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  // One step; may throw (the driver logs std::exception and goes on).
  virtual void Next() = 0;
  // Abandons the work on the current goal.
  virtual void Cleanup() = 0;
  // The machine's state as text.
  virtual std::string ToParamString() const = 0;
  // Cleanup, then SetGoal.
  virtual void ReplaceGoal(const std::shared_ptr<Goal>& goal);
  // Only replaces the goal (empty accepted); the machine has not finished with the new one.
  virtual void SetGoal(const std::shared_ptr<Goal>& goal);
  // name + "[@" + address + " " + ToParamString() + " goal=" + (goal text or "null") + "]".
  virtual std::string ToString() const;

  const std::string& GetName() const { return name_; }
  const std::shared_ptr<Goal>& GetGoal() const { return goal_; }
  int GetCountdown() const { return countdown_; }
  void SetCountdown(int countdown) { countdown_ = countdown; }
  int GetPeriod() const { return period_; }
  void SetPeriod(int period) { period_ = period; }
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Whether the machine has marked its present goal done: it does no more work on it until
  // it is handed that goal again (AimRunner::AddGoal) or another one.
  bool HasFinishedGoal() const { return finished_; }

 protected:
  std::chrono::steady_clock::time_point Now() const { return clock_(); }

  std::string name_;
  std::shared_ptr<Goal> goal_;
  int countdown_ = 1;
  int period_ = 5;
  bool finished_ = false;  // set by the machine when it marks its goal done

 private:
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};

// The base of a machine whose state is a `Machine::NextState` (with INIT and DONE), named by
// `Machine::PARAM_STRING`, held in `Machine::state_` and logged on `Machine::logger_` (the
// machine makes this base its friend). Instantiated in steps.cpp for LcsBasedSteps and SeqSteps.
template <class Machine>
class StateSteps : public Steps {
 public:
  using Steps::Steps;
  // Throws std::out_of_range for a state without text.
  std::string ToParamString() const override;
  // Cleanup, SetGoal, then init; an INFO entry when a goal not yet done is replaced.
  void ReplaceGoal(const std::shared_ptr<Goal>& goal) override;
};

}  // namespace brix::aimrunner
