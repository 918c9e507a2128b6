/*
 * Tests the property readers against a small table of specs that covers each type, a narrowed
 * integer range and an environment variable. They check the shared integer and boolean grammar
 * through accepted and rejected spellings, and the lookup order of map, environment and default.
 * They also cover entity-over-middleware merging, comparison by normalized value, the
 * first-failure rule of checkAll, the text rendering, the long and bool readers, and the
 * reply-time QoS reader.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "dax/DaxException.h"
#include "dax/ps/qos/QoS.h"
#include "dax/rr/qos/QoS.h"
#include "dax/util/DaxUtil.h"
#include "dax/util/Properties.h"

namespace {

using namespace orv::dax::util;
using Properties = std::map<std::string, std::string>;

// Fields in order are key, type, default text, scope and meaning, then optionally min, max and
// environment variable. kSmall limits values to -5..9, and kFromEnv limits them to 0..10 and reads
// BRIX_PROPERTIES_TEST_ENV.
constexpr PropertySpec kFlag{"x.flag", PropertyType::Bool, "0", PropertyScope::Entity, "a flag"};
constexpr PropertySpec kCount{"x.count", PropertyType::Integer, "7", PropertyScope::Entity, "a count"};
constexpr PropertySpec kSmall{"x.small", PropertyType::Integer, "3", PropertyScope::Shared, "a small one", -5, 9};
constexpr PropertySpec kName{"x.name", PropertyType::Text, nullptr, PropertyScope::Middleware, "a name"};
constexpr PropertySpec kFromEnv{"x.env", PropertyType::Integer, "1", PropertyScope::Shared, "from the environment",
                                0, 10, "BRIX_PROPERTIES_TEST_ENV"};

// Returns "accepted" or the exception text; for a Text spec nothing is read, so the result is
// always "accepted".
std::string failure(const Properties& properties, const PropertySpec& spec) {
  try {
    if (spec.type == PropertyType::Bool) readBool(properties, spec);
    if (spec.type == PropertyType::Integer) readInteger(properties, spec);
    return "accepted";
  } catch (const orv::dax::DaxException& e) {
    return e.what();
  }
}

TEST(Properties, OneGrammarForEveryBackEnd) {
  struct Case {
    const PropertySpec& spec;
    const char* text;
    std::int64_t value;  // bool: 1 or 0
  };
  // "-0" and "+0" are both false, and both int64 extremes are accepted.
  const Case good[] = {{kFlag, "1", 1},       {kFlag, "+0", 0},     {kFlag, "00", 0},
                       {kFlag, "01", 1},      {kFlag, "+1", 1},     {kFlag, "0", 0},      {kFlag, "-0", 0},
                       {kFlag, "000", 0},     {kCount, "0", 0},     {kCount, "-7", -7},   {kCount, "+5", 5},
                       {kCount, "007", 7},    {kCount, "9223372036854775807", 9223372036854775807LL},
                       {kCount, "-9223372036854775808", -9223372036854775807LL - 1},
                       {kSmall, "-5", -5},    {kSmall, "9", 9}};
  for (const auto& c : good) {
    const Properties given{{c.spec.key, c.text}};
    const std::int64_t read = c.spec.type == PropertyType::Bool ? readBool(given, c.spec) : readInteger(given, c.spec);
    EXPECT_EQ(read, c.value) << c.spec.key << "=" << c.text;
  }
  // Rejected spellings include empty text, words, surrounding spaces, unit suffixes, hex,
  // exponents, a lone sign, a decimal point, one past either int64 limit, and values outside
  // kSmall's range. The messages carry no "(from ...)" because the values come from the map.
  const std::pair<const PropertySpec&, const char*> bad[] = {
      {kFlag, ""},      {kFlag, "true"},  {kFlag, "FALSE"}, {kFlag, "yes"},   {kFlag, "on"},    {kFlag, "2"},    {kFlag, "-1"},   {kFlag, "10"},
      {kFlag, " true"}, {kFlag, "1 "},    {kFlag, "tru"},   {kCount, ""},    {kCount, " 1"},  {kCount, "1 "},
      {kCount, "12ms"}, {kCount, "0x10"}, {kCount, "1e3"},  {kCount, "+"},   {kCount, "1.0"},
      {kCount, "9223372036854775808"},    {kCount, "-9223372036854775809"},  {kSmall, "-6"},  {kSmall, "10"}};
  for (const auto& [spec, text] : bad) {
    EXPECT_EQ(failure({{spec.key, text}}, spec), std::string("invalid value for DAX property \"") + spec.key +
                                                     "\": " + text);
  }
}

TEST(Properties, AbsentKeysGiveTheDefaultThenTheEnvironment) {
  // The map has no "x.flag", so the default "0" applies.
  EXPECT_FALSE(readBool({{"X.FLAG", "1"}}, kFlag));  // keys are case-sensitive
  EXPECT_EQ(readInteger({}, kCount), 7);
  EXPECT_EQ(readText({}, kName), std::nullopt);
  // An empty value in the map counts as present, whereas an absent key with no default gives
  // nullopt.
  EXPECT_EQ(readText({{"x.name", ""}}, kName), "");
  ::unsetenv("BRIX_PROPERTIES_TEST_ENV");
  EXPECT_EQ(readInteger({}, kFromEnv), 1);
  ::setenv("BRIX_PROPERTIES_TEST_ENV", "4", 1);
  // The environment is used only while the key is absent, so the map's "6" wins on the next line.
  EXPECT_EQ(readInteger({}, kFromEnv), 4);
  EXPECT_EQ(readInteger({{"x.env", "6"}}, kFromEnv), 6);
  ::setenv("BRIX_PROPERTIES_TEST_ENV", "11", 1);
  // The value 11 is beyond kFromEnv's maximum of 10, and the message names the variable it came
  // from.
  EXPECT_EQ(failure({}, kFromEnv), "invalid value for DAX property \"x.env\": 11 (from BRIX_PROPERTIES_TEST_ENV)");
  ::unsetenv("BRIX_PROPERTIES_TEST_ENV");
  try {
    readInteger({}, kName);
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "DAX property \"x.name\" is read as another type");
  }
}

TEST(Properties, EntityValuesWinOverTheMiddleware) {
  EXPECT_EQ(overlay({{"a", "m"}, {"b", "m"}}, {{"b", "e"}, {"c", "e"}}),
            (Properties{{"a", "m"}, {"b", "e"}, {"c", "e"}}));
  const std::vector<PropertySpec> table{kFlag, kCount, kName};
  // Only keys in the table are compared, so the differing "other" is not reported.
  EXPECT_EQ(differingKeys(table, {{"x.flag", "1"}, {"other", "1"}}, {{"x.flag", "1"}, {"other", "2"}}),
            std::vector<std::string>{});
  // Flag "1" against "+1" normalizes equal, and an absent count matches "7" through the default.
  // Name "a" against absent differs.
  EXPECT_EQ(differingKeys(table, {{"x.flag", "1"}, {"x.name", "a"}}, {{"x.flag", "+1"}, {"x.count", "7"}}),
            std::vector<std::string>{"x.name"});
  // Name "" against absent differs because nullopt does not equal "".
  EXPECT_EQ(differingKeys(table, {{"x.flag", "1"}, {"x.name", ""}}, {{"x.flag", "0"}, {"x.count", "8"}}),
            (std::vector<std::string>{"x.flag", "x.count", "x.name"}));
}

TEST(Properties, CheckAllRaisesForTheFirstBadKeyOfTheTable) {
  const std::vector<PropertySpec> table{kFlag, kCount, kName};
  EXPECT_NO_THROW(checkAll({{"x.flag", "1"}, {"x.name", "anything"}, {"unknown", "x"}}, table));
  EXPECT_THROW(checkAll({{"x.count", "x"}, {"x.flag", "x"}}, table), orv::dax::DaxException);
  try {
    // std::map orders "x.count" before "x.flag", yet the message names x.flag, which shows that
    // table order decides.
    checkAll({{"x.count", "x"}, {"x.flag", "y"}}, table);
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "invalid value for DAX property \"x.flag\": y");
  }
}

TEST(Properties, MarkdownListOneLinePerKey) {
  // Integer ranges appear for kSmall and kFromEnv only, and kName has no default, so it reads
  // "absent".
  EXPECT_EQ(markdownList({kFlag, kSmall, kName, kFromEnv}),
            "- \"x.flag\" (bool, entity, default 0 (false)): a flag\n"
            "- \"x.small\" (integer -5 to 9, shared, default 3): a small one\n"
            "- \"x.name\" (text, middleware, default absent): a name\n"
            "- \"x.env\" (integer 0 to 10, shared, default $BRIX_PROPERTIES_TEST_ENV, else 1): from the environment\n");
}

TEST(Properties, NamedReadersUseTheSameGrammar) {
  // An absent key yields the given default, 3.
  EXPECT_EQ(getLongProperty({{"k", "-42"}}, "k", 3), -42);
  EXPECT_EQ(getLongProperty({}, "k", 3), 3);
  EXPECT_TRUE(getDaxBoolProperty({{"k", "01"}}, "k", false));
  EXPECT_TRUE(getDaxBoolProperty({}, "k", true));
  try {
    // The long reader uses the same message format as the spec readers.
    getLongProperty({{"zpb.ps.slowJoinerDelayMs", "12ms"}}, "zpb.ps.slowJoinerDelayMs", 0);
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "invalid value for DAX property \"zpb.ps.slowJoinerDelayMs\": 12ms");
  }
  EXPECT_THROW(getDaxBoolProperty({{"zpb.ps.disableTypeHashCheck", "yes"}}, "zpb.ps.disableTypeHashCheck", false),
               orv::dax::DaxException);
}

TEST(QoSDefaults, BothDefaultListsAreEmpty) {
  EXPECT_TRUE(orv::dax::ps::qos::QoS::DEFAULT.empty());
  EXPECT_TRUE(orv::dax::rr::qos::QoS::DEFAULT.empty());
}

TEST(ReplyTimeQoS, LastReplyTimeWinsElseInt32Max) {
  namespace qos = orv::dax::rr::qos;
  struct Other : qos::QoS {};
  // An empty list, or one without a ReplyTime, gives the int32 maximum.
  EXPECT_EQ(getReplyTimeQoS({}), 2147483647);
  EXPECT_EQ(getReplyTimeQoS(qos::QoS::DEFAULT), 2147483647);
  EXPECT_EQ(getReplyTimeQoS({std::make_shared<Other>(), nullptr}), 2147483647);
  EXPECT_EQ(getReplyTimeQoS({std::make_shared<qos::ReplyTime>(std::chrono::milliseconds(5000))}), 5000);
  // The last ReplyTime wins even when its duration is 0.
  EXPECT_EQ(getReplyTimeQoS({std::make_shared<qos::ReplyTime>(std::chrono::milliseconds(5000)), nullptr,
                             std::make_shared<Other>(), std::make_shared<qos::ReplyTime>(std::chrono::milliseconds(0))}),
            0);
}

}  // namespace
