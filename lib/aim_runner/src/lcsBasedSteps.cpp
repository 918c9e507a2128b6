/*
 * Runs the LCS step machine one state per Next. INIT registers the machine as a stakeholder and
 * waits for the connection goal to be reached. SEND_CMD checks command access, then sends.
 * CHECK_IF_REACHED defers to the subclass. CLEANUP deregisters and moves to DONE, and DONE marks
 * the goal done. Cleanup jumps to CLEANUP and runs it at once, so the machine ends in DONE.
 */
#include "brix/aimrunner/lcsBasedSteps.h"

#include "pek/Logger.h"

namespace brix::aimrunner {

using Progress = Goal::Progress;

LcsBasedSteps::LcsBasedSteps(const std::shared_ptr<LcsRrConnBaseGoal>& connGoal, const std::string& name)
    : StateSteps(name), connGoal_(connGoal), logger_(log4cplus::Logger::getInstance("goal")) {
  PEK_TRACE(logger_);
}

void LcsBasedSteps::Next() {
  PEK_TRACE(logger_);
  // Without a goal the state is left unchanged, so the machine resumes where it was once a goal is
  // set.
  if (!goal_) {
    LOG4CPLUS_WARN_STR(logger_, name_ + ": Goal is not defined");
    return;
  }
  switch (state_) {
    case NextState::INIT:
      Init();
      break;
    case NextState::SEND_CMD: {
      CheckPreconditionBeforeSend();
      // A failed precondition has already run Cleanup, which left the state at DONE, so nothing is
      // sent.
      if (state_ != NextState::SEND_CMD) break;
      ProceduresBeforeSend();
      const bool sent = SendCommand();
      // The state changes before ProceduresAfterSend runs. A send that fails stays in SEND_CMD and
      // is tried again at the next step.
      if (sent) SetInternalState(NextState::CHECK_IF_REACHED);
      ProceduresAfterSend(sent);
      break;
    }
    case NextState::CHECK_IF_REACHED:
      CheckIfReached();
      break;
    case NextState::CLEANUP:
      if (connGoal_) connGoal_->SetStakeholder(this, false);
      state_ = NextState::DONE;
      break;
    case NextState::DONE:
      // DONE is never left here; a new goal starts over only through ReplaceGoal, which puts the
      // state back to init.
      goal_->MarkAsDone(true);
      finished_ = true;
      break;
  }
}

void LcsBasedSteps::Cleanup() {
  PEK_TRACE(logger_);
  // In DONE a repeated Cleanup does nothing, so the goal's progress and the stakeholder set are
  // not touched twice.
  if (state_ == NextState::DONE || !goal_) return;
  state_ = NextState::CLEANUP;
  Next();
}

void LcsBasedSteps::Init() {
  PEK_TRACE(logger_);
  if (!connGoal_) {
    LOG4CPLUS_ERROR_STR(logger_, name_ + " setpoints failed LCS Goal is nullptr");
    if (goal_) goal_->SetProgress(Progress::FAILED);
    state_ = NextState::CLEANUP;
    return;
  }
  connGoal_->SetStakeholder(this, true);
  if (connGoal_->GetProgress() == Progress::REACHED) {
    if (goal_) goal_->SetProgress(Progress::WORKING);
    state_ = NextState::SEND_CMD;
    countdown_ = 1;
  } else if (goal_) {
    goal_->SetProgress(Progress::BLOCKED);
  }
}

bool LcsBasedSteps::CheckIfReached() { return true; }

void LcsBasedSteps::ProceduresBeforeSend() {}

void LcsBasedSteps::ProceduresAfterSend(bool sent) {
  PEK_TRACE(logger_);
  if (sent) sentTime_ = Now();
}

void LcsBasedSteps::CheckPreconditionBeforeSend() {
  PEK_TRACE(logger_);
  if (!goal_) {
    LOG4CPLUS_ERROR_STR(logger_, name_ + ": No goal");
    Cleanup();
    return;
  }
  // Without a connection goal there is no command access to ask about.
  if (!connGoal_ || connGoal_->IsSaCmdValid() == 0) {
    goal_->SetProgress(Progress::FAILED);
    // Cleanup leaves the state at DONE, which Next checks right after this call.
    Cleanup();
    LOG4CPLUS_ERROR_STR(logger_, name_ + ": LCS Sa Cmd is not valid");
  }
}

std::shared_ptr<LcsRrConnBaseGoal> LcsBasedSteps::GetLcsConnGoal() {
  PEK_TRACE(logger_);
  return connGoal_;
}

log4cplus::Logger& LcsBasedSteps::Logger() {
  PEK_TRACE(logger_);
  return logger_;
}

LcsBasedSteps::NextState LcsBasedSteps::GetInternalState() const {
  PEK_TRACE(logger_);
  return state_;
}

void LcsBasedSteps::SetInternalState(NextState state) {
  PEK_TRACE(logger_);
  state_ = state;
}

std::chrono::steady_clock::time_point LcsBasedSteps::GetSentTime() const {
  PEK_TRACE(logger_);
  return sentTime_;
}

void LcsBasedSteps::SetSentTime(std::chrono::steady_clock::time_point time) {
  PEK_TRACE(logger_);
  sentTime_ = time;
}

}  // namespace brix::aimrunner
