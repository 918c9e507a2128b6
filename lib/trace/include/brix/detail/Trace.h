// The TRACE entry that opens an operation of a support library: source path, operation
// name and line.
//
// Messages that call the library's own operations are built as strings first and logged
// with the _STR macros: those operations write TRACE entries, and log4cplus's stream
// macros share one buffer per thread, which a nested entry would overwrite.
#pragma once

#include <log4cplus/loggingmacros.h>

#define BRIX_TRACE(logger) LOG4CPLUS_TRACE(logger, __FILE__ << " " << __func__ << " " << __LINE__)
