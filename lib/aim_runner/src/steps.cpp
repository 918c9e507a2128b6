#include "brix/aimrunner/steps.h"

#include <cstdint>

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

}  // namespace brix::aimrunner
