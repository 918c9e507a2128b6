// A goal: the shared record of one aim that a step machine works towards. Applications
// derive their goals to carry the aim's parameters (ToParamString shows them in log lines).
//
// No lock: a goal is read and changed on the thread that drives its step machines and by
// the application, which serialises its own accesses from other threads.
#pragma once

#include <log4cplus/logger.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "brixif/brixif.h"

namespace brix::aimrunner {

class Goal {
 public:
  using Progress = brixif::TargetProgressState;

  // Texts of the progress values 0 to 5; one object per process.
  static inline const std::map<Progress, std::string> PROGRESS_STR{
      {Progress::IDLE, "idle"},         {Progress::BLOCKED, "blocked"}, {Progress::WORKING, "working"},
      {Progress::TIMEDOUT, "timedout"}, {Progress::FAILED, "failed"},   {Progress::REACHED, "reached"},
  };

  explicit Goal(const std::string& name);
  virtual ~Goal();

  virtual void SetProgress(Progress progress);
  virtual Progress GetProgress() const;
  virtual std::string ToParamString() const;

  // A done goal is no longer advanced by the driver; false makes it usable again.
  void MarkAsDone(bool done);
  bool IsDone();

  // Throws std::out_of_range for a value without text.
  std::string ProgressAsString(Progress progress);

  // Opaque identities of the parties relying on the goal; never dereferenced.
  void SetStakeholder(void* stakeholder, bool add);
  const std::set<void*>& GetStakeholders() const;

  // name + "[@" + address + " " + progress + " " + ("done" or "") + " " + parameters + "]".
  std::string ToString() const;
  std::string GetName() const;

 private:
  log4cplus::Logger logger_;
  std::string name_;
  Progress progress_ = Progress::IDLE;
  std::set<void*> stakeholders_;
  bool done_ = false;
};

// The application's request/reply connection to the LCS. Reached (5) means the connection
// can be used; the LCS-based step machines register themselves as stakeholders while they
// rely on it.
class LcsRrConnBaseGoal : public Goal {
 public:
  using Goal::Goal;

  // Whether SA commands can be sent now: zero means not valid, anything else valid.
  virtual std::uintptr_t IsSaCmdValid() = 0;
};

}  // namespace brix::aimrunner
