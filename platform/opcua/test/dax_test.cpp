// The OPC UA middleware object as the core loads it.
#include <gtest/gtest.h>

#include <future>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <dax/DaxException.h>
#include <dax/DaxLoader.h>
#include <dax/OpcUaDax.h>

#include <LogCapture.h>

#include "UaTestServer.h"
#include "brix/testing/Future.h"

using namespace std::chrono_literals;

TEST(OpcUaDax, LoadedByTheCoreAsOpcua) {
  // The core finds the middleware by its word "opcua"; the result must be an OpcUaDax that reports
  // that same word.
  auto dax = orv::dax::loadDax("opcua");
  ASSERT_NE(std::dynamic_pointer_cast<orv::dax::OpcUaDax>(dax), nullptr);
  EXPECT_EQ(dax->getWord(), "opcua");
}

TEST(OpcUaDax, OneSharedClientPerEndpoint) {
  opcuatest::UaTestServer server;
  // Made directly, with no middleware defaults.
  auto dax = std::make_shared<orv::dax::OpcUaDax>(orv::dax::Dax::Properties{});
  const orv::dax::Dax::Properties props{{"opc.asyncLoopExecutionPeriodMs", "20"}};
  // The same endpoint and properties give the same client pointer; another endpoint, on a free
  // port where nothing need listen, gives a different one.
  auto a = dax->getClient(server.endpoint(), props);
  auto b = dax->getClient(server.endpoint(), props);
  EXPECT_EQ(a, b);
  auto other = dax->getClient("opc.tcp://127.0.0.1:" + std::to_string(opcuatest::freePort()) + "/", props);
  EXPECT_NE(a, other);
  // The shared client connects to the test server.
  EXPECT_TRUE(brix::testing::readyWithin(a->asyncConnect(), std::chrono::seconds(30)));
  // A property value that is not a number is rejected with DaxException.
  EXPECT_THROW(dax->getClient("opc.tcp://127.0.0.1:4840/", {{"opc.asyncLoopExecutionPeriodMs", "x"}}),
               orv::dax::DaxException);
  // A URL that is not opc.tcp fails with the endpoint parser's invalid_argument, not a
  // DaxException.
  EXPECT_THROW(dax->getClient("tcp://nowhere", props), std::invalid_argument);
}

TEST(OpcUaDax, LoadDaxPropertiesAreTheDefaultsOfEveryEntity) {
  // Middleware defaults are checked at load, so a value like "1s" is refused there.
  EXPECT_THROW(orv::dax::loadDax("opcua", {{"opc.ps.pollingPeriodMs", "1s"}}), orv::dax::DaxException);
  auto dax = std::make_shared<orv::dax::OpcUaDax>(
      orv::dax::Dax::Properties{{"opc.ps.pollingPeriodMs", "200"}, {"opc.requestTimeoutMs", "3000"}});
  // Entity values override the middleware's defaults key by key, and keys the entity omits keep
  // the default, e.g. 200 for the polling period.
  EXPECT_EQ(dax->effectiveProperties({{"opc.requestTimeoutMs", "4000"}}),
            (orv::dax::Dax::Properties{{"opc.ps.pollingPeriodMs", "200"}, {"opc.requestTimeoutMs", "4000"}}));
}

TEST(OpcUaDax, ASharedClientWarnsOnceOfTheKeysItIgnores) {
  opcuatest::UaTestServer server;
  // The middleware's default publishing interval is 100.
  auto dax = std::make_shared<orv::dax::OpcUaDax>(orv::dax::Dax::Properties{{"opc.publishingIntervalMs", "100"}});
  zpbtest::LogCapture log("daxOpcua", log4cplus::WARN_LOG_LEVEL);
  // The polling period is an entity key, not a client one, so later differences in it are not
  // warned of.
  auto first = dax->getClient(server.endpoint(), {{"opc.requestTimeoutMs", "2000"}, {"opc.ps.pollingPeriodMs", "5"}});
  // Same client values (the middleware's publishing interval given again, a default spelt
  // out), other entity keys: no entry.
  EXPECT_EQ(dax->getClient(server.endpoint(), {{"opc.requestTimeoutMs", "2000"},
                                               {"opc.publishingIntervalMs", "100"},
                                               {"opc.asyncLoopExecutionPeriodMs", "0"}}),
            first);
  // Both calls so far agree on every client value, so nothing is logged.
  EXPECT_TRUE(log.texts(log4cplus::WARN_LOG_LEVEL).empty());
  // This call leaves requestTimeoutMs unset, so its effective value is no longer 2000, and it asks
  // for 20 instead of 100: both keys are named in the single warning.
  EXPECT_EQ(dax->getClient(server.endpoint(), {{"opc.publishingIntervalMs", "20"}, {"opc.asyncLoopExecutionPeriodMs", "0"}}),
            first);
  EXPECT_EQ(log.texts(log4cplus::WARN_LOG_LEVEL),
            std::vector<std::string>{"The client of " + server.endpoint() +
                                     " is shared: this entity's values of opc.requestTimeoutMs, "
                                     "opc.publishingIntervalMs are ignored, the client keeps those it was made with"});
  // A value that is invalid in itself is still refused, although the endpoint already has a
  // client.
  EXPECT_THROW(dax->getClient(server.endpoint(), {{"opc.requestTimeoutMs", "0"}}), orv::dax::DaxException);
}

TEST(OpcUaDax, RunsItsIoContextOnItsOwnThread) {
  auto dax = std::make_shared<orv::dax::OpcUaDax>(orv::dax::Dax::Properties{});
  std::promise<std::thread::id> ran;
  // The test never runs this context itself, so the handler can fire only if the middleware runs
  // it.
  boost::asio::steady_timer timer(dax->getIoContext(), 10ms);
  timer.async_wait([&](const boost::system::error_code&) { ran.set_value(std::this_thread::get_id()); });
  auto f = ran.get_future();
  // A ready future within 5 s shows the timer fired; the thread id shows it fired on another
  // thread.
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_NE(f.get(), std::this_thread::get_id());
}

TEST(OpcUaDax, MissingPluginIsADaxException) {
  auto dax = std::make_shared<orv::dax::OpcUaDax>(orv::dax::Dax::Properties{});
  // A library that cannot be found surfaces as DaxException.
  EXPECT_THROW(dax->createDataEntity("nosuchlib", "Nothing"), orv::dax::DaxException);
}
