// The program logger "toskstub"; the classes log under names below it.
#pragma once

#include <log4cplus/logger.h>

namespace toskstub {

log4cplus::Logger GetLogger();

}  // namespace toskstub
