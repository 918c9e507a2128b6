/*
 * Checks the two pacing helpers. NextOnWalk steps an index back and forth between the ends of a
 * sample list, and SaturatedDeadline turns a gap in seconds into a steady-clock deadline that caps
 * at the clock's maximum.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <vector>

#include "Pacing.h"

namespace {

using Clock = std::chrono::steady_clock;
using toskstub::NextOnWalk;
using toskstub::SaturatedDeadline;

// Starts at index 0 going forwards. Only NextOnWalk changes forwards, flipping it at each end.
std::vector<std::size_t> walk(std::size_t count, int steps) {
  std::vector<std::size_t> visited{0};
  bool forwards = true;
  for (int i = 0; i < steps; ++i) visited.push_back(NextOnWalk(visited.back(), forwards, count));
  return visited;
}

TEST(Walk, PingPongVisitsEachEndOncePerTurn) {
  EXPECT_EQ(walk(2, 5), (std::vector<std::size_t>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(walk(3, 8), (std::vector<std::size_t>{0, 1, 2, 1, 0, 1, 2, 1, 0}));
  EXPECT_EQ(walk(4, 7), (std::vector<std::size_t>{0, 1, 2, 3, 2, 1, 0, 1}));
}

TEST(Deadline, GapsSaturateAtTheClocksEnd) {
  const auto now = Clock::now();
  EXPECT_EQ(SaturatedDeadline(now, 0.5), now + std::chrono::milliseconds(500));
  EXPECT_EQ(SaturatedDeadline(now, 0.0), now);
  for (double huge : {1e300, std::numeric_limits<double>::infinity(), 9.3e9}) {
    EXPECT_EQ(SaturatedDeadline(now, huge), Clock::time_point::max()) << huge;
  }
  EXPECT_LT(SaturatedDeadline(now, 1e9), Clock::time_point::max());  // some 30 years still fit
  // NaN yields no pause at all rather than the clock's end.
  EXPECT_EQ(SaturatedDeadline(now, std::numeric_limits<double>::quiet_NaN()), now);
}

}  // namespace
