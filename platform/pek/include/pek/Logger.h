// The application framework's own logger ("pek") and the one TRACE entry every layer above
// it uses.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace pek {

log4cplus::Logger GetLogger();

}  // namespace pek

// The TRACE entry that opens an operation: source path, function name and line, separated by
// blanks.
//
// Messages that call operations which write such entries themselves are built as strings first
// and logged with the _STR macros: log4cplus's stream macros share one buffer per thread, which
// a nested entry would overwrite.
#define PEK_TRACE(logger) LOG4CPLUS_TRACE(logger, __FILE__ << " " << __func__ << " " << __LINE__)
