// The nine state variables of the positioning stage (PS). Including this header defines
// and binds their PARAMS_TO_TUPLE_FUNCTION statics in the including library.
#pragma once

#include <string>
#include <vector>

#include "brix/sv/StateVariableWrapper.h"
#include "brixif/brixif.h"
#include "dax/utility/shared_vector"

namespace brix::sv {

using orv::dax::shared_vector;

using PsMovementSV =
    StateVariableWrapper<brixif::PsMovementStates, brixif::MovementState, std::vector<brixif::MovementState>>;
using PsHealthSV = StateVariableWrapper<brixif::PsHealth, const shared_vector<const unsigned short>, unsigned short,
                                        unsigned short, const shared_vector<const float>, bool>;
using PsStatusSV = StateVariableWrapper<brixif::PsStatus, shared_vector<const double>, const shared_vector<const double>,
                                        const shared_vector<const double>, const shared_vector<const double>,
                                        const shared_vector<const double>, const shared_vector<const int>,
                                        const shared_vector<const unsigned int>, unsigned short, unsigned short>;
using PsKinematicsSV =
    StateVariableWrapper<brixif::PsKinematics, const shared_vector<const double>, double, const shared_vector<const double>,
                         const shared_vector<const double>, const shared_vector<const double>>;
using PsModeSV = StateVariableWrapper<brixif::PsMode, int>;
using PsCorrectedMirrorPosSV = StateVariableWrapper<brixif::PsCorrectedMirrorPos, const shared_vector<const double>>;
using PsParamsForCorrectionsSV = StateVariableWrapper<brixif::PsParamForCorrections, double, double>;
using PsPowerStateSV = StateVariableWrapper<brixif::PsPowerState, int>;
using PsOperationalStateSV = StateVariableWrapper<brixif::PsFunctionOperationalState, std::string>;

// Each throws std::runtime_error "<Name>SV incomplete" for a wrapper without record.
PsMovementSV::Tuple PsMovementSVParamsAsTuple(const PsMovementSV& sv);
// These are declarations only; src/PsStateVariables.cpp defines them. A library including this
// header must link that definition, because each bind below takes the function's address.
PsHealthSV::Tuple PsHealthSVParamsAsTuple(const PsHealthSV& sv);
// The tuple is filled positionally from the record's getters. Reordering a getter without
// reordering this alias's parameters either fails to compile or, where two positions share a type,
// swaps values silently. An example is the last two unsigned shorts (control state, error state).
PsStatusSV::Tuple PsStatusSVParamsAsTuple(const PsStatusSV& sv);
PsKinematicsSV::Tuple PsKinematicsSVParamsAsTuple(const PsKinematicsSV& sv);
// PsModeSV and PsPowerStateSV have the same parameter list (int) but different record types. They
// are therefore distinct wrapper types with separate statics.
PsModeSV::Tuple PsModeSVParamsAsTuple(const PsModeSV& sv);
PsCorrectedMirrorPosSV::Tuple PsCorrectedMirrorPosSVParamsAsTuple(const PsCorrectedMirrorPosSV& sv);
PsParamsForCorrectionsSV::Tuple PsParamsForCorrectionsSVParamsAsTuple(const PsParamsForCorrectionsSV& sv);
PsPowerStateSV::Tuple PsPowerStateSVParamsAsTuple(const PsPowerStateSV& sv);
// The single parameter is a std::string held by value in the tuple, not a reference into the
// record.
PsOperationalStateSV::Tuple PsOperationalStateSVParamsAsTuple(const PsOperationalStateSV& sv);

// Each bind is an inline explicit specialisation of the wrapper's static, holding
// std::bind(&function, _1). Calling PARAMS_TO_TUPLE_FUNCTION(sv) therefore forwards sv to the
// named function. Because it is inline, every library that includes this header may define it
// without clashing. One specialisation per wrapper type is allowed, so no two of these binds may
// name the same alias.
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsMovementSV, PsMovementSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsHealthSV, PsHealthSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsStatusSV, PsStatusSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsKinematicsSV, PsKinematicsSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsModeSV, PsModeSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsCorrectedMirrorPosSV, PsCorrectedMirrorPosSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsParamsForCorrectionsSV, PsParamsForCorrectionsSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsPowerStateSV, PsPowerStateSVParamsAsTuple)
BRIX_SV_BIND_PARAMS_TO_TUPLE(PsOperationalStateSV, PsOperationalStateSVParamsAsTuple)

namespace detail {
// Inline variables are emitted only where used: this use makes every including library
// define (and so bind) the nine at its load.
[[maybe_unused]] __attribute__((used)) static const void* const PS_BINDINGS[] = {
    &PsMovementSV::PARAMS_TO_TUPLE_FUNCTION,         &PsHealthSV::PARAMS_TO_TUPLE_FUNCTION,
    &PsStatusSV::PARAMS_TO_TUPLE_FUNCTION,           &PsKinematicsSV::PARAMS_TO_TUPLE_FUNCTION,
    &PsModeSV::PARAMS_TO_TUPLE_FUNCTION,             &PsCorrectedMirrorPosSV::PARAMS_TO_TUPLE_FUNCTION,
    &PsParamsForCorrectionsSV::PARAMS_TO_TUPLE_FUNCTION, &PsPowerStateSV::PARAMS_TO_TUPLE_FUNCTION,
    &PsOperationalStateSV::PARAMS_TO_TUPLE_FUNCTION,
};
}  // namespace detail

}  // namespace brix::sv
