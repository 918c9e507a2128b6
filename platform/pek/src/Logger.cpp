/*
 * Gives every pek component the one log4cplus logger named "pek".
 */
#include "pek/Logger.h"

namespace pek {

log4cplus::Logger GetLogger() { return log4cplus::Logger::getInstance("pek"); }

}  // namespace pek
