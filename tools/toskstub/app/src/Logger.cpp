/*
 * Hands out the program logger "toskstub", looked up once on the first call.
 */
#include "Logger.h"

namespace toskstub {

log4cplus::Logger GetLogger() {
  static const log4cplus::Logger logger = log4cplus::Logger::getInstance("toskstub");
  return logger;
}

}  // namespace toskstub
