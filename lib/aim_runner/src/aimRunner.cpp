/*
 * Keeps step machines by id and drives them. AddSteps and RemoveSteps swap in or drop a machine
 * under the mutex, and AddGoal hands a goal to a machine. Drive gives one step to each machine
 * whose goal is present and not done, once that machine's countdown runs out, and then logs what
 * the step changed. Shutdown cleans up every machine and then discards them all. AddGoal and
 * GetGoal take no lock, so a callback running inside Drive can call AddGoal without deadlocking on
 * the mutex.
 */
#include "brix/aimrunner/aimRunner.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "brix/aimrunner/positionSteps.h"
#include "pek/Logger.h"

namespace brix::aimrunner {
namespace {

// Machines leave without Cleanup; a position machine's logging thread, which may not have
// reached LogPosition yet, is stopped while the whole object still exists.
void Discard(std::unique_ptr<Steps>& steps) {
  // Only a position machine owns a thread; any other machine, or an empty slot, is simply reset.
  if (auto* position = dynamic_cast<PositionSteps*>(steps.get())) position->StopLogging();
  steps.reset();
}

// Longer text is left as it is; for example, "idle" padded to 15 gets 11 spaces.
void PadTo(std::string& text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
}

}  // namespace

void AimRunner::AddSteps(unsigned int id, std::unique_ptr<Steps> steps) {
  PEK_TRACE(logger_);
  if (!steps) {
    LOG4CPLUS_WARN(logger_, "AimRunner: Add: Steps does not exists");
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  LOG4CPLUS_INFO_STR(logger_, std::string("AimRunner: Add Steps: ") + LogFormat(steps.get(), 0));
  // operator[] creates an empty slot for a new id, which Discard leaves alone. A machine already
  // under the id is stopped and destroyed without Cleanup, so its goal keeps whatever progress it
  // had.
  Discard(steps_[id]);
  steps_[id] = std::move(steps);
}

void AimRunner::RemoveSteps(unsigned int id) {
  PEK_TRACE(logger_);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto entry = steps_.find(id);
  if (entry == steps_.end()) return;
  Discard(entry->second);
  steps_.erase(entry);
}

// Takes no lock of its own; Shutdown calls it while it holds the mutex.
void AimRunner::DiscardAll() {
  for (auto& entry : steps_) Discard(entry.second);
  steps_.clear();
}

void AimRunner::AddGoal(unsigned int id, const std::shared_ptr<Goal>& goal) {
  PEK_TRACE(logger_);
  if (!goal) throw std::runtime_error("AimRunner AddGoal: goal is nullptr");
  const auto entry = steps_.find(id);
  if (entry == steps_.end() || !entry->second) {
    throw std::runtime_error("AimRunner AddGoal: There is no defined Steps to reach given goal");
  }
  // The same goal again is work in progress, unless the machine has finished with it: then
  // it is a new run, which starts over.
  if (entry->second->GetGoal() == goal && !entry->second->HasFinishedGoal()) return;
  // Through the machine's ReplaceGoal: the work on the old goal is cleaned up before the new goal
  // starts.
  entry->second->ReplaceGoal(goal);
}

std::shared_ptr<Goal> AimRunner::GetGoal(unsigned int id) {
  PEK_TRACE(logger_);
  const auto entry = steps_.find(id);
  if (entry == steps_.end() || !entry->second) return nullptr;
  return entry->second->GetGoal();
}

void AimRunner::Drive() {
  PEK_TRACE(logger_);
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [id, steps] : steps_) {
    if (!steps) continue;
    // Keeps the goal alive for this turn even if the step replaces it.
    const std::shared_ptr<Goal> goal = steps->GetGoal();
    // A skipped machine's countdown is not decremented, so it continues from the same value once
    // it has a live goal again.
    if (!goal || goal->IsDone()) continue;
    steps->SetCountdown(steps->GetCountdown() - 1);
    // With period 5, a machine steps on every fifth pass: after a step the countdown is 5, the
    // next four passes bring it to 1, and the fifth pass brings it to 0.
    if (steps->GetCountdown() > 0) continue;

    const auto start = std::chrono::steady_clock::now();
    try {
      steps->Next();
    } catch (const std::exception& e) {
      // Only std::exception is caught; the loop goes on to the next machine, and this machine's
      // countdown is still reset below. Anything else leaves Drive, and the lock_guard releases
      // the mutex.
      LOG4CPLUS_INFO_STR(logger_, std::string("Next Error: ") + LogFormat(steps.get(), 0) + ": " + e.what());
    }
    steps->SetCountdown(steps->GetPeriod());
    const auto end = std::chrono::steady_clock::now();
    if (logger_.isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
      LOG4CPLUS_DEBUG_STR(logger_, std::string("Next: ") + LogFormat(steps.get(), static_cast<unsigned int>(ms)));
    }
    DriveLog(steps->GetCountdown(), static_cast<int>(goal->GetProgress()), steps->GetGoal(), steps.get());
  }
}

void AimRunner::DriveLog(int countdown, int progress, const std::shared_ptr<Goal>& goal, Steps* steps) {
  PEK_TRACE(logger_);
  // The goal held since before the step differs from the machine's current goal when the step
  // replaced it, so it is logged as dismissed.
  if (steps->GetGoal() != goal && goal) {
    LOG4CPLUS_INFO_STR(logger_, std::string("Goal: Dismissed: ") + goal->GetName() + " " +
                                    goal->ProgressAsString(goal->GetProgress()));
  }
  const std::shared_ptr<Goal>& current = steps->GetGoal();
  if (!current) return;
  if (progress != static_cast<int>(current->GetProgress())) {
    LOG4CPLUS_INFO_STR(logger_, std::string("Goal: Progress: ") + LogFormat(steps, 0));
  }
  if (countdown != steps->GetCountdown()) {
    LOG4CPLUS_DEBUG_STR(logger_, std::string("Goal: Yield: ") + LogFormat(steps, 0));
  }
}

// Builds "name state" padded to 30 characters, then " |  ", then the progress text (with " done")
// padded to 15. The duration is appended only when it is non-zero, so a step under 1 ms shows
// none.
std::string AimRunner::LogFormat(Steps* steps, unsigned int durationMs) {
  PEK_TRACE(logger_);
  std::string step = "<null steps>";
  std::string progress = "<null goal>";
  std::string duration;
  if (steps) {
    step = steps->GetName() + " " + steps->ToParamString();
    PadTo(step, 30);
    if (const std::shared_ptr<Goal>& goal = steps->GetGoal()) {
      // ProgressAsString throws std::out_of_range for a progress value without text.
      progress = goal->ProgressAsString(goal->GetProgress()) + (goal->IsDone() ? " done" : "");
      PadTo(progress, 15);
    }
  }
  if (durationMs != 0) duration = " | duration " + std::to_string(durationMs);
  return step + " |  " + progress + duration;
}

void AimRunner::Shutdown() {
  PEK_TRACE(logger_);
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [id, steps] : steps_) {
    if (!steps) continue;
    try {
      // An exception from one machine's Cleanup is logged, and the remaining machines are still
      // cleaned up before everything is discarded.
      steps->Cleanup();
    } catch (const std::exception& e) {
      LOG4CPLUS_INFO_STR(logger_, std::string("Goal: Cleanup Error ") + LogFormat(steps.get(), 0) + ": " + e.what());
    }
  }
  DiscardAll();
}

}  // namespace brix::aimrunner
