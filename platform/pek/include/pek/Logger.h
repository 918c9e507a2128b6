// The application framework's own logger ("pek") and its TRACE entry.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace pek {

log4cplus::Logger GetLogger();

}  // namespace pek

// The framework's TRACE entry: source path, function name and line, separated by blanks.
#define PEK_TRACE(logger) LOG4CPLUS_TRACE(logger, __FILE__ << " " << __func__ << " " << __LINE__)
