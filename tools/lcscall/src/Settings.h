// What the command line and the environment select: the mode and the server.
#pragma once

#include <string>

namespace brix::lcscall {

enum class Mode { Commands, DataAccess };

// "DA" exactly as the first argument selects data access; anything else, or nothing,
// the command sequence. Later arguments are ignored.
Mode modeOf(int argc, const char* const* argv);

// Environment variable that names the controller's server: "host" or "host:port".
constexpr const char* kServerVariable = "LCSCALL_SERVER";
constexpr const char* kDefaultHost = "127.0.0.1";
constexpr const char* kDefaultPort = "4840";

// "opc.rr://<host>:<port>/" for the variable's value (null or empty: the default host);
// a host without port gets the default port. Raises std::invalid_argument for a value that
// is more than an address.
std::string serverUri(const char* address);

}  // namespace brix::lcscall
