// Definitions shared by the mirror software's support libraries.
#pragma once

#include <cstdint>
#include <string>

namespace brix {
namespace common {
namespace types {

// Operational-state names, a hierarchy written with "::" between levels.
// Internal linkage on purpose: every translation unit holds its own copies.
static const std::string OP_STATE_NOT_OPERATIONAL_ERROR = "On::NotOperational::Error";
static const std::string OP_STATE_NOT_OPERATIONAL_NOT_READY = "On::NotOperational::NotReady";
static const std::string OP_STATE_NOT_OPERATIONAL_READY = "On::NotOperational::Ready";
static const std::string OP_STATE_OPERATIONAL = "On::Operational";
static const std::string OP_STATE_OPERATIONAL_IDLE = "On::Operational::Idle";
static const std::string OP_STATE_OPERATIONAL_MOVING = "On::Operational::Moving";

// Actuation mode of the actuators.
enum class ActuationMode : int32_t {
  NONE = 0,
  FORCE = 1,
  POSITION = 2,
  FORCE_AND_POSITION = 3,
};

// Status of one actuator; 2 and 3 mean it moves.
enum class ActuatorStatus : int32_t {
  OFF = 0,
  STANDING = 1,
  MOVING = 2,
  MOVING_TO_TARGET = 3,
};

inline bool isMoving(ActuatorStatus status) {
  return status == ActuatorStatus::MOVING || status == ActuatorStatus::MOVING_TO_TARGET;
}

}  // namespace types
}  // namespace common
}  // namespace brix
