// An LCS-based step machine that applies a position setpoint and waits until the movement
// has settled: reached once the movement state is settled and the movement timestamp is
// newer than the sent-command timestamp, timed out when that has not happened within the
// goal-reach timeout (milliseconds of the steady clock since the command was sent).
//
// Threads: from every send attempt to the next one, or to Cleanup, a logging thread runs
// LogPosition (the subclass's), which must return soon after IsStopLoggingRequired() turns
// true: StopLogging waits for it without limit. The movement state and both timestamps may
// be set from the logging thread. The driver stops the logging thread before it destroys a
// machine; an owner that destroys one itself calls Cleanup or StopLogging first. The
// destructor's own stop is a last resort: by then the subclass is gone, and a thread that
// has not reached LogPosition yet would call the pure function.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "brix/aimrunner/lcsBasedSteps.h"
#include "brixif/brixif.h"

namespace brix::aimrunner {

class PositionSteps : public LcsBasedSteps {
 public:
  PositionSteps(const std::shared_ptr<LcsRrConnBaseGoal>& connGoal, const std::string& name, double goalReachTimeout);
  ~PositionSteps() override;

  // True while waiting or when reached, false when timed out.
  bool CheckIfReached() override;
  // Stops the logging thread of the previous attempt.
  void ProceduresBeforeSend() override;
  // Records the sent time when `sent`, then starts a logging thread.
  void ProceduresAfterSend(bool sent) override;
  // LcsBasedSteps::Cleanup, then StopLogging.
  void Cleanup() override;

  // The logging thread's body.
  virtual void LogPosition() = 0;

  void StartLogging();
  // Raises the stop flag and waits for the logging thread, if any.
  void StopLogging();
  bool IsStopLoggingRequired();
  void SetStopLoggingFlag(bool value);
  std::thread& GetLoggingThread();

  void SetGoalReachTimeout(double timeoutMs);
  void SetMovementState(const brixif::MovementState& state);
  void SetMovementTimestamp(double timestamp);
  void SetSentCmdTimestamp(double timestamp);

 private:
  log4cplus::Logger logger_;
  std::atomic<bool> stopLogging_{true};
  std::thread loggingThread_;
  double goalReachTimeout_;
  std::atomic<double> sentCmdTimestamp_{0.0};
  std::atomic<brixif::MovementState> movementState_{brixif::MovementState::NOT_MOVING_NOT_SETTLED};
  std::atomic<double> movementTimestamp_{0.0};
};

}  // namespace brix::aimrunner
