/*
 * Maps an actuator function's error flags, readiness, actuation mode and movement to one
 * operational-state name, by fixed precedence.
 */
#include "brix/util/FunctionOperationalState.h"

namespace brix::util::functionOperationalState {

namespace types = brix::common::types;

std::string Estimate(bool errorFlag, bool condition2, bool condition3, bool ready, types::ActuationMode mode,
                     brixif::MovementState movement) {
  const int m = static_cast<int>(mode);
  // Error causes are tested first, so they win even when ready is false or the function is moving.
  if (!condition3 || errorFlag || !condition2 || m == 3) return types::OP_STATE_NOT_OPERATIONAL_ERROR;
  if (!ready) return types::OP_STATE_NOT_OPERATIONAL_NOT_READY;
  if (m == 0) return types::OP_STATE_NOT_OPERATIONAL_READY;
  // Movement is tested before the mode check, so a moving function with an unlisted mode, such as
  // 4, is reported as Moving.
  if (movement == brixif::MovementState::MOVING) return types::OP_STATE_OPERATIONAL_MOVING;
  if (m == 1 || m == 2) return types::OP_STATE_OPERATIONAL_IDLE;
  return types::OP_STATE_NOT_OPERATIONAL_NOT_READY;
}

}  // namespace brix::util::functionOperationalState
