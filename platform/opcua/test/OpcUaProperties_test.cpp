// The OPC UA back-end's property table.
#include <gtest/gtest.h>

#include "dax/OpcUaProperties.h"
#include "dax/testing/PropertyTableTest.h"

namespace {

namespace keys = orv::dax::opcua::properties;
using orv::dax::testing::PropertyCase;

// The rows pair each key of the property table with accepted and rejected values, and each
// rejected value with the exact error text expectPropertyCases must produce.
TEST(OpcUaProperties, EachKeyDefaultGoodAndBadValue) {
  // The pollingPeriodMs row places its accepted and rejected values on either side of the 32-bit
  // signed limit. The asyncCallSubmitTimeoutMs row shows that a unit suffix such as "1s" is
  // refused.
  const std::vector<PropertyCase> cases{
      {keys::requestTimeoutMs, "10000", "1", "1", "0", "invalid value for DAX property \"opc.requestTimeoutMs\": 0"},
      {keys::publishingIntervalMs, "50", "0", "0", "-1",
       "invalid value for DAX property \"opc.publishingIntervalMs\": -1"},
      {keys::secureChannelLifetimeMs, "3600000", "1000", "1000", "999",
       "invalid value for DAX property \"opc.secureChannelLifetimeMs\": 999"},
      {keys::asyncLoopExecutionPeriodMs, "0", "20", "20", "x",
       "invalid value for DAX property \"opc.asyncLoopExecutionPeriodMs\": x"},
      {keys::usePollSubscriber, "false", "+1", "true", "true",
       "invalid value for DAX property \"opc.ps.usePollSubscriber\": true"},
      {keys::pollingPeriodMs, "1000", "-2147483648", "-2147483648", "2147483648",
       "invalid value for DAX property \"opc.ps.pollingPeriodMs\": 2147483648"},
      {keys::asyncCallSubmitTimeoutMs, "1000", "0", "0", "1s",
       "invalid value for DAX property \"opc.asyncCallSubmitTimeoutMs\": 1s"},
  };
  orv::dax::testing::expectPropertyCases(keys::table, cases);
}

}  // namespace
