// The URIs are read back with the OPC UA back-end's own node-id reader.
#include "brix/connectivity/OpcUaUris.h"

#include <gtest/gtest.h>

#include "dax/util/OpcUaUtil.h"

namespace {

using brix::connectivity::CreateOpcDaUri;
using brix::connectivity::CreateOpcPsRrUri;
using brix::connectivity::CreateOpcRpcUri;
using brix::connectivity::CreateOpcSaRrUri;
using Nodes = std::vector<std::string>;

// The fragment is appended after this trailing "/".
const std::string SERVER = "opc.rr://127.0.0.1:4840/";
const std::string SA = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness";
const std::string PS = "IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage";
const std::string CELL = "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation";

// "ns=<n>;s=<identifier>" per node, in fragment order.
Nodes Decoded(const network::uri& uri) {
  Nodes nodes;
  // getNodeIds yields owning handles; each node is printed in its "ns=<n>;s=<id>" form.
  for (const auto& node : orv::dax::util::getNodeIds(uri)) nodes.push_back(orv::dax::util::nodeIdToString(node.get()));
  return nodes;
}

// The (object, method) pairs of method identifiers, as the reader returns them.
Nodes Pairs(int ns, const std::vector<std::pair<std::string, std::string>>& methods) {
  Nodes nodes;
  const std::string prefix = "ns=" + std::to_string(ns) + ";s=";
  // Each pair gives two entries, object first. For example, Pairs(2, {{"X", "X#m"}}) gives
  // {"ns=2;s=X", "ns=2;s=X#m"}.
  for (const auto& [object, method] : methods) {
    nodes.push_back(prefix + object);
    nodes.push_back(prefix + method);
  }
  return nodes;
}

// The scheme, authority and path come from the server string unchanged. The fragment holds six
// method pairs in namespace 4: four on the warping harness and then two on the main cell.
TEST(OpcUaUris, SaCommandsInInterfaceOrder) {
  const auto uri = CreateOpcSaRrUri(SERVER);
  EXPECT_EQ(uri.scheme(), "opc.rr");
  EXPECT_EQ(uri.authority(), "127.0.0.1:4840");
  EXPECT_EQ(uri.path(), "/");
  EXPECT_EQ(Decoded(uri), Pairs(4, {{SA, SA + "#RPC_SetPower"},
                                    {SA, SA + "#RPC_ForceSetpoint"},
                                    {SA, SA + "#RPC_PositionSetpoint"},
                                    {SA, SA + "#RPC_EnableActuation"},
                                    {CELL, CELL + "#RPC_SetDegradedMode"},
                                    {CELL, CELL + "#RPC_Stop"}}));
}

// The PS list interleaves the cell's methods with the stage's, and the URI keeps exactly that
// order.
TEST(OpcUaUris, PsCommandsInInterfaceOrder) {
  EXPECT_EQ(Decoded(CreateOpcPsRrUri(SERVER)), Pairs(4, {{PS, PS + "#RPC_SetPower"},
                                                        {PS, PS + "#RPC_MirrorPositionSetpoint"},
                                                        {CELL, CELL + "#RPC_Stop"},
                                                        {PS, PS + "#RPC_EnableActuation"},
                                                        {CELL, CELL + "#RPC_SetDegradedMode"},
                                                        {PS, PS + "#RPC_LegPositionSetpoint"}}));
}

// The object node is the identifier up to its '#', and the method node is the whole identifier.
// Nodes are joined by commas, and the method's '#' is written as %23, so the fragment never holds
// a raw '#'.
TEST(OpcUaUris, MethodHashesTravelAsPercent23) {
  const auto uri = CreateOpcRpcUri(SERVER, 4, {SA + "#RPC_SetPower"});
  EXPECT_EQ(uri.string(), SERVER + "#ns=4;s=" + SA + ",ns=4;s=" + SA + "%23RPC_SetPower");
  EXPECT_EQ(uri.fragment().find('#'), std::string::npos);
}

// The object is the text before the first '#'. So "A.b#c#d" gives "A.b", "#lead" gives an empty
// object, and an identifier without '#' appears twice.
TEST(OpcUaUris, RpcIdentifierTable) {
  struct Case {
    Nodes ids;
    Nodes nodes;
  };
  const Case cases[] = {
      {{"Plain"}, Pairs(2, {{"Plain", "Plain"}})},
      {{"A.b#c#d"}, Pairs(2, {{"A.b", "A.b#c#d"}})},
      {{"#lead"}, Pairs(2, {{"", "#lead"}})},
      {{"X#m", "Y#n"}, Pairs(2, {{"X", "X#m"}, {"Y", "Y#n"}})},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case's first identifier.
    SCOPED_TRACE(c.ids.front());
    EXPECT_EQ(Decoded(CreateOpcRpcUri(SERVER, 2, c.ids)), c.nodes);
  }
}

// Both builders give SERVER plus a bare "#" for an empty list, and that decodes to no nodes.
TEST(OpcUaUris, NoIdentifiersGiveAnEmptyFragment) {
  const auto uri = CreateOpcRpcUri(SERVER, 4, {});
  EXPECT_EQ(uri.string(), SERVER + "#");
  EXPECT_TRUE(Decoded(uri).empty());
  EXPECT_EQ(CreateOpcDaUri(SERVER, 4, {}).string(), SERVER + "#");
}

// Data-access URIs give exactly one node per identifier, in the given namespace and order.
TEST(OpcUaUris, DataAccessNodesUnchangedInOrder) {
  const Nodes ids = {"IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint",
                     "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length",
                     "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force"};
  Nodes expected;
  for (const auto& id : ids) expected.push_back("ns=3;s=" + id);
  EXPECT_EQ(Decoded(CreateOpcDaUri(SERVER, 3, ids)), expected);
  // A '#' in a variable identifier is not split off.
  EXPECT_EQ(Decoded(CreateOpcDaUri(SERVER, 3, {"A#b"})), Nodes{"ns=3;s=A#b"});
}

TEST(OpcUaUris, ServerUriThatDoesNotParseThrows) {
  // One server string has an unclosed bracket and the other has a space in the scheme. Both
  // builders reject each of them with uri_syntax_error.
  for (const std::string server : {"opc.rr://[bad:4840/", "opc rr://host:4840/"}) {
    SCOPED_TRACE(server);
    EXPECT_THROW(CreateOpcSaRrUri(server), network::uri_syntax_error);
    EXPECT_THROW(CreateOpcDaUri(server, 4, {"x"}), network::uri_syntax_error);
  }
}

}  // namespace
