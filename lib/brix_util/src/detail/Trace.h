// The TRACE entry that opens an operation: source path, operation name and line.
#pragma once

#include <log4cplus/loggingmacros.h>

#define BRIX_UTIL_TRACE(logger) LOG4CPLUS_TRACE(logger, __FILE__ << " " << __func__ << " " << __LINE__)
