// Goals, a connection goal, a hand-set clock and log captures shared by the goal-driver tests.
#pragma once

#include <LogCapture.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brix/aimrunner/goal.h"
#include "brix/aimrunner/steps.h"

namespace brix::aimrunner::test {

using Progress = Goal::Progress;
using namespace std::chrono_literals;

// A connection goal whose command access the test switches.
class TestConnGoal : public LcsRrConnBaseGoal {
 public:
  // valid_ is what IsSaCmdValid returns, and the tests pass 0 for command access that is not
  // valid. By default the connection is already REACHED.
  explicit TestConnGoal(Progress progress = Progress::REACHED, std::uintptr_t valid = 1)
      : LcsRrConnBaseGoal("lcs"), valid_(valid) {
    SetProgress(progress);
  }
  // Counts the calls so that a test can check the access was asked for only once.
  std::uintptr_t IsSaCmdValid() override {
    ++queries;
    return valid_;
  }
  void SetValid(std::uintptr_t valid) { valid_ = valid; }
  int queries = 0;

 private:
  std::uintptr_t valid_;
};

// A steady clock that moves only when the test moves it.
class ManualClock {
 public:
  Steps::Clock clock() {
    // The lambda holds the shared time point, so copies of the clock see every later advance.
    return [now = now_] { return *now; };
  }
  void advance(std::chrono::milliseconds ms) { *now_ += ms; }
  std::chrono::steady_clock::time_point now() const { return *now_; }

 private:
  // The clock starts an hour past the default time point, so a recorded time can never equal
  // time_point{}. The tests use time_point{} to mean "never sent".
  std::shared_ptr<std::chrono::steady_clock::time_point> now_ =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
};

// What the goal driver's loggers write, TRACE entries apart unless asked for.
class Logs {
 public:
  // Each entry comes back as "LEVEL text", for example "INFO m setpoints redefined (this is
  // okay)". Entries are grouped by logger in capture order.
  std::vector<std::string> texts(const std::string& logger, bool withTrace = false) const {
    std::vector<std::string> out;
    for (const auto& capture : captures_) {
      if (capture.first != logger) continue;
      for (const auto& e : capture.second->entries()) {
        if (!withTrace && e.level == log4cplus::TRACE_LOG_LEVEL) continue;
        out.push_back(levelName(e.level) + " " + e.text);
      }
    }
    return out;
  }
  void clear() {
    for (auto& capture : captures_) capture.second->clear();
  }

 private:
  static std::string levelName(log4cplus::LogLevel level) {
    switch (level) {
      case log4cplus::TRACE_LOG_LEVEL:
        return "TRACE";
      case log4cplus::DEBUG_LOG_LEVEL:
        return "DEBUG";
      case log4cplus::INFO_LOG_LEVEL:
        return "INFO";
      case log4cplus::WARN_LOG_LEVEL:
        return "WARN";
      case log4cplus::ERROR_LOG_LEVEL:
        return "ERROR";
      default:
        // A level without a name is printed as its number.
        return std::to_string(level);
    }
  }
  // One capture per named logger, set up when Logs is constructed.
  std::vector<std::pair<std::string, std::unique_ptr<zpbtest::LogCapture>>> captures_ = [] {
    std::vector<std::pair<std::string, std::unique_ptr<zpbtest::LogCapture>>> v;
    for (const char* name : {"aimrunner.AimRunner", "aimrunner.Goal", "goal", "goal.SeqSteps"}) {
      v.emplace_back(name, std::make_unique<zpbtest::LogCapture>(name));
    }
    return v;
  }();
};

// "<file> <function> <line>" of this library's sources.
inline bool IsTraceOf(const std::string& text, const std::string& function) {
  // Matches lines such as "TRACE .../lib/aim_runner/src/goal.cpp GetName 42". The spaces around
  // the function name stop a short name from matching inside a longer one.
  return text.rfind("TRACE ", 0) == 0 && text.find("lib/aim_runner/src/") != std::string::npos &&
         text.find(" " + function + " ") != std::string::npos;
}

}  // namespace brix::aimrunner::test
