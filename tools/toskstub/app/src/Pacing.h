// The walk of a data set and the clock arithmetic of its pauses.
#pragma once

#include <chrono>
#include <cstddef>

namespace toskstub {

// Position after `index` on a ping-pong walk over `count` >= 2 samples: forwards to the
// last, backwards to the first, each end visited once per turn. `forwards` turns at the ends.
std::size_t NextOnWalk(std::size_t index, bool& forwards, std::size_t count);

// `start` + `seconds` on the steady clock; a gap too large for the clock (or not finite)
// gives the clock's last moment instead of overflowing.
std::chrono::steady_clock::time_point SaturatedDeadline(std::chrono::steady_clock::time_point start,
                                                        double seconds);

}  // namespace toskstub
