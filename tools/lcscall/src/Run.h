// One run of the tool: load the OPC UA middleware, then the command sequence or the data
// access read, every line to `out` (flushed), every failure as one "EXC: " or "ERR: " line.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include <dax/Dax.h>

#include "Settings.h"

namespace brix::lcscall {

// Makes the middleware that the run registers under "opc" (for the run only).
using LoadMiddleware = std::function<std::shared_ptr<orv::dax::Dax>()>;
std::shared_ptr<orv::dax::Dax> loadOpcUa();

// Exit status: 0 after a completed run, 1 after an error line. `address` is the value of
// LCSCALL_SERVER (may be null).
int run(Mode mode, const char* address, std::ostream& out, const LoadMiddleware& load = loadOpcUa);

}  // namespace brix::lcscall
