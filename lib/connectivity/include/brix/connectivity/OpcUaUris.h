// Addresses of the LCS on its OPC UA server: the server URI, "#", and a fragment of
// (namespace index, node identifier) pairs written by the OPC UA back-end's FragmentBuilder.
// No separator is put between the server URI and "#". A text that does not parse as a URI
// throws network::uri_syntax_error; nothing else is checked (whether a request/reply URI
// suits a service is checked when the client is made).
#pragma once

#include <string>
#include <vector>

#include <network/uri.hpp>

namespace brix::connectivity {

// Request/reply: per method identifier ("<object path>#<method>"), the object node (the
// text before the first '#', or the whole identifier) and then the method node (the
// identifier with every '#' written as "%23").
network::uri CreateOpcRpcUri(const std::string& serverUri, int namespaceIndex,
                             const std::vector<std::string>& methodIds);

// The SA and PS command services: their six LCS methods in interface order, namespace 4.
network::uri CreateOpcSaRrUri(const std::string& serverUri);
network::uri CreateOpcPsRrUri(const std::string& serverUri);

// Data access: one node per identifier, unchanged.
network::uri CreateOpcDaUri(const std::string& serverUri, int namespaceIndex, const std::vector<std::string>& nodeIds);

}  // namespace brix::connectivity
