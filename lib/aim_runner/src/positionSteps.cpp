/*
 * Specialises the LCS machine for a position setpoint. Around every send attempt it stops the
 * previous logging thread and starts a new one. CheckIfReached compares the settled state and
 * timestamps, which the logging thread may write through the atomic setters, against the time
 * since sending. Cleanup and the destructor stop the thread.
 */
#include "brix/aimrunner/positionSteps.h"

#include <chrono>

#include "pek/Logger.h"

namespace brix::aimrunner {

using Progress = Goal::Progress;

PositionSteps::PositionSteps(const std::shared_ptr<LcsRrConnBaseGoal>& connGoal, const std::string& name,
                             double goalReachTimeout)
    : LcsBasedSteps(connGoal, name),
      logger_(log4cplus::Logger::getInstance("goal")),
      goalReachTimeout_(goalReachTimeout) {}

// A joinable thread destroyed ends the process, so the thread is stopped whatever the path
// that destroys the machine (the driver's RemoveSteps does not clean up).
PositionSteps::~PositionSteps() { StopLogging(); }

bool PositionSteps::CheckIfReached() {
  PEK_TRACE(logger_);
  goal_->SetProgress(Progress::WORKING);
  // For example, sent at t and checked at t+1500 ms with a 1000 ms timeout gives 1500 > 1000, so
  // the goal times out unless it has settled.
  const double elapsedMs =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(Now() - GetSentTime()).count());
  // The settled test comes first, so a settle seen after the timeout still counts as reached.
  // Equal timestamps do not count.
  if (movementState_.load() == brixif::MovementState::SETTLED && movementTimestamp_.load() > sentCmdTimestamp_.load()) {
    LOG4CPLUS_INFO(logger_, "ApplySetpoint: setpoint reached");
    goal_->SetProgress(Progress::REACHED);
    Cleanup();
    return true;
  }
  if (elapsedMs > goalReachTimeout_) {
    LOG4CPLUS_ERROR(logger_, "ApplySetpoint: setpoints not reached in time");
    goal_->SetProgress(Progress::TIMEDOUT);
    Cleanup();
    return false;
  }
  countdown_ = period_ / 2;
  return true;
}

void PositionSteps::ProceduresBeforeSend() {
  PEK_TRACE(logger_);
  StopLogging();
}

void PositionSteps::ProceduresAfterSend(bool sent) {
  PEK_TRACE(logger_);
  LcsBasedSteps::ProceduresAfterSend(sent);
  // Overwriting a joinable thread would end the process.
  if (loggingThread_.joinable()) StopLogging();
  // Cleared before the thread starts, so LogPosition sees false from its first check. The thread
  // starts even after a failed send.
  stopLogging_.exchange(false);
  loggingThread_ = std::thread(&PositionSteps::StartLogging, this);
}

void PositionSteps::Cleanup() {
  PEK_TRACE(logger_);
  // The base cleanup runs first; the join then waits on the driving thread until LogPosition has
  // returned.
  LcsBasedSteps::Cleanup();
  StopLogging();
}

void PositionSteps::StartLogging() {
  PEK_TRACE(logger_);
  LogPosition();
}

void PositionSteps::StopLogging() {
  PEK_TRACE(logger_);
  // The flag is raised before joining, so that LogPosition can see it and return; otherwise the
  // join would not end.
  stopLogging_.exchange(true);
  if (loggingThread_.joinable()) loggingThread_.join();
}

bool PositionSteps::IsStopLoggingRequired() {
  PEK_TRACE(logger_);
  return stopLogging_.load();
}

void PositionSteps::SetStopLoggingFlag(bool value) {
  PEK_TRACE(logger_);
  stopLogging_.exchange(value);
}

std::thread& PositionSteps::GetLoggingThread() { return loggingThread_; }

void PositionSteps::SetGoalReachTimeout(double timeoutMs) {
  PEK_TRACE(logger_);
  goalReachTimeout_ = timeoutMs;
}

void PositionSteps::SetMovementState(const brixif::MovementState& state) {
  PEK_TRACE(logger_);
  movementState_.store(state);
}

void PositionSteps::SetMovementTimestamp(double timestamp) {
  PEK_TRACE(logger_);
  movementTimestamp_.store(timestamp);
}

void PositionSteps::SetSentCmdTimestamp(double timestamp) {
  PEK_TRACE(logger_);
  sentCmdTimestamp_.store(timestamp);
}

}  // namespace brix::aimrunner
