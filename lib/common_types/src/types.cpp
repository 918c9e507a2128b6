#include "brix/common/types.h"
