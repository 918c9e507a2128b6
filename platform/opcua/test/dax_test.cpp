// The OPC UA middleware object as the core loads it.
#include <gtest/gtest.h>

#include <future>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <dax/DaxException.h>
#include <dax/DaxLoader.h>
#include <dax/OpcUaDax.h>

#include "UaTestServer.h"

using namespace std::chrono_literals;

TEST(OpcUaDax, LoadedByTheCoreAsOpcua) {
  auto dax = orv::dax::loadDax("opcua");
  ASSERT_NE(std::dynamic_pointer_cast<orv::dax::OpcUaDax>(dax), nullptr);
  EXPECT_EQ(dax->getWord(), "opcua");
}

TEST(OpcUaDax, OneSharedClientPerEndpoint) {
  opcuatest::UaTestServer server;
  auto dax = std::make_shared<orv::dax::OpcUaDax>(orv::dax::Dax::Properties{});
  const orv::dax::Dax::Properties props{{"opc.asyncLoopExecutionPeriodMs", "20"}};
  auto a = dax->getClient(server.endpoint(), props);
  auto b = dax->getClient(server.endpoint(), props);
  EXPECT_EQ(a, b);
  auto other = dax->getClient("opc.tcp://127.0.0.1:" + std::to_string(opcuatest::freePort()) + "/", props);
  EXPECT_NE(a, other);
  EXPECT_EQ(a->asyncConnect().wait_for(boost::chrono::seconds(30)), boost::future_status::ready);
  EXPECT_THROW(dax->getClient("opc.tcp://127.0.0.1:4840/", {{"opc.asyncLoopExecutionPeriodMs", "x"}}),
               std::invalid_argument);
  EXPECT_THROW(dax->getClient("tcp://nowhere", props), std::invalid_argument);
}

TEST(OpcUaDax, RunsItsIoContextOnItsOwnThread) {
  auto dax = std::make_shared<orv::dax::OpcUaDax>(orv::dax::Dax::Properties{});
  std::promise<std::thread::id> ran;
  boost::asio::steady_timer timer(dax->getIoContext(), 10ms);
  timer.async_wait([&](const boost::system::error_code&) { ran.set_value(std::this_thread::get_id()); });
  auto f = ran.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_NE(f.get(), std::this_thread::get_id());
}

TEST(OpcUaDax, MissingPluginIsADaxException) {
  auto dax = std::make_shared<orv::dax::OpcUaDax>(orv::dax::Dax::Properties{});
  EXPECT_THROW(dax->createDataEntity("nosuchlib", "Nothing"), orv::dax::DaxException);
}
