// Bounded waits of the tests: a condition until a deadline, never a count of rounds.
#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

#ifndef BRIX_TESTING_DEADLINE_SCALE
#define BRIX_TESTING_DEADLINE_SCALE 1
#endif
#ifndef BRIX_TESTING_SANITIZED
#define BRIX_TESTING_SANITIZED 0
#endif

namespace brix::testing {

// How many times longer than in an optimised build a wait may take here (sanitizer builds).
constexpr int kDeadlineScale = BRIX_TESTING_DEADLINE_SCALE;
// Built with a sanitizer, whichever compiler (their predefined macros differ).
constexpr bool kSanitizerBuild = BRIX_TESTING_SANITIZED;

// The factor a slow machine sets for all tests, C++ and Python alike ($BRIX_TEST_TIME_SCALE,
// a number of at least 1; anything else counts as 1).
inline double machineScale() {
  static const double scale = [] {
    const char* text = std::getenv("BRIX_TEST_TIME_SCALE");
    const double value = text ? std::strtod(text, nullptr) : 1.0;
    return value >= 1.0 ? value : 1.0;
  }();
  return scale;
}

// `limit` stretched for this build and machine: what every helper waits at most.
template <class Rep, class Period>
std::chrono::milliseconds deadline(std::chrono::duration<Rep, Period> limit) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms.count() * kDeadlineScale * machineScale()));
}

// Polls `condition` until it holds or deadline(limit) has passed; answers its last value.
template <class Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline(limit);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace brix::testing
