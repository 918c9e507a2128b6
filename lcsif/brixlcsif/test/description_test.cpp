/*
 * Checks the XML service description of the brixlcsif interfaces. It pins its size, line count and
 * encoding, shows that the four generated serviceDescription functions return the same text, and
 * checks chosen lines and the six-line form of RPC_SetDegradedMode in both interfaces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "brixlcsif/brixlcsif.h"

namespace {

// getline drops each '\n', and a final newline gives no extra empty line, so 403 newlines make 403
// lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(ServiceDescription, SizeAndLineStructure) {
  const std::string doc = brixlcsif::PsCmds::serviceDescription();
  EXPECT_EQ(doc.size(), 21363u);
  EXPECT_EQ(std::count(doc.begin(), doc.end(), '\n'), 403);
  EXPECT_EQ(doc.find('\r'), std::string::npos);
  EXPECT_EQ(doc.back(), '\n');
  // The cast to unsigned char makes any byte above 127 fail the check instead of turning negative.
  EXPECT_TRUE(std::all_of(doc.begin(), doc.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
}

TEST(ServiceDescription, FourFunctionsReturnTheSameDocument) {
  const std::string doc = brixlcsif::PsCmds::serviceDescription();
  EXPECT_EQ(brixlcsif::AsyncPsCmds::serviceDescription(), doc);
  EXPECT_EQ(brixlcsif::SaCmds::serviceDescription(), doc);
  EXPECT_EQ(brixlcsif::AsyncSaCmds::serviceDescription(), doc);
}

TEST(ServiceDescription, Lines) {
  const auto l = lines(brixlcsif::SaCmds::serviceDescription());
  ASSERT_EQ(l.size(), 403u);
  // Line numbers are one-based, as in the document itself.
  const std::pair<size_t, const char*> cases[] = {
      {1, R"(<?xml version="1.0" encoding="UTF-8"?>)"},
      {2, "<types>"},
      {4, "<!-- BRIX WUB-LCS Interface -->"},
      {14, R"(<struct name="PsMeasurements" trace="false">)"},
      {15, R"(<member name="implementations_fb_main_ps_sttlm_lrcurractuatorlength" type="double" arrayDimensions="[6]" key="false">)"},
      {76, R"(<interface name="PsCmds">)"},
      {105, "<!-- SLOW:   Opc-UA Rate: <= 0.1 Hz -->"},
      {120, "<!-- MEDIUM: Opc-UA Rate: 0.5 Hz, 1 Hz-->"},
      {133, "<!-- FAST:   Opc-UA Rate: >= 10.0 Hz-->"},
      {134, R"(<struct name="SaMeasurements_fast" trace="false">)"},
      {374, R"(<interface name="SaCmds">)"},
      {402, "</package>"},
      {403, "</types>"},
  };
  // The one-based number minus one gives the index into the vector.
  for (const auto& [number, text] : cases) EXPECT_EQ(l[number - 1], text) << "line " << number;
}

TEST(ServiceDescription, SetDegradedModeTakesSixLines) {
  const auto l = lines(brixlcsif::PsCmds::serviceDescription());
  for (const char* service : {R"(<interface name="PsCmds">)", R"(<interface name="SaCmds">)"}) {
    // The search for the method starts at this interface's line, so each interface's own
    // RPC_SetDegradedMode is found.
    auto start = std::find(l.begin(), l.end(), service);
    auto method = std::find(start, l.end(), R"(<method returnType="boolean" name="RPC_SetDegradedMode">)");
    // Ensures method[1] through method[5] lie inside the vector before they are read.
    ASSERT_LT(method + 5, l.end());
    EXPECT_EQ(method[1], R"(<argument name="value" type="boolean">)");
    EXPECT_EQ(method[2], "</argument>");
    EXPECT_EQ(method[3], R"(<argument name="sub_system" type="nonBasic" nonBasicTypeName="DegradedModeSubSystem">)");
    EXPECT_EQ(method[4], "</argument>");
    EXPECT_EQ(method[5], "</method>");
  }
}

}  // namespace
