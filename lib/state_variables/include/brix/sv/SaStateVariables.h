// The nine state variables of the warping harness (SA), from the table in
// detail/StateVariableTable.h. Including this header defines and binds their
// PARAMS_TO_TUPLE_FUNCTION statics in the including library.
#pragma once

#include "brix/sv/detail/StateVariableTable.h"

BRIX_SV_DECLARE_TABLE(BRIX_SV_SA_TABLE, SA_BINDINGS)
