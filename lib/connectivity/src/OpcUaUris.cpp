/*
 * Builds OPC UA URIs by adding (namespace, node) pairs to a FragmentBuilder and appending its text
 * after the server URI and "#". Each RPC method adds two pairs, the object node and then the
 * method node. The SA and PS services differ only in their method lists, both in namespace 4.
 */
#include "brix/connectivity/OpcUaUris.h"

#include "dax/OpcUaUriHelper.h"

namespace brix::connectivity {
namespace {

const int LCS_NAMESPACE = 4;

// The fragment keeps this order, so reordering changes which node pair stands for which method.
const std::vector<std::string> SA_METHODS = {
    "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower",
    "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_ForceSetpoint",
    "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_PositionSetpoint",
    "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_EnableActuation",
    "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_SetDegradedMode",
    "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop",
};

// Stop comes third here, unlike in the SA list.
const std::vector<std::string> PS_METHODS = {
    "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_SetPower",
    "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_MirrorPositionSetpoint",
    "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop",
    "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_EnableActuation",
    "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_SetDegradedMode",
    "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_LegPositionSetpoint",
};

// A raw '#' would end the node inside the fragment.
std::string EscapeHashes(const std::string& id) {
  std::string out;
  for (const char c : id) {
    // A method id "A#B" becomes "A%23B".
    if (c == '#') out += "%23";
    else out.push_back(c);
  }
  return out;
}

network::uri WithFragment(const std::string& serverUri, const orv::dax::OpcUaUriHelper::FragmentBuilder& fragment) {
  // The network::uri constructor throws network::uri_syntax_error when the combined text does not
  // parse.
  return network::uri(serverUri + "#" + fragment.string());
}

}  // namespace

network::uri CreateOpcRpcUri(const std::string& serverUri, int namespaceIndex,
                             const std::vector<std::string>& methodIds) {
  orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
  for (const auto& id : methodIds) {
    // For "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower" the object node is the text
    // before '#'. With no '#', find gives npos and substr keeps the whole id.
    fragment.add(namespaceIndex, id.substr(0, id.find('#')));
    fragment.add(namespaceIndex, EscapeHashes(id));
  }
  return WithFragment(serverUri, fragment);
}

network::uri CreateOpcSaRrUri(const std::string& serverUri) {
  return CreateOpcRpcUri(serverUri, LCS_NAMESPACE, SA_METHODS);
}

network::uri CreateOpcPsRrUri(const std::string& serverUri) {
  return CreateOpcRpcUri(serverUri, LCS_NAMESPACE, PS_METHODS);
}

network::uri CreateOpcDaUri(const std::string& serverUri, int namespaceIndex, const std::vector<std::string>& nodeIds) {
  orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
  // Unlike the RPC builder, this one does not escape ids, so a '#' in one reaches the fragment
  // raw.
  for (const auto& id : nodeIds) fragment.add(namespaceIndex, id);
  return WithFragment(serverUri, fragment);
}

}  // namespace brix::connectivity
