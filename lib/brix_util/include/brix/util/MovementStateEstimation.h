// Whether a set of actuators is moving, settling or settled on its targets, sample by
// sample. An actuator is settled once its deviation from the target (in percent of the
// target's magnitude) has stayed inside the threshold for the window time.
//
// Holds per-actuator timers and no lock: one thread at a time.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <log4cplus/logger.h>

#include "brix/common/types.h"
#include "brixif/brixif.h"
#include "dax/utility/shared_vector"

namespace brix::util {

class MovementStateEstimation {
 public:
  // Window 0 ms, threshold 0 %.
  explicit MovementStateEstimation(std::size_t actuatorCount);
  MovementStateEstimation(int windowTimeMs, double positionThresholdPercent, std::size_t actuatorCount);

  void SetWindowTimeSize(int windowTimeMs);
  void SetPositionThreshold(double positionThresholdPercent);

  // Whether |target - actual| in percent of |target| (of |actual| when the target is 0)
  // is strictly below the threshold; both 0 is inside.
  bool CheckTreshold(double target, double actual, double thresholdPercent);

  // Updates actuator `index`'s timers with a sample at `timestamp` (seconds) and returns its
  // state: settled once inside the threshold for the window, else moving when its status
  // says so, else not moving. Throws std::out_of_range for an index not below the count.
  brixif::MovementState EstimateStateForOneActuator(double target, double actual, double thresholdPercent,
                                                    double timestamp, brix::common::types::ActuatorStatus status,
                                                    std::size_t index);

  // Every actuator with the estimator's threshold, and the overall state: moving if any
  // moves, else not moving if any is not settled, else settled. Throws std::runtime_error
  // when the vectors' sizes differ from the actuator count (nothing is updated then).
  std::pair<std::vector<brixif::MovementState>, brixif::MovementState> EstimateMovementState(
      double timestamp, bool unused, const orv::dax::shared_vector<const double>& targets,
      const orv::dax::shared_vector<const double>& actualPositions,
      const orv::dax::shared_vector<const int>& statuses);

 private:
  log4cplus::Logger logger_;
  int32_t windowTimeMs_;
  double positionThresholdPercent_;
  std::size_t actuatorCount_;
  std::vector<double> settleTimeMs_;
  std::vector<double> previousSampleTime_;  // 0.0: no previous sample
};

}  // namespace brix::util
