// Servers that answer with garbage: the client closes the connection, never hangs or crashes,
// keeps trying with back-off, and pending requests complete.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <dax/util/OpcUaClient.h>

#include "TestBytes.h"
#include "TestListener.h"
#include "brix/testing/Future.h"

using namespace std::chrono_literals;
using orv::dax::util::OpcUaClient;
using orv::dax::util::OpcUaException;

namespace {

// Accepts connections on loopback and answers every first read with `reply(n)`.
class FakeServer {
 public:
  // The reply function gets the 1-based number of the connection, so a test may answer each
  // attempt differently.
  explicit FakeServer(std::function<std::vector<std::uint8_t>(int)> reply) : m_reply(std::move(reply)) {
    m_fd = opcuatest::listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
  }
  // Join waits for the current poll or for the connection being served, which can hold it up to
  // about 2 s.
  ~FakeServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
  }
  std::string endpoint() const { return "opc.tcp://127.0.0.1:" + std::to_string(m_port) + "/"; }
  int connections() const { return m_connections; }

 private:
  // Serves one connection at a time: accept, wait up to 2 s for the client's first bytes, answer
  // once, hold 50 ms, then close, and only then return to the listener.
  void run() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0) continue;
      // Counted before the read, so a connection that sends nothing still counts as an attempt.
      const int n = ++m_connections;
      char buf[4096];
      pollfd pc{c, POLLIN, 0};
      if (::poll(&pc, 1, 2000) > 0 && ::read(c, buf, sizeof(buf)) > 0) {
        auto bytes = m_reply(n);
        if (!bytes.empty()) (void)!::write(c, bytes.data(), bytes.size());
      }
      // The connection stays open 50 ms after the reply before the server closes it.
      std::this_thread::sleep_for(50ms);
      ::close(c);
    }
  }
  std::function<std::vector<std::uint8_t>(int)> m_reply;
  int m_fd;
  std::uint16_t m_port;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};

}  // namespace

TEST(MalformedServer, GarbageRepliesAreSurvived) {
  // Each reply is malformed or refusing in its own way, and none may lead to a working connection.
  const char* replies[] = {
      "45 52 52 46 10 00 00 00 00 00 7d 80 ff ff ff ff",              // ERR: server too busy
      "41 43 4b 46 ff ff ff 7f",                                      // chunk far beyond our buffer
      "58 58 58 46 10 00 00 00 00 00 00 00 00 00 00 00",              // unknown message type
      "41 43 4b 46 1c 00 00 00 00 00 00 00 00 01 00 00 ff ff 00 00 00 00 00 01 00 01 00 00",  // buffer 256
      "41 43 4b 46 0c 00 00 00 00 00 00 00",                          // truncated acknowledge
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    // A fresh server per reply, sending the same bytes on every connection.
    FakeServer server([&](int) { return opcuatest::hex(reply); });
    OpcUaClient client(server.endpoint());
    UA_ReadValueId rid{};
    rid.nodeId = UA_NODEID_NUMERIC(0, 2258);
    rid.attributeId = 13;
    // The deadline ends the request; it must be settled with an error within 5 s.
    auto f = client.readValuesAsync(&rid, 1, std::chrono::steady_clock::now() + 600ms);
    ASSERT_TRUE(brix::testing::readyWithin(f, std::chrono::seconds(5)));
    EXPECT_THROW(f.get(), OpcUaException);
    // At least two connections show the client tried again after the garbage.
    EXPECT_GE(server.connections(), 2);  // tried again
    // No garbage reply may leave the client connected.
    EXPECT_FALSE(client.isConnected());
  }
}
