/*
 * Builds the command and data-access URIs from the two fixed node lists. Each SA method adds two
 * nodes: first its object node (the text before '#'), then the method itself with '#' escaped.
 * Telemetry nodes go in as they are. Both lists use kNamespaceIndex and follow the server URI
 * after one '#'.
 */
#include "Addresses.h"

#include <vector>

#include <dax/OpcUaUriHelper.h>

namespace brix::lcscall {

namespace {

const std::vector<std::string> kSaMethods = {
    "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower",
    "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_ForceSetpoint",
    "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_PositionSetpoint",
    "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_EnableActuation",
    "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_SetDegradedMode",
    "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop",
};

const std::vector<std::string> kDataAccessNodes = {
    "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint",
    "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length",
    "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force",
};

std::string escapeHashes(const std::string& id) {
  std::string out;
  for (char c : id) {
    if (c == '#') {
      out += "%23";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

network::uri commandsUri(const std::string& serverUri) {
  orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
  for (const auto& id : kSaMethods) {
    // For an id without '#', find returns npos and substr takes the whole id.
    fragment.add(kNamespaceIndex, id.substr(0, id.find('#')));
    // After escaping, the '#' joining server and fragment stays the only raw one; the unit test
    // checks this.
    fragment.add(kNamespaceIndex, escapeHashes(id));
  }
  return network::uri(serverUri + "#" + fragment.string());
}

network::uri dataAccessUri(const std::string& serverUri) {
  orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
  for (const auto& id : kDataAccessNodes) fragment.add(kNamespaceIndex, id);
  return network::uri(serverUri + "#" + fragment.string());
}

}  // namespace brix::lcscall
