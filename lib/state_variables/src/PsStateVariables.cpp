/*
 * Defines the nine PS tuple functions declared in PsStateVariables.h; including that header here
 * also binds the wrappers' statics in this library. Each function passes detail::ParamsAsTuple the
 * wrapper, its "<Name> incomplete" message and the record's getters. Per the header, a wrapper
 * without a record throws std::runtime_error with that message; otherwise the tuple is filled from
 * the getters in argument order. That order must match the alias's parameter order in the header.
 */
#include "brix/sv/PsStateVariables.h"

#include "detail/ParamsAsTuple.h"

namespace brix::sv {

using detail::ParamsAsTuple;

PsMovementSV::Tuple PsMovementSVParamsAsTuple(const PsMovementSV& sv) {
  return ParamsAsTuple(sv, "PsMovementSV incomplete", &brixif::PsMovementStates::getOverallState,
                       &brixif::PsMovementStates::getActuatorStates);
}

PsHealthSV::Tuple PsHealthSVParamsAsTuple(const PsHealthSV& sv) {
  using R = brixif::PsHealth;
  // Error code and warning code are both unsigned short, so swapping these two getters would still
  // compile while exchanging the values.
  return ParamsAsTuple(sv, "PsHealthSV incomplete", &R::getActuatorErrorCodes, &R::getErrorCode, &R::getWarningCode,
                       &R::getActuatorTemperatures, &R::getHealthy);
}

PsStatusSV::Tuple PsStatusSVParamsAsTuple(const PsStatusSV& sv) {
  using R = brixif::PsStatus;
  // getControlState and getErrorState fill the two trailing unsigned short positions, and their
  // order here alone decides which is which.
  return ParamsAsTuple(sv, "PsStatusSV incomplete", &R::getActuatorLengths, &R::getActuatorLengthSetpoints,
                       &R::getMirrorPosition, &R::getMirrorPositionSetpoint, &R::getLegPositions, &R::getActuatorStates,
                       &R::getActuatorErrors, &R::getControlState, &R::getErrorState);
}

PsKinematicsSV::Tuple PsKinematicsSVParamsAsTuple(const PsKinematicsSV& sv) {
  using R = brixif::PsKinematics;
  return ParamsAsTuple(sv, "PsKinematicsSV incomplete", &R::getMirrorPosition, &R::getTimestamp, &R::getLegLengths,
                       &R::getLegPositions, &R::getLegVelocities);
}

PsModeSV::Tuple PsModeSVParamsAsTuple(const PsModeSV& sv) {
  return ParamsAsTuple(sv, "PsModeSV incomplete", &brixif::PsMode::getValue);
}

PsCorrectedMirrorPosSV::Tuple PsCorrectedMirrorPosSVParamsAsTuple(const PsCorrectedMirrorPosSV& sv) {
  return ParamsAsTuple(sv, "PsCorrectedMirrorPosSV incomplete", &brixif::PsCorrectedMirrorPos::getValue);
}

PsParamsForCorrectionsSV::Tuple PsParamsForCorrectionsSVParamsAsTuple(const PsParamsForCorrectionsSV& sv) {
  using R = brixif::PsParamForCorrections;
  return ParamsAsTuple(sv, "PsParamsForCorrectionsSV incomplete", &R::getElevationAngle, &R::getDomeTemperature);
}

PsPowerStateSV::Tuple PsPowerStateSVParamsAsTuple(const PsPowerStateSV& sv) {
  return ParamsAsTuple(sv, "PsPowerStateSV incomplete", &brixif::PsPowerState::getValue);
}

PsOperationalStateSV::Tuple PsOperationalStateSVParamsAsTuple(const PsOperationalStateSV& sv) {
  return ParamsAsTuple(sv, "PsOperationalStateSV incomplete", &brixif::PsFunctionOperationalState::getValue);
}

}  // namespace brix::sv
