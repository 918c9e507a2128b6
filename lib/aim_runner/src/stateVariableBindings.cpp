// This library's definitions of the nine PS state-variable statics, bound at its load to
// the tuple functions of libbrix_sv (one object per process, whoever binds first).
#include "brix/sv/PsStateVariables.h"
