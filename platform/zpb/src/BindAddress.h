// ZeroMQ binds to interfaces and IP addresses only; a host name from a URI is resolved first.
#pragma once

#include <string>

namespace orv {
namespace dax {
namespace zpb {
namespace detail {

// "tcp://name:port" -> "tcp://<IPv4 of name>:port"; "*" and IP addresses are kept. A name
// that does not resolve is kept as it is (the bind then reports it).
std::string bindableEndpoint(const std::string& endpoint);

}  // namespace detail
}  // namespace zpb
}  // namespace dax
}  // namespace orv
