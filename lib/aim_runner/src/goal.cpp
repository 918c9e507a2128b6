/*
 * Holds a goal's name, progress, done flag and stakeholder set in plain fields. ToString joins
 * these with the subclass's ToParamString into one log text.
 */
#include "brix/aimrunner/goal.h"

#include <cstdint>

#include "pek/Logger.h"

namespace brix::aimrunner {

Goal::Goal(const std::string& name) : logger_(log4cplus::Logger::getInstance("aimrunner.Goal")), name_(name) {}

Goal::~Goal() = default;

void Goal::SetProgress(Progress progress) {
  PEK_TRACE(logger_);
  if (progress_ != progress) progress_ = progress;
}

Goal::Progress Goal::GetProgress() const {
  PEK_TRACE(logger_);
  return progress_;
}

std::string Goal::ToParamString() const {
  PEK_TRACE(logger_);
  return "";
}

void Goal::MarkAsDone(bool done) {
  PEK_TRACE(logger_);
  done_ = done;
}

bool Goal::IsDone() {
  PEK_TRACE(logger_);
  return done_;
}

std::string Goal::ProgressAsString(Progress progress) {
  PEK_TRACE(logger_);
  return PROGRESS_STR.at(progress);
}

// A set: adding the same stakeholder twice keeps one entry, and removing an absent one changes
// nothing.
void Goal::SetStakeholder(void* stakeholder, bool add) {
  PEK_TRACE(logger_);
  if (add) {
    stakeholders_.insert(stakeholder);
  } else {
    stakeholders_.erase(stakeholder);
  }
}

const std::set<void*>& Goal::GetStakeholders() const {
  PEK_TRACE(logger_);
  return stakeholders_;
}

std::string Goal::ToString() const {
  PEK_TRACE(logger_);
  // The address is printed as a decimal integer. When the goal is not done, the empty text leaves
  // two spaces in a row. An unknown progress throws std::out_of_range from at.
  return name_ + "[@" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + " " + PROGRESS_STR.at(GetProgress()) +
         " " + (done_ ? "done" : "") + " " + ToParamString() + "]";
}

std::string Goal::GetName() const {
  PEK_TRACE(logger_);
  return name_;
}

}  // namespace brix::aimrunner
