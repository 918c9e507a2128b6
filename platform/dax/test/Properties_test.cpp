#include <gtest/gtest.h>

#include "dax/DaxException.h"
#include "dax/ps/qos/QoS.h"
#include "dax/rr/qos/QoS.h"
#include "dax/util/DaxUtil.h"

namespace {

using namespace orv::dax::util;
using Properties = std::map<std::string, std::string>;

TEST(Properties, LongValues) {
  const std::pair<const char*, long> cases[] = {
      {"0", 0}, {"42", 42}, {"-7", -7}, {"+5", 5}, {"9223372036854775807", 9223372036854775807L}};
  for (const auto& [text, value] : cases) EXPECT_EQ(getLongProperty({{"k", text}}, "k", 3), value) << text;
  EXPECT_EQ(getLongProperty({}, "k", 3), 3);
  EXPECT_EQ(getLongProperty({{"other", "x"}}, "k", -1), -1);
}

TEST(Properties, UnparsableLongNamesKeyAndValue) {
  for (const char* text : {"", " 1", "1 ", "12ms", "0x10", "9223372036854775808", "abc"}) {
    try {
      getLongProperty({{"zpb.ps.slowJoinerDelayMs", text}}, "zpb.ps.slowJoinerDelayMs", 0);
      ADD_FAILURE() << text;
    } catch (const orv::dax::DaxException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid value of property zpb.ps.slowJoinerDelayMs: '") + text + "'");
    }
  }
}

TEST(Properties, BoolValues) {
  const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", true},   {"True", true}, {"1", true},
                                                {"false", false}, {"FALSE", false}, {"0", false}};
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(getDaxBoolProperty({{"k", text}}, "k", !value), value) << text;
  }
  EXPECT_TRUE(getDaxBoolProperty({}, "k", true));
  EXPECT_FALSE(getDaxBoolProperty({}, "k", false));
  for (const char* text : {"", "yes", "2", "tru", " true"}) {
    EXPECT_THROW(getDaxBoolProperty({{"zpb.ps.disableTypeHashCheck", text}}, "zpb.ps.disableTypeHashCheck", false),
                 orv::dax::DaxException)
        << text;
  }
}

TEST(QoSDefaults, BothDefaultListsAreEmpty) {
  EXPECT_TRUE(orv::dax::ps::qos::QoS::DEFAULT.empty());
  EXPECT_TRUE(orv::dax::rr::qos::QoS::DEFAULT.empty());
}

TEST(ReplyTimeQoS, LastReplyTimeWinsElseInt32Max) {
  namespace qos = orv::dax::rr::qos;
  struct Other : qos::QoS {};
  EXPECT_EQ(getReplyTimeQoS({}), 2147483647);
  EXPECT_EQ(getReplyTimeQoS(qos::QoS::DEFAULT), 2147483647);
  EXPECT_EQ(getReplyTimeQoS({std::make_shared<Other>(), nullptr}), 2147483647);
  EXPECT_EQ(getReplyTimeQoS({std::make_shared<qos::ReplyTime>(std::chrono::milliseconds(5000))}), 5000);
  EXPECT_EQ(getReplyTimeQoS({std::make_shared<qos::ReplyTime>(std::chrono::milliseconds(5000)), nullptr,
                             std::make_shared<Other>(), std::make_shared<qos::ReplyTime>(std::chrono::milliseconds(0))}),
            0);
}

}  // namespace
