// Operational state of a PS or SA function, one of the operational-state names of the
// common types ("On::Operational" itself is never returned).
#pragma once

#include <string>

#include "brix/common/types.h"
#include "brixif/brixif.h"

namespace brix::util::functionOperationalState {

// The first rule that holds decides:
//   errorFlag, !condition2, !condition3 or mode 3 -> "On::NotOperational::Error"
//   !ready                                        -> "On::NotOperational::NotReady"
//   mode 0                                        -> "On::NotOperational::Ready"
//   moving                                        -> "On::Operational::Moving"
//   mode 1 or 2                                   -> "On::Operational::Idle"
//   any other mode                                -> "On::NotOperational::NotReady"
std::string Estimate(bool errorFlag, bool condition2, bool condition3, bool ready,
                     brix::common::types::ActuationMode mode, brixif::MovementState movement);

}  // namespace brix::util::functionOperationalState
