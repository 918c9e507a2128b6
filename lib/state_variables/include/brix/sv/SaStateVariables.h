// The nine state variables of the warping harness (SA). Including this header defines and
// binds their PARAMS_TO_TUPLE_FUNCTION statics in the including library.
#pragma once

#include <string>
#include <vector>

#include "brix/sv/StateVariableWrapper.h"
#include "brixif/brixif.h"
#include "dax/utility/shared_vector"

namespace brix::sv {

using orv::dax::shared_vector;

using SaMovementSV =
    StateVariableWrapper<brixif::SaMovementStates, brixif::MovementState, std::vector<brixif::MovementState>>;
using SaStatusSV = StateVariableWrapper<brixif::WHStatus, const shared_vector<const double>, double,
                                        const shared_vector<const double>, const shared_vector<const double>,
                                        const shared_vector<const int>, const shared_vector<const unsigned int>>;
using SaHealthSV =
    StateVariableWrapper<brixif::SAHealth, const shared_vector<const unsigned short>, const shared_vector<const int>,
                         unsigned short, const shared_vector<const float>, const shared_vector<const double>,
                         const shared_vector<const double>, const shared_vector<const double>,
                         const shared_vector<const double>, bool>;
using SaModeSV = StateVariableWrapper<brixif::SaMode, int>;
using SaPowerStateSV = StateVariableWrapper<brixif::SaPowerState, int>;
using SaOperationalStateSV = StateVariableWrapper<brixif::SaFunctionOperationalState, std::string>;
using SaPtpStatusSV = StateVariableWrapper<brixif::WubPtpStatus, bool, bool>;
using SaForceCorrectionSV = StateVariableWrapper<brixif::SaForceCorrection, const shared_vector<const double>>;
using SaCorrectedActuatorForceSv =
    StateVariableWrapper<brixif::SaCorrectedActuatorForce, const shared_vector<const double>>;

// Each throws std::runtime_error "<Name>SV incomplete" ("SaCorrectedActuatorForceSv
// incomplete" for the last) for a wrapper without record.
SaMovementSV::Tuple SaMovementSVParamsAsTuple(const SaMovementSV& sv);
SaStatusSV::Tuple SaStatusSVParamsAsTuple(const SaStatusSV& sv);
SaHealthSV::Tuple SaHealthSVParamsAsTuple(const SaHealthSV& sv);
SaModeSV::Tuple SaModeSVParamsAsTuple(const SaModeSV& sv);
SaPowerStateSV::Tuple SaPowerStateSVParamsAsTuple(const SaPowerStateSV& sv);
SaOperationalStateSV::Tuple SaOperationalStateSVParamsAsTuple(const SaOperationalStateSV& sv);
SaPtpStatusSV::Tuple SaPtpStatusSVParamsAsTuple(const SaPtpStatusSV& sv);
SaForceCorrectionSV::Tuple SaForceCorrectionSVParamsAsTuple(const SaForceCorrectionSV& sv);
SaCorrectedActuatorForceSv::Tuple SaCorrectedActuatorForceSvParamsAsTuple(const SaCorrectedActuatorForceSv& sv);

BRIX_SV_BIND_PARAMS_TO_TUPLE(SaMovementSV, SaMovementSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(SaStatusSV, SaStatusSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(SaHealthSV, SaHealthSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(SaModeSV, SaModeSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(SaPowerStateSV, SaPowerStateSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(SaOperationalStateSV, SaOperationalStateSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(SaPtpStatusSV, SaPtpStatusSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(SaForceCorrectionSV, SaForceCorrectionSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(SaCorrectedActuatorForceSv, SaCorrectedActuatorForceSvParamsAsTuple)

namespace detail {
// See PsStateVariables.h.
[[maybe_unused]] __attribute__((used)) static const void* const SA_BINDINGS[] = {
    &SaMovementSV::PARAMS_TO_TUPLE_FUNCTION,        &SaStatusSV::PARAMS_TO_TUPLE_FUNCTION,
    &SaHealthSV::PARAMS_TO_TUPLE_FUNCTION,          &SaModeSV::PARAMS_TO_TUPLE_FUNCTION,
    &SaPowerStateSV::PARAMS_TO_TUPLE_FUNCTION,      &SaOperationalStateSV::PARAMS_TO_TUPLE_FUNCTION,
    &SaPtpStatusSV::PARAMS_TO_TUPLE_FUNCTION,       &SaForceCorrectionSV::PARAMS_TO_TUPLE_FUNCTION,
    &SaCorrectedActuatorForceSv::PARAMS_TO_TUPLE_FUNCTION,
};
}  // namespace detail

}  // namespace brix::sv
