// Request/reply roles of the latency benchmark: SaCmds RPC_SetPower over raw DEALER/ROUTER
// sockets and over the ZPB binding, with the same request and reply bytes.
#pragma once

#include <functional>
#include <string>

namespace zpbbench {

// Makes one round trip; raises when it fails.
using CallFn = std::function<void()>;

std::string serviceUri(int port);

CallFn makeRawClient(int port);
// A server child's main loop: binds, answers "ready", serves until end of input or "quit".
int runRawServerPeer(int port);

}  // namespace zpbbench
