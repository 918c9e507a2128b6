/*
 * Gives step machines a name, a shared goal and a finished flag, and prints them as "name[@address
 * params goal=...]". ReplaceGoal always runs the subclass's Cleanup before storing the new goal;
 * SetGoal only stores the goal and clears the flag. The StateSteps template casts itself to the
 * concrete machine to reach that machine's logger_, state_ and PARAM_STRING table. Its ReplaceGoal
 * adds an INFO entry and restarts the machine at INIT.
 */
#include "brix/aimrunner/steps.h"

#include <cstdint>

#include <log4cplus/loggingmacros.h>

#include "brix/aimrunner/lcsBasedSteps.h"
#include "brix/aimrunner/seqSteps.h"
#include "pek/Logger.h"

namespace brix::aimrunner {

Steps::Steps(const std::string& name) : name_(name) {}

Steps::~Steps() = default;

void Steps::ReplaceGoal(const std::shared_ptr<Goal>& goal) {
  Cleanup();
  SetGoal(goal);
}

void Steps::SetGoal(const std::shared_ptr<Goal>& goal) {
  goal_ = goal;
  finished_ = false;
}

std::string Steps::ToString() const {
  return name_ + "[@" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + " " + ToParamString() +
         " goal=" + (goal_ ? goal_->ToString() : "null") + "]";
}

template <class Machine>
std::string StateSteps<Machine>::ToParamString() const {
  const auto& machine = static_cast<const Machine&>(*this);
  PEK_TRACE(machine.logger_);
  // at() throws std::out_of_range for a state that has no text, so ToString throws too.
  return Machine::PARAM_STRING.at(machine.state_);
}

template <class Machine>
void StateSteps<Machine>::ReplaceGoal(const std::shared_ptr<Goal>& goal) {
  auto& machine = static_cast<Machine&>(*this);
  PEK_TRACE(machine.logger_);
  if (goal_ && machine.state_ != Machine::NextState::DONE) {
    LOG4CPLUS_INFO_STR(machine.logger_, name_ + " setpoints redefined (this is okay)");
  }
  Cleanup();
  SetGoal(goal);
  // The reset comes after Cleanup and SetGoal, because Cleanup may have moved the state to DONE.
  machine.state_ = Machine::NextState::INIT;
}

template class StateSteps<LcsBasedSteps>;
template class StateSteps<SeqSteps>;

}  // namespace brix::aimrunner
