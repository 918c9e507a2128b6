// Typed reading of the OPC UA binding's middleware properties.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "dax/OpcUaProperties.h"
#include "dax/ps/OpcUaDaxProperty.h"

namespace {

using orv::dax::util::getDaxProperty;
using Properties = std::map<std::string, std::string>;
namespace keys = orv::dax::opcua::properties;

// Tests getDaxProperty on string maps. Keys match exactly, case included, and an absent key gives
// the default. Booleans accept only a sign and digits worth 0 or 1; integers accept only signed
// decimals within 32 bits. Any other text throws runtime_error naming the key and the text. The
// binding's table entries read as their plain keys do, with their own defaults.
TEST(OpcUaDaxProperty, AbsentKeysGiveTheDefault) {
  // Lookup is case-sensitive: the upper-case key does not count as opc.ps.usePollSubscriber.
  const Properties none{{"OPC.PS.USEPOLLSUBSCRIBER", "1"}};
  EXPECT_FALSE(getDaxProperty<bool>(none, "opc.ps.usePollSubscriber", false));
  EXPECT_EQ(getDaxProperty<int>(none, "opc.ps.pollingPeriodMs", 1000), 1000);
  // An explicit 0 overrides the default of 1000.
  EXPECT_EQ(getDaxProperty<int>({{"opc.asyncCallSubmitTimeoutMs", "0"}}, "opc.asyncCallSubmitTimeoutMs", 1000), 0);
}

// "10", "2" and "-1" fail although they are digit forms: only values equal to 0 or 1 pass. "-0"
// counts as 0, and at most one sign is allowed.
TEST(OpcUaDaxProperty, BooleansTakeOnlyDigitForms) {
  for (const char* yes : {"1", "01", "+1", "0001"}) {
    EXPECT_TRUE(getDaxProperty<bool>({{"k", yes}}, "k", false)) << yes;
  }
  for (const char* no : {"0", "00", "-0", "+0", "-000"}) {
    EXPECT_FALSE(getDaxProperty<bool>({{"k", no}}, "k", true)) << no;
  }
  for (const char* bad : {"true", "false", "", " 1", "1 ", "10", "-1", "2", "+", "-", "+-0", "yes"}) {
    try {
      getDaxProperty<bool>({{"opc.ps.usePollSubscriber", bad}}, "opc.ps.usePollSubscriber", false);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), std::string("invalid value for DAX property \"opc.ps.usePollSubscriber\": ") + bad);
    }
  }
}

// Both ends of the int range pass. One past either end fails, as does a 20-digit number that
// overflows even 64 bits. Leading zeros and a sign are allowed; hex, exponents, units, decimal
// points and surrounding spaces are not.
TEST(OpcUaDaxProperty, IntegersAreDecimalWithin32Bits) {
  const std::map<std::string, int> good{{"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
                                        {"+250", 250}, {"007", 7}, {"-0", 0}};
  for (const auto& [text, value] : good) EXPECT_EQ(getDaxProperty<int>({{"k", text}}, "k", 1), value) << text;
  for (const char* bad : {"2147483648", "-2147483649", "0x10", "1e3", "10ms", " 5", "5 ", "", "+", "1.0",
                          "99999999999999999999"}) {
    try {
      getDaxProperty<int>({{"opc.ps.pollingPeriodMs", bad}}, "opc.ps.pollingPeriodMs", 1000);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), std::string("invalid value for DAX property \"opc.ps.pollingPeriodMs\": ") + bad);
    }
  }
}

// The binding reads its keys by their table entries: same defaults, values and texts as by key.
TEST(OpcUaDaxProperty, TheBindingsEntriesReadAsTheirKeysWithTheirDefaults) {
  // With no properties the entries give false for usePollSubscriber and 1000 for both periods.
  EXPECT_FALSE(getDaxProperty<bool>({}, keys::usePollSubscriber));
  EXPECT_EQ(getDaxProperty<int>({}, keys::pollingPeriodMs), 1000);
  EXPECT_EQ(getDaxProperty<int>({}, keys::asyncCallSubmitTimeoutMs), 1000);
  for (const char* text : {"1", "+0", "-2147483648", "2147483647", "250"}) {
    const Properties given{{keys::pollingPeriodMs.key, text}, {keys::asyncCallSubmitTimeoutMs.key, text}};
    // For each text, reading by entry and by the entry's key string with default 1000 must agree.
    EXPECT_EQ(getDaxProperty<int>(given, keys::pollingPeriodMs), getDaxProperty<int>(given, keys::pollingPeriodMs.key, 1000));
    EXPECT_EQ(getDaxProperty<int>(given, keys::asyncCallSubmitTimeoutMs),
              getDaxProperty<int>(given, keys::asyncCallSubmitTimeoutMs.key, 1000));
  }
  EXPECT_TRUE(getDaxProperty<bool>({{keys::usePollSubscriber.key, "01"}}, keys::usePollSubscriber));
  try {
    // The error names the entry's key string, exactly as a read by key would.
    getDaxProperty<int>({{keys::pollingPeriodMs.key, "1s"}}, keys::pollingPeriodMs);
    ADD_FAILURE() << "accepted 1s";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "invalid value for DAX property \"opc.ps.pollingPeriodMs\": 1s");
  }
}

}  // namespace
