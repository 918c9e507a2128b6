// The goal driver: keeps step machines under numeric identifiers, hands goals to them and
// gives each due machine one step per Drive. It starts no thread; the application calls
// Drive periodically, and that call's rate is the time scale of every countdown and period.
//
// Threads and locks: one plain mutex, held by Drive for its whole pass, by AddSteps (after
// its empty check), RemoveSteps and Shutdown; these four may be called from different
// threads. AddGoal and GetGoal take no lock: they belong to the thread that calls Drive,
// including calls from a machine's Next during Drive (a sequence machine's callback). Next
// and Cleanup must not call Drive, AddSteps, RemoveSteps or Shutdown of the same driver.
// Every call returns once its own work is done; Drive waits only for the machines' steps.
//
// Ownership: machines belong to the driver from AddSteps until removed, replaced, shut down
// or the driver is destroyed (only Shutdown cleans them up first); goals are shared.
#pragma once

#include <log4cplus/logger.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "brix/aimrunner/goal.h"
#include "brix/aimrunner/steps.h"

namespace brix::aimrunner {

class AimRunner {
 public:
  AimRunner() : logger_(log4cplus::Logger::getInstance("aimrunner.AimRunner")) {}
  ~AimRunner() { DiscardAll(); }
  AimRunner(const AimRunner&) = delete;
  AimRunner& operator=(const AimRunner&) = delete;

  // Stores the machine under `id`, destroying (without Cleanup) one already there. An empty
  // pointer is only logged. A position machine is destroyed (here, by RemoveSteps and by the
  // destructor) only after its logging thread was stopped.
  void AddSteps(unsigned int id, std::unique_ptr<Steps> steps);
  // Destroys the machine under `id` without Cleanup; an unknown id changes nothing.
  void RemoveSteps(unsigned int id);
  // Hands `goal` to the machine under `id` through its ReplaceGoal, unless it already holds
  // that very goal and has not finished with it (Steps::HasFinishedGoal). Throws
  // std::runtime_error for an empty goal, then for a missing machine.
  void AddGoal(unsigned int id, const std::shared_ptr<Goal>& goal);
  // The goal of the machine under `id`, or empty.
  std::shared_ptr<Goal> GetGoal(unsigned int id);

  // One pass: every machine with a goal that is not done counts down, and steps once its
  // countdown reaches 0; its countdown is then set to its period. A std::exception of Next is
  // logged and the pass goes on; any other exception leaves Drive.
  void Drive();
  // Reports what a step changed, comparing the given values with the machine's present ones.
  void DriveLog(int countdown, int progress, const std::shared_ptr<Goal>& goal, Steps* steps);
  // "<name> <state>" padded to 30, " |  ", "<progress>[ done]" padded to 15, and
  // " | duration <ms>" when `durationMs` is not 0.
  std::string LogFormat(Steps* steps, unsigned int durationMs);
  // Cleans up every machine (a std::exception is logged and the others go on), then destroys
  // them all. The driver can be filled again afterwards.
  void Shutdown();

 private:
  // Destroys every machine without Cleanup.
  void DiscardAll();

  std::map<unsigned int, std::unique_ptr<Steps>> steps_;
  log4cplus::Logger logger_;
  std::mutex mutex_;
};

}  // namespace brix::aimrunner
