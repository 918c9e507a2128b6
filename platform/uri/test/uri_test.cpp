/*
 * Checks, table by table, how network::uri splits scheme, authority, host, port, path and
 * fragment, and that malformed text raises uri_syntax_error.
 */
#include <gtest/gtest.h>

#include "network/uri.hpp"

namespace {

// Expected components; "" stands for an absent one, since the accessors return "" then.
struct Case {
  const char* text;
  const char* scheme;
  const char* authority;
  const char* host;
  const char* port;
  const char* path;
  const char* fragment;
};

TEST(Uri, Components) {
  // In the opc.rr case the path is empty and the fragment keeps its second '#', because the text
  // is split at the first '#' before parsing.
  const Case cases[] = {
      {"zpb.ps://localhost:5555/brix/SaMeasurements_fast", "zpb.ps", "localhost:5555", "localhost", "5555",
       "/brix/SaMeasurements_fast", ""},
      {"zpb.rr://127.0.0.1:7000/SaCmds", "zpb.rr", "127.0.0.1:7000", "127.0.0.1", "7000", "/SaCmds", ""},
      {"dds.ps:///PAXOR_QVS_CUR_OBS_ALTAZ", "dds.ps", "", "", "", "/PAXOR_QVS_CUR_OBS_ALTAZ", ""},
      {"opc.rr://lcs:4840#ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower", "opc.rr", "lcs:4840",
       "lcs", "4840", "", "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower"},
      {"opc.ps://lcs:4840/path#a%23b#c", "opc.ps", "lcs:4840", "lcs", "4840", "/path", "a%23b#c"},
  };
  for (const auto& c : cases) {
    network::uri u(c.text);
    EXPECT_EQ(u.scheme(), c.scheme) << c.text;
    EXPECT_EQ(u.authority(), c.authority) << c.text;
    EXPECT_EQ(u.host(), c.host) << c.text;
    EXPECT_EQ(u.port(), c.port) << c.text;
    EXPECT_EQ(u.path(), c.path) << c.text;
    EXPECT_EQ(u.fragment(), c.fragment) << c.text;
    // string() returns the input verbatim, whatever was parsed.
    EXPECT_EQ(u.string(), c.text);
  }
}

TEST(Uri, SyntaxErrors) {
  // Non-numeric port, space in the scheme, unclosed IPv6 bracket and invalid percent escape.
  for (const char* bad : {"zpb.ps://host:port/x", "a b://x", "http://[::1/x", "%zz"}) {
    EXPECT_THROW(network::uri{bad}, network::uri_syntax_error) << bad;
  }
}

}  // namespace
