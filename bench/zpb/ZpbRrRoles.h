// Request/reply roles of the latency benchmark over the ZPB binding.
#pragma once

#include "RrRoles.h"

namespace zpbbench {

CallFn makeZpbClient(int port);
// A server child's main loop: serves SaCmds, answers "ready", serves until end of input or "quit".
int runZpbServerPeer(int port);

}  // namespace zpbbench
