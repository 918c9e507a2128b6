#include "Settings.h"

#include <cstring>
#include <stdexcept>

namespace brix::lcscall {

Mode modeOf(int argc, const char* const* argv) {
  return argc > 1 && std::strcmp(argv[1], "DA") == 0 ? Mode::DataAccess : Mode::Commands;
}

std::string serverUri(const char* address) {
  std::string text = address != nullptr ? address : "";
  if (text.empty()) text = kDefaultHost;
  // A scheme, a path, a user or a fragment would end up in the middle of the URI.
  if (text.find_first_of("/#?@ \t\r\n") != std::string::npos) {
    throw std::invalid_argument(std::string(kServerVariable) + " must be host or host:port, not \"" + text + "\"");
  }
  const auto bracket = text.rfind(']');  // an IPv6 address carries ':' of its own
  const bool hasPort = text.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
  if (!hasPort) text += std::string(":") + kDefaultPort;
  return "opc.rr://" + text + "/";
}

}  // namespace brix::lcscall
