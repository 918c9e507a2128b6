/*
 * Checks Estimate against a table of flag, mode and movement combinations. Modes are given as
 * plain integers and cast, so values outside the named modes, such as 4 and -1, are covered too.
 * Each failing row prints its flags, mode and movement.
 */
#include "brix/util/FunctionOperationalState.h"

#include <gtest/gtest.h>

namespace {

using brix::common::types::ActuationMode;
using brix::util::functionOperationalState::Estimate;
using brixif::MovementState;

// The cast lets the table pass mode numbers that may have no enumerator.
ActuationMode Mode(int m) { return static_cast<ActuationMode>(m); }

TEST(FunctionOperationalState, Table) {
  struct Case {
    bool f1, f2, f3, f4;
    int mode;
    MovementState movement;
    const char* state;
  };
  const auto STILL = MovementState::NOT_MOVING_NOT_SETTLED;
  const auto MOVING = MovementState::MOVING;
  const auto SETTLED = MovementState::SETTLED;
  // f1 to f4 are errorFlag, condition2, condition3 and ready. The rows cover each error cause and
  // error beating not-ready. They also cover mode 0 beating movement, and unknown modes being
  // Moving when moving but NotReady otherwise.
  const Case cases[] = {
      {false, true, true, true, 1, STILL, "On::Operational::Idle"},
      {false, true, true, true, 2, SETTLED, "On::Operational::Idle"},
      {false, true, true, true, 1, MOVING, "On::Operational::Moving"},
      {true, true, true, true, 1, MOVING, "On::NotOperational::Error"},
      {false, false, true, true, 1, STILL, "On::NotOperational::Error"},
      {false, true, false, true, 1, STILL, "On::NotOperational::Error"},
      {false, true, true, true, 3, MOVING, "On::NotOperational::Error"},
      {false, true, false, false, 0, STILL, "On::NotOperational::Error"},
      {false, true, true, false, 1, MOVING, "On::NotOperational::NotReady"},
      {false, true, true, true, 0, MOVING, "On::NotOperational::Ready"},
      {false, true, true, true, 4, MOVING, "On::Operational::Moving"},
      {false, true, true, true, 4, STILL, "On::NotOperational::NotReady"},
      {false, true, true, true, -1, SETTLED, "On::NotOperational::NotReady"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Estimate(c.f1, c.f2, c.f3, c.f4, Mode(c.mode), c.movement), c.state)
        << c.f1 << c.f2 << c.f3 << c.f4 << " mode " << c.mode << " movement " << static_cast<int>(c.movement);
  }
}

}  // namespace
