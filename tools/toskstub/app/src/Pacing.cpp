/*
 * Steps the ping-pong walk over a data set and turns a pause in seconds into a steady-clock
 * deadline without overflowing.
 */
#include "Pacing.h"

#include <cmath>

namespace toskstub {

std::size_t NextOnWalk(std::size_t index, bool& forwards, std::size_t count) {
  // With count 3 the walk goes 0, 1, 2, then turns to 1, 0, then turns again to 1.
  if (forwards && index + 1 >= count) forwards = false;
  if (!forwards && index == 0) forwards = true;
  return forwards ? index + 1 : index - 1;
}

std::chrono::steady_clock::time_point SaturatedDeadline(std::chrono::steady_clock::time_point start,
                                                        double seconds) {
  using Clock = std::chrono::steady_clock;
  // A zero, negative or NaN pause gives start, so the next sample follows at once.
  if (!(seconds > 0)) return start;
  const double room = std::chrono::duration<double>(Clock::time_point::max() - start).count();
  // A second's margin keeps the conversion's rounding inside the clock's range.
  if (!(seconds < room - 1.0)) return Clock::time_point::max();
  return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace toskstub
