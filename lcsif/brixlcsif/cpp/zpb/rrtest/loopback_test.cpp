// Clients in this process, services in a peer process, over TCP loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brixlcsif/rrtest/PsCmdsKit.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "dax/DaxException.h"
#include "support/Middleware.h"
#include "support/Peer.h"
#include "brix/testing/Ports.h"
#include "brix/testing/Future.h"

using namespace std::chrono_literals;

namespace {

class Loopback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_peer = std::make_unique<rrtest::Peer>(brix::testing::freePort()); }
  static void TearDownTestSuite() { s_peer.reset(); }
  static int port() { return s_peer->port(); }
  static std::unique_ptr<rrtest::Peer> s_peer;
};
std::unique_ptr<rrtest::Peer> Loopback::s_peer;

template <class Call>
std::string describe(const Call& c) {
  return c.name + " case " + std::to_string(c.caseNumber);
}

// Every command reaches the service with its arguments intact: the peer answers true only
// for the sample arguments.
TEST_F(Loopback, EverySynchronousCommandOfBothServices) {
  // The synchronous client waits up to 10 s for each reply before it gives up.
  auto ps = rrtest::client<brixlcsif::PsCmdsSync>(port(), "PsCmds", rrtest::replyTime(10s));
  for (auto& call : brixlcsif::rrtest::PsCmdsCalls<brixlcsif::PsCmdsSync, bool>()) {
    EXPECT_TRUE(call.invoke(*ps)) << describe(call);
  }
  auto sa = rrtest::client<brixlcsif::SaCmdsSync>(port(), "SaCmds", rrtest::replyTime(10s));
  for (auto& call : brixlcsif::rrtest::SaCmdsCalls<brixlcsif::SaCmdsSync, bool>()) {
    EXPECT_TRUE(call.invoke(*sa)) << describe(call);
  }
  // Neither `false` nor `0` is a sample argument, so the peer answers false to these two calls.
  EXPECT_FALSE(sa->RPC_SetPower(false));
  EXPECT_FALSE(ps->RPC_Stop(0));
}

TEST_F(Loopback, EveryAsynchronousCommandOfBothServicesAgainstAnAsynchronousService) {
  auto ps = rrtest::client<brixlcsif::PsCmdsAsync>(port(), "PsCmdsLater");
  // Every request is sent before any result is awaited, so all of them are outstanding at once.
  // The PsCmds results come first and the SaCmds results after them, so the index `i` printed on
  // failure counts across both lists.
  std::vector<boost::future<bool>> results;
  const auto psCalls = brixlcsif::rrtest::PsCmdsCalls<brixlcsif::PsCmdsAsync, boost::future<bool>>();
  for (auto& call : psCalls) results.push_back(call.invoke(*ps));
  auto sa = rrtest::client<brixlcsif::SaCmdsAsync>(port(), "SaCmdsLater");
  const auto saCalls = brixlcsif::rrtest::SaCmdsCalls<brixlcsif::SaCmdsAsync, boost::future<bool>>();
  for (auto& call : saCalls) results.push_back(call.invoke(*sa));
  for (std::size_t i = 0; i < results.size(); ++i) {
    // `ASSERT_TRUE` stops at the first future that is not ready within 10 s, so `get()` below
    // never blocks.
    ASSERT_TRUE(brix::testing::readyWithin(results[i], std::chrono::seconds(10))) << i;
    EXPECT_TRUE(results[i].get()) << i;
  }
}

TEST_F(Loopback, ServiceFailuresReachTheCallerByCode) {
  auto thrower = rrtest::client<brixlcsif::SaCmdsSync>(port(), "SaCmdsThrow", rrtest::replyTime(10s));
  try {
    thrower->RPC_Stop(3);
    FAIL();
  } catch (const orv::dax::UnhandledRemoteException& e) {
    // The service's middleware exception reaches the caller as code 7 with the service's own text,
    // "t".
    EXPECT_STREQ("Code:7 Message:t", e.what());
  }
  auto plain = rrtest::client<brixlcsif::PsCmdsSync>(port(), "PsCmdsStd", rrtest::replyTime(10s));
  try {
    plain->RPC_SetPower(true);
    FAIL();
  } catch (const orv::dax::UnhandledRemoteException& e) {
    // The peer's synchronous service throws a `std::runtime_error`, but the caller gets only the
    // text "std::exception": the class and its text are lost.
    EXPECT_STREQ("Code:7 Message:std::exception", e.what());
  }
}

TEST_F(Loopback, ARequestOfTheOtherServiceIsRefusedByTypeHash) {
  // A PsCmds client is pointed at the name of the SaCmds service, so the type hash in its request
  // does not match that service, and the service refuses the request with code 9.
  auto wrong = rrtest::client<brixlcsif::PsCmdsSync>(port(), "SaCmds", rrtest::replyTime(10s));
  try {
    wrong->RPC_SetPower(true);
    FAIL();
  } catch (const orv::dax::HashMismatchException& e) {
    EXPECT_STREQ("Code:9 Message:type hash mismatch", e.what());
  }
}

TEST_F(Loopback, SynchronousReplyTimeRaisesTimeout) {
  // The silent service never answers, so only the client's 300 ms reply time can end this call.
  auto silent = rrtest::client<brixlcsif::SaCmdsSync>(port(), "SaCmdsSilent", rrtest::replyTime(300ms));
  const auto start = std::chrono::steady_clock::now();
  try {
    silent->RPC_SetPower(true);
    FAIL();
  } catch (const orv::dax::TimeoutException& e) {
    EXPECT_STREQ("timeout", e.what());
  }
  // The elapsed time is at least the reply time, which shows the timeout was not raised early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(Loopback, CallTimeoutPropertyExpiresPendingRequests) {
  // This client has no reply time of its own. The property of 1 second alone makes the pending
  // future fail, so it must be ready within 10 s but not sooner than 1 s.
  auto silent = rrtest::client<brixlcsif::SaCmdsAsync>(port(), "SaCmdsSilent", {}, {{"zpb.rr.callTimeoutSec", "1"}});
  const auto start = std::chrono::steady_clock::now();
  auto result = silent->RPC_SetPower(true);
  ASSERT_TRUE(brix::testing::readyWithin(result, std::chrono::seconds(10)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_THROW(result.get(), orv::dax::TimeoutException);
}

TEST_F(Loopback, ClosingFailsOutstandingCommandsBeforeItReturns) {
  auto silent = rrtest::client<brixlcsif::PsCmdsAsync>(port(), "PsCmdsSilent");
  rrtest::connect(*silent);
  auto first = silent->RPC_SetPower(true);
  auto second = silent->RPC_Stop(1);
  silent->close();
  // Readiness is checked without waiting, so `close()` must have failed both futures before it
  // returned.
  ASSERT_TRUE(first.is_ready());
  ASSERT_TRUE(second.is_ready());
  for (auto* f : {&first, &second}) {
    try {
      f->get();
      FAIL();
    } catch (const orv::dax::DaxException& e) {
      EXPECT_STREQ("Client disconnected", e.what());
    }
  }
  // After `close()`, a new call throws at once rather than returning a failed future.
  try {
    silent->RPC_SetPower(true);
    FAIL();
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ("ClientAsync closed", e.what());
  }
  EXPECT_THROW(silent->asyncConnect(), orv::dax::IllegalStateException);
  silent->close();  // a second close does nothing
}

// A peer of its own: it is killed and started again.
TEST(LoopbackPeerRestart, DisconnectFailsPendingAndReconnectServesAgain) {
  // This test uses its own port and peer, so killing the peer leaves the suite's shared peer
  // running.
  const int port = brix::testing::freePort();
  auto peer = std::make_unique<rrtest::Peer>(port);
  auto client = rrtest::client<brixlcsif::SaCmdsAsync>(port, "SaCmdsSilent");
  auto sync = rrtest::client<brixlcsif::SaCmdsSync>(port, "SaCmds", rrtest::replyTime(10s));
  rrtest::connect(*client);
  rrtest::connect(*sync);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> seen;
  // Each connection change appends its state to `seen` under the mutex and wakes `waitFor`.
  auto registration = client->registerConnectionListener([&](bool up) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(up);
    changed.notify_all();
  });
  // Returns true once the latest recorded state equals `up`, or false after 20 s.
  auto waitFor = [&](bool up) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return !seen.empty() && seen.back() == up; });
  };
  // The silent service keeps this request pending until the peer is killed.
  auto pending = client->RPC_SetPower(true);
  peer->kill();
  ASSERT_TRUE(brix::testing::readyWithin(pending, std::chrono::seconds(20)));
  try {
    pending.get();
    FAIL();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ("Client disconnected", e.what());
  }
  ASSERT_TRUE(waitFor(false));
  // The new peer listens on the same port, and the client is expected to reconnect to it on its
  // own.
  peer = std::make_unique<rrtest::Peer>(port);
  ASSERT_TRUE(waitFor(true));
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The first recorded change is the loss of the connection, so no "up" was reported before the
    // kill.
    EXPECT_FALSE(seen.front());
  }
  // The clients made before the restart serve again.
  rrtest::connect(*sync);
  EXPECT_TRUE(sync->RPC_SetPower(true));
}

}  // namespace
