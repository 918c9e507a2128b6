// The controller's command and data-access URIs: the server URI, "#", and the nodes in
// namespace 4 as the OPC UA back-end writes a fragment.
#pragma once

#include <string>

#include <network/uri.hpp>

namespace brix::lcscall {

constexpr int kNamespaceIndex = 4;

// One (object node, method node) pair per SaCmds method, in interface order; the method
// node is the identifier with '#' written "%23", the object node the text before it.
network::uri commandsUri(const std::string& serverUri);

// The three SA telemetry nodes, the first of which fills the applied force setpoints.
network::uri dataAccessUri(const std::string& serverUri);

}  // namespace brix::lcscall
