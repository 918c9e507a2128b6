// The tuple functions of every state variable of the table.
#include "brix/sv/PsStateVariables.h"
#include "brix/sv/SaStateVariables.h"
#include "detail/ParamsAsTuple.h"

namespace brix::sv {

BRIX_SV_SA_TABLE(BRIX_SV_DEFINE)
BRIX_SV_PS_TABLE(BRIX_SV_DEFINE)

}  // namespace brix::sv
