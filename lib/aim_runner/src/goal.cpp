#include "brix/aimrunner/goal.h"

#include <cstdint>

#include "brix/detail/Trace.h"

namespace brix::aimrunner {

Goal::Goal(const std::string& name) : logger_(log4cplus::Logger::getInstance("aimrunner.Goal")), name_(name) {}

Goal::~Goal() = default;

void Goal::SetProgress(Progress progress) {
  BRIX_TRACE(logger_);
  if (progress_ != progress) progress_ = progress;
}

Goal::Progress Goal::GetProgress() const {
  BRIX_TRACE(logger_);
  return progress_;
}

std::string Goal::ToParamString() const {
  BRIX_TRACE(logger_);
  return "";
}

void Goal::MarkAsDone(bool done) {
  BRIX_TRACE(logger_);
  done_ = done;
}

bool Goal::IsDone() {
  BRIX_TRACE(logger_);
  return done_;
}

std::string Goal::ProgressAsString(Progress progress) {
  BRIX_TRACE(logger_);
  return PROGRESS_STR.at(progress);
}

void Goal::SetStakeholder(void* stakeholder, bool add) {
  BRIX_TRACE(logger_);
  if (add) {
    stakeholders_.insert(stakeholder);
  } else {
    stakeholders_.erase(stakeholder);
  }
}

const std::set<void*>& Goal::GetStakeholders() const {
  BRIX_TRACE(logger_);
  return stakeholders_;
}

std::string Goal::ToString() const {
  BRIX_TRACE(logger_);
  return name_ + "[@" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + " " + PROGRESS_STR.at(GetProgress()) +
         " " + (done_ ? "done" : "") + " " + ToParamString() + "]";
}

std::string Goal::GetName() const {
  BRIX_TRACE(logger_);
  return name_;
}

}  // namespace brix::aimrunner
