// URI checks, node-id conversions and timestamps of the OPC UA back-end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <network/uri.hpp>
#include <open62541/types.h>
#include <dax/util/UaCpp.h>

namespace orv {
namespace dax {
namespace util {

// Raises std::invalid_argument for a URI the back-end cannot use: scheme other than
// "opc.ps", "opc.rr" or "opc.tcp", no host, a node list it cannot read, or (unless
// allowNoNodes) no node at all; with requirePort, an authority without port.
// Returns the server endpoint "opc.tcp://" + authority + path.
std::string checkUri(const network::uri& uri, bool allowNoNodes, bool requirePort);

// The nodes named in the fragment, in order ("%23" and other escapes read back).
std::vector<UaCpp<UA_NodeId, std::shared_ptr<UA_NodeId>>> getNodeIds(const network::uri& uri);

// "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force", "ns=0;i=2258",
// "ns=1;g=72962b91-fa75-4ae6-8d28-b404dc7daf63", "ns=1;b=<hex>".
std::string nodeIdToString(const UA_NodeId& node);
std::string nodeIdToString(const UA_NodeId* node);

// Seconds since 1970 of an OPC UA date-time plus picoseconds (units of 10 ps).
double unixTimestamp(UA_DateTime dateTime, UA_UInt16 picoseconds);

// Newest source time of the results, seconds since 1970; 0.0 when none has one.
double maxDataTimestamp(const UA_ReadResponse& response);
double maxDataTimestamp(const UaCpp<UA_ReadResponse>& response);

}  // namespace util
}  // namespace dax
}  // namespace orv
