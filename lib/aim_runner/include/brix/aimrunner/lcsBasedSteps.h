// A step machine that reaches its goal by one command to the LCS: it waits for the LCS
// connection goal to be reached, sends the command (SendCommand, the subclass's) until it
// is sent, watches for completion (CheckIfReached, the subclass's), releases the connection
// and marks its goal done. It is a stakeholder of the connection goal while it relies on it.
//
// No lock: every operation runs on the thread that drives the machine.
#pragma once

#include <log4cplus/logger.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "brix/aimrunner/goal.h"
#include "brix/aimrunner/steps.h"

namespace brix::aimrunner {

class LcsBasedSteps : public StateSteps<LcsBasedSteps> {
 public:
  enum class NextState : int32_t { INIT = 0, SEND_CMD = 1, CHECK_IF_REACHED = 2, CLEANUP = 3, DONE = 4 };

  static inline const std::map<NextState, std::string> PARAM_STRING{
      {NextState::INIT, "init"},
      {NextState::SEND_CMD, "send_cmd"},
      {NextState::CHECK_IF_REACHED, "check_if_reached"},
      {NextState::CLEANUP, "cleanup"},
      {NextState::DONE, "done"},
  };

  LcsBasedSteps(const std::shared_ptr<LcsRrConnBaseGoal>& connGoal, const std::string& name);

  void Next() override;
  // Unless done or without goal: to cleanup and one Next at once, which ends in done.
  void Cleanup() override;

  virtual void Init();
  // Here: true, and nothing else; the subclass's check cleans up once reached or timed out.
  virtual bool CheckIfReached();
  // Sends the command; whether it was sent (false: tried again at the next step).
  virtual bool SendCommand() = 0;
  virtual void ProceduresBeforeSend();
  // Records the sent time when `sent`.
  virtual void ProceduresAfterSend(bool sent);

  // Fails the goal when there is no connection goal or its SA command access is not valid.
  void CheckPreconditionBeforeSend();

  std::shared_ptr<LcsRrConnBaseGoal> GetLcsConnGoal();
  log4cplus::Logger& Logger();
  NextState GetInternalState() const;
  void SetInternalState(NextState state);
  std::chrono::steady_clock::time_point GetSentTime() const;
  void SetSentTime(std::chrono::steady_clock::time_point time);

 private:
  friend class StateSteps<LcsBasedSteps>;
  std::shared_ptr<LcsRrConnBaseGoal> connGoal_;
  log4cplus::Logger logger_;
  NextState state_ = NextState::INIT;
  std::chrono::steady_clock::time_point sentTime_{};
};

}  // namespace brix::aimrunner
