// URI helpers, node-id text and timestamps of the back-end.
#include <gtest/gtest.h>

#include <dax/OpcUaUriHelper.h>
#include <dax/util/OpcUaUtil.h>

using orv::dax::OpcUaUriHelper;
using namespace orv::dax::util;

namespace {
// Renders a NodeId in the "ns=<n>;<t>=<id>" text form.
std::string text(const UA_NodeId& n) { return nodeIdToString(n); }
}  // namespace

// "opc.ps" marks publish-subscribe URIs and "opc.rr" request-response URIs. Any other scheme is
// neither.
TEST(OpcUaUri, SchemesOfTheBackEnd) {
  EXPECT_TRUE(OpcUaUriHelper::isPubSubUri(network::uri("opc.ps://lcs:4840/#ns=4;s=a")));
  EXPECT_FALSE(OpcUaUriHelper::isPubSubUri(network::uri("opc.rr://lcs:4840/#ns=4;s=a")));
  EXPECT_TRUE(OpcUaUriHelper::isReqResUri(network::uri("opc.rr://lcs:4840/#ns=4;s=a")));
  EXPECT_FALSE(OpcUaUriHelper::isReqResUri(network::uri("zpb.rr://lcs:4840/SaCmds")));
}

// A '#' inside an identifier must appear as %23 in the fragment, because a bare '#' would end the
// URI's own fragment. getNodeIds decodes %23 back to '#'.
TEST(OpcUaUri, CommandPairsRoundTripWithEscapedHash) {
  const std::string method = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower";
  // The object node is the method's path before the '#'.
  const std::string object = method.substr(0, method.find('#'));
  OpcUaUriHelper::FragmentBuilder b;
  b.add({4, object}).add({4, "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness%23RPC_SetPower"});
  b.add(4, "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation%23RPC_Stop");
  // Nodes are joined by commas, each written as "ns=<n>;s=<id>".
  EXPECT_EQ(b.string(),
            "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness,"
            "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness%23RPC_SetPower,"
            "ns=4;s=IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation%23RPC_Stop");
  network::uri uri("opc.rr://lcs:4840/#" + b.string());
  auto nodes = getNodeIds(uri);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(text(*nodes[0]), "ns=4;s=" + object);
  EXPECT_EQ(text(*nodes[1]), "ns=4;s=" + method);
  EXPECT_EQ(text(*nodes[2]), "ns=4;s=IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop");
  // checkUri gives the opc.tcp endpoint with the same host and port and drops the node fragment.
  EXPECT_EQ(checkUri(uri, false, true), "opc.tcp://lcs:4840/");
}

// Commas, semicolons, blanks, '#' and '&' inside an identifier must survive the builder's escaping
// and getNodeIds' parsing. An empty string identifier in namespace 0 must survive too.
TEST(OpcUaUri, SeparatorsAndOtherCharactersInIdentifiersSurvive) {
  const std::string odd = "a,b;c d#e&f";
  OpcUaUriHelper::FragmentBuilder b;
  b.add(7, odd).add(0, "");
  // No '/' before the '#': the fragment still follows the authority.
  network::uri uri("opc.ps://127.0.0.1:4840#" + b.string());
  auto nodes = getNodeIds(uri);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->namespaceIndex, 7);
  EXPECT_EQ(text(*nodes[0]), "ns=7;s=" + odd);
  EXPECT_EQ(text(*nodes[1]), "ns=0;s=");
}

TEST(OpcUaUri, EmptyBuilderAndNumericIds) {
  EXPECT_EQ(OpcUaUriHelper::FragmentBuilder().string(), "");
  auto nodes = getNodeIds(network::uri("opc.rr://h:1/#ns=0;i=2258"));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(text(*nodes[0]), "ns=0;i=2258");
}

// Each case gives the exact message of the std::invalid_argument that checkUri raises, so the
// tests catch wording changes as well.
TEST(OpcUaUri, CheckUriRejects) {
  const std::pair<const char*, const char*> cases[] = {
      {"zpb.ps://h:1/#ns=4;s=a", "not an OPC UA URI (scheme \"zpb.ps\"): zpb.ps://h:1/#ns=4;s=a"},
      {"opc.ps:///x#ns=4;s=a", "OPC UA URI without host: opc.ps:///x#ns=4;s=a"},
      {"opc.ps://h/#ns=4;s=a", "OPC UA URI without port: opc.ps://h/#ns=4;s=a"},
      {"opc.ps://h:1/", "OPC UA URI names no node: opc.ps://h:1/"},
      {"opc.ps://h:1/#s=a", "missing namespace in node \"s=a\""},
      {"opc.ps://h:1/#ns=70000;s=a", "bad namespace index in node \"ns=70000;s=a\""},
      {"opc.ps://h:1/#ns=4;x=a", "unknown identifier type in node \"ns=4;x=a\""},
      {"opc.ps://h:1/#ns=4;i=12a", "bad numeric identifier in node \"ns=4;i=12a\""},
      {"opc.ps://h:1/#ns=4;s=a,,ns=4;s=b", "missing namespace in node \"\""},
  };
  for (const auto& [uri, message] : cases) {
    try {
      checkUri(network::uri(uri), false, true);
      ADD_FAILURE() << uri;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // With the two flags the other way round, a URI without a port and without a node is accepted,
  // and its path is kept.
  EXPECT_EQ(checkUri(network::uri("opc.ps://h/x"), true, false), "opc.tcp://h/x");
}

// Guids print as lower-case hex in 8-4-4-4-12 groups, byte strings as plain lower-case hex and
// numeric ids in decimal.
TEST(NodeIdText, EveryForm) {
  UA_NodeId guid{};
  guid.namespaceIndex = 1;
  guid.identifierType = UA_NODEIDTYPE_GUID;
  guid.identifier.guid = UA_Guid{0x72962B91u, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}};
  EXPECT_EQ(text(guid), "ns=1;g=72962b91-fa75-4ae6-8d28-b404dc7daf63");
  UA_Byte bytes[] = {0x10, 0xAB};
  UA_NodeId opaque{};
  opaque.identifierType = UA_NODEIDTYPE_BYTESTRING;
  opaque.identifier.byteString = UA_String{2, bytes};
  EXPECT_EQ(text(opaque), "ns=0;b=10ab");
  EXPECT_EQ(text(UA_NODEID_NUMERIC(0, 2258)), "ns=0;i=2258");
}

// DateTime counts 100 ns ticks. Picoseconds count in 10 ps steps, so 5960 of them add 59600 ps,
// that is 5.96e-8 s.
TEST(Timestamps, UnixSecondsFromDateTimeAndPicoseconds) {
  EXPECT_EQ(unixTimestamp(116444736015000000LL, 0), 1.5);
  EXPECT_NEAR(unixTimestamp(116444736000000000LL, 5960), 5.96e-8, 1e-15);
  EXPECT_EQ(unixTimestamp(UA_DATETIME_UNIX_EPOCH, 0), 0.0);
}

// Only values flagged with hasSourceTimestamp count, and flagged picoseconds are added to their
// time. 20 s plus 100 × 10 ps gives 20.000000001. With no results the answer is 0.0.
TEST(Timestamps, MaxDataTimestampIsTheNewestSourceTime) {
  UA_ReadResponse r{};
  EXPECT_EQ(maxDataTimestamp(r), 0.0);
  UA_DataValue values[3]{};
  values[0].hasSourceTimestamp = true;
  values[0].sourceTimestamp = UA_DATETIME_UNIX_EPOCH + 20 * UA_DATETIME_SEC;
  values[1].sourceTimestamp = UA_DATETIME_UNIX_EPOCH + 99 * UA_DATETIME_SEC;  // not flagged: ignored
  values[2].hasSourceTimestamp = true;
  values[2].hasSourcePicoseconds = true;
  values[2].sourceTimestamp = UA_DATETIME_UNIX_EPOCH + 20 * UA_DATETIME_SEC;
  values[2].sourcePicoseconds = 100;
  r.results = values;
  r.resultsSize = 3;
  EXPECT_DOUBLE_EQ(maxDataTimestamp(r), 20.000000001);
  // An empty UaCpp wrapper around a read response also yields 0.0.
  UaCpp<UA_ReadResponse> empty;
  EXPECT_EQ(maxDataTimestamp(empty), 0.0);
}
