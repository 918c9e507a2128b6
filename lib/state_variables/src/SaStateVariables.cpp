/*
 * Defines the tuple function of each sensor-actuator state variable. Each one hands its wrapper to
 * ParamsAsTuple with an error text naming the state variable and with the record's getters, which
 * are called in the listed order to fill the wrapper's Tuple. A wrapper with no record raises
 * std::runtime_error with that text before any getter runs. The getter order must follow the
 * record constructor's parameter order, because the tests build a record from fields and expect
 * the tuple to hold those fields at the same positions.
 */
#include "brix/sv/SaStateVariables.h"

#include "detail/ParamsAsTuple.h"

namespace brix::sv {

using detail::ParamsAsTuple;

SaMovementSV::Tuple SaMovementSVParamsAsTuple(const SaMovementSV& sv) {
  return ParamsAsTuple(sv, "SaMovementSV incomplete", &brixif::SaMovementStates::getOverallState,
                       &brixif::SaMovementStates::getActuatorStates);
}

SaStatusSV::Tuple SaStatusSVParamsAsTuple(const SaStatusSV& sv) {
  using R = brixif::WHStatus;
  // Six getters in the order of WHStatus's constructor, with the scalar timestamp second.
  return ParamsAsTuple(sv, "SaStatusSV incomplete", &R::getActuatorForces, &R::getTimestamp, &R::getActuatorPositions,
                       &R::getForceSetpoints, &R::getActuatorStates, &R::getActuatorErrors);
}

SaHealthSV::Tuple SaHealthSVParamsAsTuple(const SaHealthSV& sv) {
  using R = brixif::SAHealth;
  // Nine getters, and getHealthy comes last, matching the bool at the end of SAHealth's
  // constructor.
  return ParamsAsTuple(sv, "SaHealthSV incomplete", &R::getActuatorErrorCodes, &R::getActuatorWarnings,
                       &R::getErrorCode, &R::getActuatorTemperatures, &R::getCellTemperatures, &R::getMotorCurrents,
                       &R::getMotorVoltages, &R::getLoadCellForces, &R::getHealthy);
}

SaModeSV::Tuple SaModeSVParamsAsTuple(const SaModeSV& sv) {
  return ParamsAsTuple(sv, "SaModeSV incomplete", &brixif::SaMode::getValue);
}

SaPowerStateSV::Tuple SaPowerStateSVParamsAsTuple(const SaPowerStateSV& sv) {
  return ParamsAsTuple(sv, "SaPowerStateSV incomplete", &brixif::SaPowerState::getValue);
}

SaOperationalStateSV::Tuple SaOperationalStateSVParamsAsTuple(const SaOperationalStateSV& sv) {
  return ParamsAsTuple(sv, "SaOperationalStateSV incomplete", &brixif::SaFunctionOperationalState::getValue);
}

SaPtpStatusSV::Tuple SaPtpStatusSVParamsAsTuple(const SaPtpStatusSV& sv) {
  return ParamsAsTuple(sv, "SaPtpStatusSV incomplete", &brixif::WubPtpStatus::getSynchronized,
                       &brixif::WubPtpStatus::getMaster);
}

SaForceCorrectionSV::Tuple SaForceCorrectionSVParamsAsTuple(const SaForceCorrectionSV& sv) {
  return ParamsAsTuple(sv, "SaForceCorrectionSV incomplete", &brixif::SaForceCorrection::getValue);
}

SaCorrectedActuatorForceSv::Tuple SaCorrectedActuatorForceSvParamsAsTuple(const SaCorrectedActuatorForceSv& sv) {
  return ParamsAsTuple(sv, "SaCorrectedActuatorForceSv incomplete", &brixif::SaCorrectedActuatorForce::getValue);
}

}  // namespace brix::sv
