#include "BindAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

namespace orv {
namespace dax {
namespace zpb {
namespace detail {

std::string bindableEndpoint(const std::string& endpoint) {
  const std::string prefix = "tcp://";
  const auto colon = endpoint.rfind(':');
  if (endpoint.compare(0, prefix.size(), prefix) != 0 || colon == std::string::npos || colon < prefix.size())
    return endpoint;
  const std::string host = endpoint.substr(prefix.size(), colon - prefix.size());
  in_addr numeric{};
  // Bracketed IPv6 hosts skip the lookup.
  if (host == "*" || host.empty() || host.front() == '[' || inet_pton(AF_INET, host.c_str(), &numeric) == 1)
    return endpoint;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return endpoint;
  char text[INET_ADDRSTRLEN] = {};
  // The cast holds because the hints ask for AF_INET only.
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(result);
  return prefix + text + endpoint.substr(colon);
}

}  // namespace detail
}  // namespace zpb
}  // namespace dax
}  // namespace orv
