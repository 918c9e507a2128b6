/*
 * Tracks, per actuator, how many milliseconds its position has stayed inside a relative threshold,
 * measured from the previous sample's time. It turns that into a per-actuator state and an overall
 * movement state. EstimateMovementState validates the three input vectors, runs
 * EstimateStateForOneActuator for each index in order, then combines the results. The timers
 * persist between calls in settleTimeMs_ and previousSampleTime_. A sample taken at time 0.0
 * cannot be told apart from having no previous sample.
 */
#include "brix/util/MovementStateEstimation.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "pek/Logger.h"

namespace brix::util {

using brixif::MovementState;

MovementStateEstimation::MovementStateEstimation(std::size_t actuatorCount)
    : MovementStateEstimation(0, 0.0, actuatorCount) {}

MovementStateEstimation::MovementStateEstimation(int windowTimeMs, double positionThresholdPercent,
                                                 std::size_t actuatorCount)
    : logger_(log4cplus::Logger::getInstance("movementStateEstimation")),
      windowTimeMs_(windowTimeMs),
      positionThresholdPercent_(positionThresholdPercent),
      actuatorCount_(actuatorCount),
      settleTimeMs_(actuatorCount, 0.0),
      previousSampleTime_(actuatorCount, 0.0) {}

void MovementStateEstimation::SetWindowTimeSize(int windowTimeMs) {
  PEK_TRACE(logger_);
  windowTimeMs_ = windowTimeMs;
}

void MovementStateEstimation::SetPositionThreshold(double positionThresholdPercent) {
  PEK_TRACE(logger_);
  positionThresholdPercent_ = positionThresholdPercent;
}

bool MovementStateEstimation::CheckTreshold(double target, double actual, double thresholdPercent) {
  PEK_TRACE(logger_);
  const double deviation = std::fabs(target - actual);
  // Relative to the magnitude: a signed division would put every negative target inside.
  if (target != 0.0) return thresholdPercent > deviation / std::fabs(target) * 100.0;
  // With a zero target, any nonzero actual deviates by exactly 100 %, so it counts as inside only
  // with a threshold above 100.
  if (actual != 0.0) return thresholdPercent > deviation / std::fabs(actual) * 100.0;
  return true;
}

MovementState MovementStateEstimation::EstimateStateForOneActuator(double target, double actual,
                                                                   double thresholdPercent, double timestamp,
                                                                   brix::common::types::ActuatorStatus status,
                                                                   std::size_t index) {
  PEK_TRACE(logger_);
  if (index >= actuatorCount_) {
    throw std::out_of_range("MovementStateEstimation: actuator index " + std::to_string(index) +
                            " is not below the actuator count " + std::to_string(actuatorCount_));
  }
  // Reported whenever the actuator is not settled, so a stationary but unsettled actuator still
  // shows as moving if its status says so.
  const MovementState base =
      brix::common::types::isMoving(status) ? MovementState::MOVING : MovementState::NOT_MOVING_NOT_SETTLED;
  double& settle = settleTimeMs_[index];
  double& previous = previousSampleTime_[index];
  const bool inside = CheckTreshold(target, actual, thresholdPercent);
  // The first sample only records its time. Any sample outside the threshold restarts the timer
  // from 0.
  if (inside && previous != 0.0) {
    // Example: window 100 ms, inside samples at 1.00, 1.05 and 1.10 s accumulate 0, 50 and 100 ms,
    // so the third sample returns SETTLED.
    settle += (timestamp - previous) * 1000.0;
  } else {
    settle = 0.0;
  }
  // Taken before previous is overwritten. With a window of 0, the second consecutive inside sample
  // already settles.
  const bool hadPrevious = previous != 0.0;
  previous = timestamp;
  if (inside && hadPrevious && settle >= static_cast<double>(windowTimeMs_)) return MovementState::SETTLED;
  return base;
}

std::pair<std::vector<MovementState>, MovementState> MovementStateEstimation::EstimateMovementState(
    double timestamp, bool, const orv::dax::shared_vector<const double>& targets,
    const orv::dax::shared_vector<const double>& actualPositions, const orv::dax::shared_vector<const int>& statuses) {
  PEK_TRACE(logger_);
  // Checked before the loop, so no actuator's timers change when the sizes are wrong.
  if (actualPositions.size() != targets.size() || targets.size() != actuatorCount_ ||
      statuses.size() != actuatorCount_) {
    throw std::runtime_error("MovementStateEstimation: target and/or actual_position has wrong size ");
  }
  std::vector<MovementState> states;
  states.reserve(actuatorCount_);
  for (std::size_t i = 0; i < actuatorCount_; ++i) {
    states.push_back(EstimateStateForOneActuator(targets[i], actualPositions[i], positionThresholdPercent_, timestamp,
                                                 static_cast<brix::common::types::ActuatorStatus>(statuses[i]), i));
  }
  // MOVING ends the scan at once; otherwise any unsettled actuator lowers the result. Example:
  // {SETTLED, NOT_MOVING_NOT_SETTLED} gives NOT_MOVING_NOT_SETTLED. With zero actuators the result
  // is SETTLED.
  MovementState overall = MovementState::SETTLED;
  for (const MovementState state : states) {
    if (state == MovementState::MOVING) return {states, MovementState::MOVING};
    if (state == MovementState::NOT_MOVING_NOT_SETTLED) overall = MovementState::NOT_MOVING_NOT_SETTLED;
  }
  return {states, overall};
}

}  // namespace brix::util
