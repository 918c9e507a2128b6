// The imported interface of the mirror's software components: progress and movement
// enumerations and the state-variable records. Records are values: built once from all
// their fields, read through const getters (fields in interface order).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dax/utility/shared_vector"

namespace brixif {

// Vector fields are shared vectors of const elements, so a record's data cannot be changed through
// a handle that a getter returns.
template <class E>
using SharedVector = orv::dax::shared_vector<const E>;

// Explicit values 0 to 5 on a 32-bit signed base. The tests assert that base, so values can pass
// through as int32_t.
enum class TargetProgressState : int32_t {
  IDLE = 0,
  BLOCKED = 1,
  WORKING = 2,
  TIMEDOUT = 3,
  FAILED = 4,
  REACHED = 5,
};

// Same 32-bit base. NOT_MOVING_NOT_SETTLED is 0, so a value-initialised MovementState also holds
// it.
enum class MovementState : int32_t {
  NOT_MOVING_NOT_SETTLED = 0,
  MOVING = 1,
  SETTLED = 2,
};

// Records of one value.
template <class Tag, class V>
class SingleValue {
 public:
  // Tag only tells records apart. PsMode and SaMode both hold an int but are distinct types, so
  // one cannot be passed where the other is expected. The default holds a value-initialised V: 0
  // for int, or an empty string or vector.
  SingleValue() = default;
  // Explicit, so a bare value never converts to a record implicitly; the value is moved in.
  explicit SingleValue(V value) : value_(std::move(value)) {}
  // Returns a reference into the record, valid while the record lives. The Sa tuple functions read
  // every single-value record through it.
  const V& getValue() const { return value_; }

 private:
  V value_{};
};

// Overall and per-actuator movement states of a subsystem.
template <class Tag>
class MovementStates {
 public:
  // The default is NOT_MOVING_NOT_SETTLED with no actuator states.
  MovementStates() = default;
  // Takes the actuator list by value and moves it in, so a caller passing an rvalue avoids a copy.
  MovementStates(MovementState overall, std::vector<MovementState> actuators)
      : overall_(overall), actuators_(std::move(actuators)) {}
  MovementState getOverallState() const { return overall_; }
  // Returns a reference. The list's length is whatever the constructor got, with no check against
  // any actuator count.
  const std::vector<MovementState>& getActuatorStates() const { return actuators_; }

 private:
  MovementState overall_ = MovementState::NOT_MOVING_NOT_SETTLED;
  std::vector<MovementState> actuators_;
};

using PsMovementStates = MovementStates<struct PsMovementStatesTag>;
using SaMovementStates = MovementStates<struct SaMovementStatesTag>;
using PsMode = SingleValue<struct PsModeTag, int>;
using SaMode = SingleValue<struct SaModeTag, int>;
using PsPowerState = SingleValue<struct PsPowerStateTag, int>;
using SaPowerState = SingleValue<struct SaPowerStateTag, int>;
using PsFunctionOperationalState = SingleValue<struct PsFunctionOperationalStateTag, std::string>;
using SaFunctionOperationalState = SingleValue<struct SaFunctionOperationalStateTag, std::string>;
using PsCorrectedMirrorPos = SingleValue<struct PsCorrectedMirrorPosTag, SharedVector<double>>;
using SaForceCorrection = SingleValue<struct SaForceCorrectionTag, SharedVector<double>>;
using SaCorrectedActuatorForce = SingleValue<struct SaCorrectedActuatorForceTag, SharedVector<double>>;

// Five fields. The tests expect PsHealthSV's tuple to hold them in this constructor's parameter
// order.
class PsHealth {
 public:
  PsHealth() = default;
  // Shared vectors are moved in; the two codes and the flag are copied.
  PsHealth(SharedVector<uint16_t> actuatorErrorCodes, uint16_t errorCode, uint16_t warningCode,
           SharedVector<float> actuatorTemperatures, bool healthy)
      : actuatorErrorCodes_(std::move(actuatorErrorCodes)), errorCode_(errorCode), warningCode_(warningCode),
        actuatorTemperatures_(std::move(actuatorTemperatures)), healthy_(healthy) {}
  // Vector getters return the handle by value, and the tests expect its data pointer to equal the
  // one passed to the constructor.
  SharedVector<uint16_t> getActuatorErrorCodes() const { return actuatorErrorCodes_; }
  uint16_t getErrorCode() const { return errorCode_; }
  uint16_t getWarningCode() const { return warningCode_; }
  SharedVector<float> getActuatorTemperatures() const { return actuatorTemperatures_; }
  bool getHealthy() const { return healthy_; }

 private:
  SharedVector<uint16_t> actuatorErrorCodes_;
  uint16_t errorCode_ = 0;
  uint16_t warningCode_ = 0;
  SharedVector<float> actuatorTemperatures_;
  // Defaults to false, so a default-constructed record does not report healthy.
  bool healthy_ = false;
};

// Nine fields: seven vectors, then two uint16_t states. A default-constructed record has every
// vector empty and both states zero, which the tests rely on.
class PsStatus {
 public:
  PsStatus() = default;
  // The parameter order is the tuple order of PsStatusSV: element 0 is actuatorLengths, element 6
  // is actuatorErrors and element 7 is controlState.
  PsStatus(SharedVector<double> actuatorLengths, SharedVector<double> actuatorLengthSetpoints,
           SharedVector<double> mirrorPosition, SharedVector<double> mirrorPositionSetpoint,
           SharedVector<double> legPositions, SharedVector<int> actuatorStates,
           SharedVector<unsigned int> actuatorErrors, uint16_t controlState, uint16_t errorState)
      : actuatorLengths_(std::move(actuatorLengths)), actuatorLengthSetpoints_(std::move(actuatorLengthSetpoints)),
        mirrorPosition_(std::move(mirrorPosition)), mirrorPositionSetpoint_(std::move(mirrorPositionSetpoint)),
        legPositions_(std::move(legPositions)), actuatorStates_(std::move(actuatorStates)),
        actuatorErrors_(std::move(actuatorErrors)), controlState_(controlState), errorState_(errorState) {}
  SharedVector<double> getActuatorLengths() const { return actuatorLengths_; }
  SharedVector<double> getActuatorLengthSetpoints() const { return actuatorLengthSetpoints_; }
  SharedVector<double> getMirrorPosition() const { return mirrorPosition_; }
  SharedVector<double> getMirrorPositionSetpoint() const { return mirrorPositionSetpoint_; }
  SharedVector<double> getLegPositions() const { return legPositions_; }
  // States are int and errors are unsigned int, and the tuple elements must match these element
  // types exactly.
  SharedVector<int> getActuatorStates() const { return actuatorStates_; }
  SharedVector<unsigned int> getActuatorErrors() const { return actuatorErrors_; }
  uint16_t getControlState() const { return controlState_; }
  uint16_t getErrorState() const { return errorState_; }

 private:
  SharedVector<double> actuatorLengths_;
  SharedVector<double> actuatorLengthSetpoints_;
  SharedVector<double> mirrorPosition_;
  SharedVector<double> mirrorPositionSetpoint_;
  SharedVector<double> legPositions_;
  SharedVector<int> actuatorStates_;
  SharedVector<unsigned int> actuatorErrors_;
  uint16_t controlState_ = 0;
  uint16_t errorState_ = 0;
};

// Five fields, with a scalar timestamp second among four vectors; PsKinematicsSV's tuple keeps
// this order.
class PsKinematics {
 public:
  PsKinematics() = default;
  PsKinematics(SharedVector<double> mirrorPosition, double timestamp, SharedVector<double> legLengths,
               SharedVector<double> legPositions, SharedVector<double> legVelocities)
      : mirrorPosition_(std::move(mirrorPosition)), timestamp_(timestamp), legLengths_(std::move(legLengths)),
        legPositions_(std::move(legPositions)), legVelocities_(std::move(legVelocities)) {}
  SharedVector<double> getMirrorPosition() const { return mirrorPosition_; }
  double getTimestamp() const { return timestamp_; }
  SharedVector<double> getLegLengths() const { return legLengths_; }
  SharedVector<double> getLegPositions() const { return legPositions_; }
  SharedVector<double> getLegVelocities() const { return legVelocities_; }

 private:
  SharedVector<double> mirrorPosition_;
  // Defaults to 0.0, like every scalar field of these records.
  double timestamp_ = 0.0;
  SharedVector<double> legLengths_;
  SharedVector<double> legPositions_;
  SharedVector<double> legVelocities_;
};

// Two doubles, elevation angle then dome temperature, both 0.0 by default.
class PsParamForCorrections {
 public:
  PsParamForCorrections() = default;
  PsParamForCorrections(double elevationAngle, double domeTemperature)
      : elevationAngle_(elevationAngle), domeTemperature_(domeTemperature) {}
  double getElevationAngle() const { return elevationAngle_; }
  double getDomeTemperature() const { return domeTemperature_; }

 private:
  double elevationAngle_ = 0.0;
  double domeTemperature_ = 0.0;
};

// The record of SaStatusSV: six fields with a scalar timestamp second, and its tuple function
// reads the getters in this constructor order.
class WHStatus {
 public:
  WHStatus() = default;
  WHStatus(SharedVector<double> actuatorForces, double timestamp, SharedVector<double> actuatorPositions,
           SharedVector<double> forceSetpoints, SharedVector<int> actuatorStates,
           SharedVector<unsigned int> actuatorErrors)
      : actuatorForces_(std::move(actuatorForces)), timestamp_(timestamp),
        actuatorPositions_(std::move(actuatorPositions)), forceSetpoints_(std::move(forceSetpoints)),
        actuatorStates_(std::move(actuatorStates)), actuatorErrors_(std::move(actuatorErrors)) {}
  SharedVector<double> getActuatorForces() const { return actuatorForces_; }
  double getTimestamp() const { return timestamp_; }
  SharedVector<double> getActuatorPositions() const { return actuatorPositions_; }
  SharedVector<double> getForceSetpoints() const { return forceSetpoints_; }
  SharedVector<int> getActuatorStates() const { return actuatorStates_; }
  SharedVector<unsigned int> getActuatorErrors() const { return actuatorErrors_; }

 private:
  SharedVector<double> actuatorForces_;
  double timestamp_ = 0.0;
  SharedVector<double> actuatorPositions_;
  SharedVector<double> forceSetpoints_;
  SharedVector<int> actuatorStates_;
  SharedVector<unsigned int> actuatorErrors_;
};

// The record of SaHealthSV: nine fields mixing uint16_t, int, float and double vectors, with a
// scalar error code third and the healthy flag last.
class SAHealth {
 public:
  SAHealth() = default;
  SAHealth(SharedVector<uint16_t> actuatorErrorCodes, SharedVector<int> actuatorWarnings, uint16_t errorCode,
           SharedVector<float> actuatorTemperatures, SharedVector<double> cellTemperatures,
           SharedVector<double> motorCurrents, SharedVector<double> motorVoltages,
           SharedVector<double> loadCellForces, bool healthy)
      : actuatorErrorCodes_(std::move(actuatorErrorCodes)), actuatorWarnings_(std::move(actuatorWarnings)),
        errorCode_(errorCode), actuatorTemperatures_(std::move(actuatorTemperatures)),
        cellTemperatures_(std::move(cellTemperatures)), motorCurrents_(std::move(motorCurrents)),
        motorVoltages_(std::move(motorVoltages)), loadCellForces_(std::move(loadCellForces)), healthy_(healthy) {}
  // Each vector getter returns its handle by value, over the storage given at construction.
  SharedVector<uint16_t> getActuatorErrorCodes() const { return actuatorErrorCodes_; }
  SharedVector<int> getActuatorWarnings() const { return actuatorWarnings_; }
  uint16_t getErrorCode() const { return errorCode_; }
  SharedVector<float> getActuatorTemperatures() const { return actuatorTemperatures_; }
  SharedVector<double> getCellTemperatures() const { return cellTemperatures_; }
  SharedVector<double> getMotorCurrents() const { return motorCurrents_; }
  SharedVector<double> getMotorVoltages() const { return motorVoltages_; }
  SharedVector<double> getLoadCellForces() const { return loadCellForces_; }
  bool getHealthy() const { return healthy_; }

 private:
  SharedVector<uint16_t> actuatorErrorCodes_;
  // Warnings have int elements, while error codes have uint16_t elements.
  SharedVector<int> actuatorWarnings_;
  uint16_t errorCode_ = 0;
  SharedVector<float> actuatorTemperatures_;
  SharedVector<double> cellTemperatures_;
  SharedVector<double> motorCurrents_;
  SharedVector<double> motorVoltages_;
  SharedVector<double> loadCellForces_;
  // Defaults to false, as in PsHealth.
  bool healthy_ = false;
};

// The record of SaPtpStatusSV: two flags, both false by default.
class WubPtpStatus {
 public:
  WubPtpStatus() = default;
  // Synchronized comes first, matching the tuple's order.
  WubPtpStatus(bool synchronized, bool master) : synchronized_(synchronized), master_(master) {}
  bool getSynchronized() const { return synchronized_; }
  bool getMaster() const { return master_; }

 private:
  bool synchronized_ = false;
  bool master_ = false;
};

}  // namespace brixif
