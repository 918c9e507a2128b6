// Bounded waits of the tests: a condition until a deadline, never a count of rounds.
#pragma once

#include <chrono>
#include <thread>

#ifndef BRIX_TESTING_DEADLINE_SCALE
#define BRIX_TESTING_DEADLINE_SCALE 1
#endif

namespace brix::testing {

// How many times longer than in an optimised build a wait may take here (sanitizer builds).
constexpr int kDeadlineScale = BRIX_TESTING_DEADLINE_SCALE;

// `limit` stretched for this build: what every helper waits at most.
template <class Rep, class Period>
std::chrono::milliseconds deadline(std::chrono::duration<Rep, Period> limit) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(limit) * kDeadlineScale;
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
