// The one table of the state variables: per wrapper its name, its brixif record, its tuple's
// parameter types and the record's getters that fill them, in order (R is the record).
// SaStateVariables.h, PsStateVariables.h and StateVariables.cpp expand it with the macros
// below; the tuple function of <Name> is <Name>ParamsAsTuple and throws std::runtime_error
// "<Name> incomplete" for a wrapper without record.
#pragma once

#include <string>
#include <vector>

#include "brix/sv/StateVariableWrapper.h"
#include "brixif/brixif.h"
#include "dax/utility/shared_vector"

namespace brix::sv {
using orv::dax::shared_vector;
}  // namespace brix::sv

// The warping harness (SA).
#define BRIX_SV_SA_TABLE(X)                                                                                        \
  X(SaMovementSV, brixif::SaMovementStates, (brixif::MovementState, std::vector<brixif::MovementState>),            \
    (&R::getOverallState, &R::getActuatorStates))                                                                  \
  X(SaStatusSV, brixif::WHStatus,                                                                                  \
    (const shared_vector<const double>, double, const shared_vector<const double>,                                 \
     const shared_vector<const double>, const shared_vector<const int>, const shared_vector<const unsigned int>),   \
    (&R::getActuatorForces, &R::getTimestamp, &R::getActuatorPositions, &R::getForceSetpoints,                     \
     &R::getActuatorStates, &R::getActuatorErrors))                                                                \
  X(SaHealthSV, brixif::SAHealth,                                                                                  \
    (const shared_vector<const unsigned short>, const shared_vector<const int>, unsigned short,                     \
     const shared_vector<const float>, const shared_vector<const double>, const shared_vector<const double>,        \
     const shared_vector<const double>, const shared_vector<const double>, bool),                                  \
    (&R::getActuatorErrorCodes, &R::getActuatorWarnings, &R::getErrorCode, &R::getActuatorTemperatures,            \
     &R::getCellTemperatures, &R::getMotorCurrents, &R::getMotorVoltages, &R::getLoadCellForces, &R::getHealthy))  \
  X(SaModeSV, brixif::SaMode, (int), (&R::getValue))                                                               \
  X(SaPowerStateSV, brixif::SaPowerState, (int), (&R::getValue))                                                   \
  X(SaOperationalStateSV, brixif::SaFunctionOperationalState, (std::string), (&R::getValue))                       \
  X(SaPtpStatusSV, brixif::WubPtpStatus, (bool, bool), (&R::getSynchronized, &R::getMaster))                       \
  X(SaForceCorrectionSV, brixif::SaForceCorrection, (const shared_vector<const double>), (&R::getValue))           \
  X(SaCorrectedActuatorForceSv, brixif::SaCorrectedActuatorForce, (const shared_vector<const double>), (&R::getValue))

// The positioning stage (PS).
#define BRIX_SV_PS_TABLE(X)                                                                                        \
  X(PsMovementSV, brixif::PsMovementStates, (brixif::MovementState, std::vector<brixif::MovementState>),            \
    (&R::getOverallState, &R::getActuatorStates))                                                                  \
  X(PsHealthSV, brixif::PsHealth,                                                                                  \
    (const shared_vector<const unsigned short>, unsigned short, unsigned short, const shared_vector<const float>,   \
     bool),                                                                                                        \
    (&R::getActuatorErrorCodes, &R::getErrorCode, &R::getWarningCode, &R::getActuatorTemperatures, &R::getHealthy)) \
  X(PsStatusSV, brixif::PsStatus,                                                                                  \
    (shared_vector<const double>, const shared_vector<const double>, const shared_vector<const double>,            \
     const shared_vector<const double>, const shared_vector<const double>, const shared_vector<const int>,         \
     const shared_vector<const unsigned int>, unsigned short, unsigned short),                                     \
    (&R::getActuatorLengths, &R::getActuatorLengthSetpoints, &R::getMirrorPosition, &R::getMirrorPositionSetpoint, \
     &R::getLegPositions, &R::getActuatorStates, &R::getActuatorErrors, &R::getControlState, &R::getErrorState))   \
  X(PsKinematicsSV, brixif::PsKinematics,                                                                          \
    (const shared_vector<const double>, double, const shared_vector<const double>,                                 \
     const shared_vector<const double>, const shared_vector<const double>),                                        \
    (&R::getMirrorPosition, &R::getTimestamp, &R::getLegLengths, &R::getLegPositions, &R::getLegVelocities))       \
  X(PsModeSV, brixif::PsMode, (int), (&R::getValue))                                                               \
  X(PsCorrectedMirrorPosSV, brixif::PsCorrectedMirrorPos, (const shared_vector<const double>), (&R::getValue))     \
  X(PsParamsForCorrectionsSV, brixif::PsParamForCorrections, (double, double),                                     \
    (&R::getElevationAngle, &R::getDomeTemperature))                                                               \
  X(PsPowerStateSV, brixif::PsPowerState, (int), (&R::getValue))                                                   \
  X(PsOperationalStateSV, brixif::PsFunctionOperationalState, (std::string), (&R::getValue))

// What one row expands to.
#define BRIX_SV_LIST(...) __VA_ARGS__
// Params is a parenthesised list. BRIX_SV_LIST Params becomes BRIX_SV_LIST(bool, bool), which
// expands to "bool, bool", so commas inside a column never split the macro arguments. The
// SaPtpStatusSV row thus becomes StateVariableWrapper<brixif::WubPtpStatus, bool, bool>.
// BRIX_SV_DECLARE_TABLE expands this over all rows first, because the later macros use
// Name::Tuple.
#define BRIX_SV_TYPE(Name, Record, Params, Getters) using Name = StateVariableWrapper<Record, BRIX_SV_LIST Params>;
// The ## pastes the row's name, so the SaModeSV row declares SaModeSVParamsAsTuple. Every X macro
// receives all four columns even when it ignores some, so one table can be expanded with any of
// them. Declarations must precede the bindings, which take these functions' addresses.
#define BRIX_SV_DECLARE(Name, Record, Params, Getters) Name::Tuple Name##ParamsAsTuple(const Name& sv);
// One inline specialisation of the static is made per row. Two rows with the same record and the
// same parameter list would name the same wrapper type and define its static twice. Distinct
// records, as with SaModeSV and SaPowerStateSV, keep them apart even with an identical (int) list.
#define BRIX_SV_BIND(Name, Record, Params, Getters) BRIX_SV_BIND_PARAMS_TO_TUPLE(Name, Name##ParamsAsTuple)
// Each row yields its static's address followed by a comma, so TABLE(BRIX_SV_ADDRESS) forms the
// bindings array's initialiser; a trailing comma is allowed there. Taking the address is the use
// that makes each including library emit the inline variable, so the SA table gives a nine-entry
// array.
#define BRIX_SV_ADDRESS(Name, Record, Params, Getters) &Name::PARAMS_TO_TUPLE_FUNCTION,
// The R alias lets the getter column be written as &R::getX. #Name " incomplete" joins into one
// literal, so the SaModeSV row gives "SaModeSV incomplete". Getters are passed in column order,
// and tuple element i comes from getter i, so each row's getter count and order must match its
// Params. detail:: is looked up from the expansion site, which must lie inside namespace brix::sv.
#define BRIX_SV_DEFINE(Name, Record, Params, Getters)                                 \
  Name::Tuple Name##ParamsAsTuple(const Name& sv) {                                   \
    using R = Record;                                                                 \
    return detail::ParamsAsTuple(sv, #Name " incomplete", BRIX_SV_LIST Getters);      \
  }

// Every wrapper type of a table, its tuple function and its bound static. Inline variables
// are emitted only where used: the array makes every including library define (and so bind)
// them at its load.
#define BRIX_SV_DECLARE_TABLE(TABLE, bindings)                                               \
  namespace brix::sv {                                                                       \
  TABLE(BRIX_SV_TYPE)                                                                        \
  TABLE(BRIX_SV_DECLARE)                                                                     \
  TABLE(BRIX_SV_BIND)                                                                        \
  namespace detail {                                                                         \
  [[maybe_unused]] __attribute__((used)) static const void* const bindings[] = {TABLE(BRIX_SV_ADDRESS)}; \
  }                                                                                          \
  }
