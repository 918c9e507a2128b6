/*
 * Tests that the operational-state names hold their hierarchical texts and that isMoving is true
 * only for the two moving actuator statuses.
 */
#include "brix/common/types.h"

#include <gtest/gtest.h>

namespace t = brix::common::types;

TEST(CommonTypes, OperationalStateNames) {
  const std::pair<const std::string*, const char*> cases[] = {
      {&t::OP_STATE_NOT_OPERATIONAL_ERROR, "On::NotOperational::Error"},
      {&t::OP_STATE_NOT_OPERATIONAL_NOT_READY, "On::NotOperational::NotReady"},
      {&t::OP_STATE_NOT_OPERATIONAL_READY, "On::NotOperational::Ready"},
      {&t::OP_STATE_OPERATIONAL, "On::Operational"},
      {&t::OP_STATE_OPERATIONAL_IDLE, "On::Operational::Idle"},
      {&t::OP_STATE_OPERATIONAL_MOVING, "On::Operational::Moving"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(*name, text);
  // A prefix, but a state of its own.
  EXPECT_EQ(t::OP_STATE_OPERATIONAL_IDLE.rfind(t::OP_STATE_OPERATIONAL, 0), 0u);
  EXPECT_NE(t::OP_STATE_OPERATIONAL, t::OP_STATE_OPERATIONAL_IDLE);
}

TEST(CommonTypes, MovingStatuses) {
  // Values 4 and 5 fall outside the enum's names, and isMoving must answer false for them.
  for (int v = 0; v < 6; ++v) EXPECT_EQ(t::isMoving(static_cast<t::ActuatorStatus>(v)), v == 2 || v == 3) << v;
  EXPECT_EQ(static_cast<int32_t>(t::ActuationMode::FORCE_AND_POSITION), 3);
}
