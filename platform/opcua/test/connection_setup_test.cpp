// Connection set-up against peers that stall or refuse: every step is bounded, the caller
// and the log learn the cause, retries go on, nothing is left behind.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <dax/util/OpcUaClient.h>
#include <LogCapture.h>
#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include "TestBytes.h"
#include "TestListener.h"
#include "UaTestServer.h"
#include "channel/SecureChannel.h"
#include "brix/testing/Wait.h"
#include "brix/testing/Future.h"

using namespace std::chrono_literals;
using orv::dax::util::OpcUaClient;
using orv::dax::util::OpcUaException;
using Clock = std::chrono::steady_clock;

namespace {

using brix::testing::eventually;

// A TCP peer on loopback: `answer` gets each message received on a connection (its first
// bytes) and returns the bytes to send back (nothing: stay silent). A connection stays open
// until the client closes it.
class RawPeer {
 public:
  using Answer = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)>;

  // Binds a loopback listener before the thread starts, so endpoint() works at once; endpoint()
  // later reads m_port as filled in by listenOnLoopback.
  explicit RawPeer(Answer answer) : m_answer(std::move(answer)) {
    m_fd = opcuatest::listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
  }
  // Setting m_stop makes run() return after its current poll, which waits at most 20 ms, so join
  // returns quickly; connections still open here are closed without counting in closedByClient.
  ~RawPeer() {
    m_stop = true;
    m_thread.join();
    for (int c : m_open) ::close(c);
    ::close(m_fd);
  }
  std::string endpoint() const { return "opc.tcp://127.0.0.1:" + std::to_string(m_port) + "/"; }
  // Both counters are atomics written by the peer thread and read by the test thread, so tests
  // poll them with eventually rather than reading once.
  int accepted() const { return m_accepted; }
  int closedByClient() const { return m_closed; }

 private:
  // One thread both accepts and serves. Each round rebuilds the poll set from the listener plus
  // every open connection, so a connection accepted in this round is first polled in the next one.
  void run() {
    while (!m_stop) {
      std::vector<pollfd> fds{{m_fd, POLLIN, 0}};
      for (int c : m_open) fds.push_back({c, POLLIN, 0});
      // A timeout (0) and an error (-1) are treated alike: loop round and re-check m_stop.
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c >= 0) {
          m_open.push_back(c);
          ++m_accepted;
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        // POLLHUP and POLLERR are taken as well, so a client close shows up below as a zero or
        // failing read.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        std::uint8_t buf[8192];
        // One read of up to 8192 bytes is what answer sees, so several small messages sent
        // together reach it as one buffer and a larger one is split.
        const auto n = ::read(fds[i].fd, buf, sizeof(buf));
        // End of stream or a read error counts as a close by the client. Erasing from m_open
        // mid-loop is fine because the loop walks the fds copy, not m_open.
        if (n <= 0) {
          ::close(fds[i].fd);
          m_open.erase(std::find(m_open.begin(), m_open.end(), fds[i].fd));
          ++m_closed;
          continue;
        }
        const auto reply = m_answer(std::vector<std::uint8_t>(buf, buf + n));
        // The write result is discarded; a short or failed write is not retried.
        if (!reply.empty()) (void)!::write(fds[i].fd, reply.data(), reply.size());
      }
    }
  }

  // Called only from run(), on the peer thread.
  Answer m_answer;
  int m_fd;
  std::uint16_t m_port;
  // While the peer runs, only its thread touches this; the destructor touches it only after join,
  // so it needs no lock.
  std::vector<int> m_open;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_closed{0};
  std::thread m_thread;
};

// Never answers, so the client waits for an acknowledge of its hello until its own timeout.
std::vector<std::uint8_t> silent(const std::vector<std::uint8_t>&) { return {}; }

// Acknowledges a hello (buffers of 64 KiB), then says nothing more.
std::vector<std::uint8_t> ackThenStall(const std::vector<std::uint8_t>& in) {
  // Only a message whose first byte is 'H' is answered; every later message on the connection,
  // such as the open secure channel request, gets nothing.
  if (in.size() < 3 || in[0] != 'H') return {};
  return opcuatest::hex("41 43 4b 46 1c 00 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 00 01 00 00 00 00");
}

// Refuses a hello with an error message and its reason.
std::vector<std::uint8_t> refuse(const std::vector<std::uint8_t>&) {
  // ERRF, size 26, BadTcpEndpointUrlInvalid (0x80830000), reason "wrong door" (10 bytes).
  return opcuatest::hex("45 52 52 46 1a 00 00 00 00 00 83 80 0a 00 00 00 77 72 6f 6e 67 20 64 6f 6f 72");
}

// Counts every entry, "." and ".." included, and gives 0 when the directory cannot be opened.
// Tests only compare two counts, so the fixed extra entries cancel out, as does the descriptor
// opendir itself holds while reading /proc/self/fd.
std::size_t entriesOf(const char* dir) {
  std::size_t n = 0;
  if (DIR* d = ::opendir(dir)) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}
// One entry per thread of this process.
std::size_t threads() { return entriesOf("/proc/self/task"); }
std::size_t descriptors() { return entriesOf("/proc/self/fd"); }

// This 500 ms request timeout is the bound named in the expected "within 500 ms" causes of the
// first test.
const OpcUaClient::Properties kQuick{{"opc.requestTimeoutMs", "500"}};

// A Read that waits `wait` for a connection; the failure's status and text.
std::pair<UA_StatusCode, std::string> readFailure(OpcUaClient& client, std::chrono::milliseconds wait) {
  // Any single Read will do: the test looks only at how the wait for a connection ends.
  UA_ReadValueId rid{};
  rid.nodeId = UA_NODEID_NUMERIC(0, 2258);
  rid.attributeId = 13;
  // The deadline is the only bound on waiting for a connection; the future completes with an error
  // once it passes unconnected.
  auto f = client.readValuesAsync(&rid, 1, Clock::now() + wait);
  // Five seconds beyond the deadline tell a late completion from one that never comes. That case
  // and a success both return GOOD, which no test expects, so the text then shows which one
  // happened.
  if (!brix::testing::readyWithin(f, wait + std::chrono::seconds(5))) {
    return {UA_STATUSCODE_GOOD, "the request never completed"};
  }
  try {
    f.get();
  } catch (const OpcUaException& e) {
    return {e.status(), e.what()};
  }
  return {UA_STATUSCODE_GOOD, "connected"};
}

// Keeps the WARN entries that contain part anywhere, in capture order, so a test can demand
// exactly one such entry.
std::vector<std::string> warningsWith(const zpbtest::LogCapture& log, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& t : log.texts(log4cplus::WARN_LOG_LEVEL)) {
    if (t.find(part) != std::string::npos) out.push_back(t);
  }
  return out;
}

}  // namespace

TEST(ConnectionSetup, StalledPeersAreLeftWithinTheRequestTimeOutAndTheCauseIsNamed) {
  struct Case {
    const char* name;
    RawPeer::Answer answer;
    std::string cause;
  };
  // Each peer stalls at a different step: silent before the acknowledge, ackThenStall after it,
  // and refuse answers at once with an error, so the three causes can be told apart.
  const Case cases[] = {
      {"silent", silent, "BadTimeout: no acknowledge of the hello within 500 ms"},
      {"ack then stall", ackThenStall, "BadTimeout: no response to the open secure channel request within 500 ms"},
      {"error message", refuse, "BadTcpEndpointUrlInvalid: the server sent an error: wrong door"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer is made before the counts, so its own thread and sockets are part of the baseline.
    RawPeer peer(c.answer);
    const auto threadsBefore = threads();
    const auto descriptorsBefore = descriptors();
    {
      // Capture and client live only in this block, so the checks after it see what the client
      // leaves behind once destroyed.
      zpbtest::LogCapture log("daxOpcuaClient");
      OpcUaClient client(peer.endpoint(), kQuick);
      const auto start = Clock::now();
      const auto [status, text] = readFailure(client, 1500ms);
      // The bound is the 1500 ms deadline plus 1000 ms of slack, so a wait that ran on toward the
      // 5 s limit in readFailure fails here.
      EXPECT_LT(Clock::now() - start, 2500ms);
      EXPECT_EQ(status, UA_STATUSCODE_BADTIMEOUT);
      // The outer cause is the missed deadline and the inner one is the last attempt's cause; with
      // the silent peer that is the 500 ms acknowledge timeout.
      EXPECT_EQ(text, "BadTimeout: not connected to " + peer.endpoint() + " before the deadline; last attempt: " + c.cause);
      // Retries go on; each stalled socket is closed; the cause is logged once.
      EXPECT_TRUE(eventually([&] { return peer.accepted() >= 3 && peer.closedByClient() >= 2; }));
      // Exactly one entry across all those attempts: the same cause repeated is not logged again.
      EXPECT_EQ(warningsWith(log, "cannot connect to"),
                std::vector<std::string>{"cannot connect to " + peer.endpoint() + ": " + c.cause});
    }
    // The peer closes a connection only after reading its end or an error, so every connection
    // must end up closed by the now destroyed client.
    EXPECT_TRUE(eventually([&] { return peer.closedByClient() == peer.accepted(); }));
    // Threads and descriptors return to the baseline only once the client has released all of its
    // own; eventually allows for release after the destructor returns.
    EXPECT_TRUE(eventually([&] { return threads() == threadsBefore && descriptors() == descriptorsBefore; }))
        << threads() << " threads, " << descriptors() << " descriptors";
  }
}

TEST(ConnectionSetup, RefusingServersNameTheCauseAndKeepNoSession) {
  struct Case {
    const char* mode;
    std::string cause;
  };
  const Case cases[] = {
      {"secureOnly", "BadSecurityModeRejected: the server refused CreateSession"},
      {"noAnonymous", "BadIdentityTokenInvalid: the server refused ActivateSession"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each mode makes the server refuse a different session step, which the cause names:
    // CreateSession or ActivateSession.
    opcuatest::UaTestServer server(c.mode);
    const auto threadsBefore = threads();
    const auto descriptorsBefore = descriptors();
    {
      zpbtest::LogCapture log("daxOpcuaClient");
      // A 2000 ms request timeout within a 3000 ms deadline leaves room for at least one attempt
      // to be refused and recorded as the last cause.
      OpcUaClient client(server.endpoint(), {{"opc.requestTimeoutMs", "2000"}});
      const auto [status, text] = readFailure(client, 3000ms);
      EXPECT_EQ(status, UA_STATUSCODE_BADTIMEOUT);
      EXPECT_EQ(text, "BadTimeout: not connected to " + server.endpoint() + " before the deadline; last attempt: " + c.cause);
      std::this_thread::sleep_for(1500ms);  // more attempts, each closing what it created
      EXPECT_EQ(warningsWith(log, "cannot connect to"),
                std::vector<std::string>{"cannot connect to " + server.endpoint() + ": " + c.cause});
      // Checked while the client is still alive and retrying: no refused attempt leaves a session
      // on the server.
      EXPECT_TRUE(eventually([&] { return server.sessionCount() == 0; }, 3s));
    }
    // None appear after the client is destroyed either.
    EXPECT_EQ(server.sessionCount(), 0);
    EXPECT_TRUE(eventually([&] { return threads() == threadsBefore && descriptors() == descriptorsBefore; }))
        << threads() << " threads, " << descriptors() << " descriptors";
  }
}

TEST(ConnectionSetup, RequestsFailedByAKeepAliveLossCarryItsCause) {
  opcuatest::UaTestServer server;
  OpcUaClient client(server.endpoint());
  // The connection must be up first, so the failure below comes from losing it rather than from
  // setting it up.
  auto connected = client.asyncConnect();
  ASSERT_TRUE(brix::testing::readyWithin(connected, std::chrono::seconds(30)));
  // The server stops answering while the connection stays open.
  server.freeze(true);
  UA_CallMethodRequest call{};
  call.objectId = UA_NODEID_STRING(4, const_cast<char*>("Test"));
  call.methodId = UA_NODEID_STRING(4, const_cast<char*>("Test#Fail"));
  // The fourth argument, 30000, is far longer than the keep-alive bounds in the next comment, so
  // the keep-alive ends the request first.
  auto f = client.callMethodsAsync(&call, 1, Clock::now() + 1s, 30000);
  // The keep-alive (at most every 5 s, answered within 5 s) notices the silence first.
  ASSERT_TRUE(brix::testing::readyWithin(f, std::chrono::seconds(20)));
  // Unfrozen before the result is checked, so the server runs normally again for the rest of the
  // test.
  server.freeze(false);
  try {
    f.get();
    FAIL() << "answered";
  } catch (const OpcUaException& e) {
    EXPECT_EQ(e.status(), UA_STATUSCODE_BADTIMEOUT);
    // The causes nest: the request fails because the connection was lost, and the connection was
    // lost because the keep-alive failed.
    EXPECT_STREQ(e.what(), "BadTimeout: connection lost: BadTimeout: keep-alive failed: "
                           "no response before the request timed out");
  }
}

TEST(ConnectionSetup, EndpointTable) {
  using orv::dax::opcua::channel::parseEndpoint;
  struct Good {
    const char* url;
    const char* host;
    const char* port;
  };
  // Without a port the well-known 4840 is used; leading zeros are dropped ("04840" gives "4840");
  // a path is ignored; IPv6 brackets are stripped from the host.
  const Good good[] = {
      {"opc.tcp://127.0.0.1/", "127.0.0.1", "4840"},  // the protocol's well-known port
      {"opc.tcp://lcs:1", "lcs", "1"},
      {"opc.tcp://lcs:65535/path", "lcs", "65535"},
      {"opc.tcp://lcs:04840/", "lcs", "4840"},
      {"opc.tcp://[::1]:4841/", "::1", "4841"},
      {"opc.tcp://[::1]/", "::1", "4840"},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(g.url);
    // Host and port are both compared as strings.
    const auto e = parseEndpoint(g.url);
    EXPECT_EQ(e.host, g.host);
    EXPECT_EQ(e.port, g.port);
  }
  struct Bad {
    const char* url;
    const char* what;
  };
  // An empty port and numbers above 65535 get the range message, while a sign gets the bad-port
  // message. 4294967297 is 2^32 + 1, which wraps to the valid port 1 in 32 bits, and it must still
  // be rejected.
  const Bad bad[] = {
      {"opc.tcp://127.0.0.1:99999/", "endpoint port outside 1 to 65535: opc.tcp://127.0.0.1:99999/"},
      {"opc.tcp://127.0.0.1:65536/", "endpoint port outside 1 to 65535: opc.tcp://127.0.0.1:65536/"},
      {"opc.tcp://127.0.0.1:0/", "endpoint port outside 1 to 65535: opc.tcp://127.0.0.1:0/"},
      {"opc.tcp://127.0.0.1:/", "endpoint port outside 1 to 65535: opc.tcp://127.0.0.1:/"},
      {"opc.tcp://127.0.0.1:4294967297/", "endpoint port outside 1 to 65535: opc.tcp://127.0.0.1:4294967297/"},
      {"opc.tcp://127.0.0.1:-1/", "bad endpoint port: opc.tcp://127.0.0.1:-1/"},
      {"opc.tcp://[::1]x/", "bad endpoint host: opc.tcp://[::1]x/"},
      {"opc.tcp://:4840/", "endpoint without host: opc.tcp://:4840/"},
      {"http://127.0.0.1:4840/", "not an opc.tcp endpoint: http://127.0.0.1:4840/"},
  };
  // Bad URLs go through the client constructor, which must throw invalid_argument carrying the
  // parser's message.
  for (const auto& b : bad) {
    SCOPED_TRACE(b.url);
    try {
      OpcUaClient client(b.url);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), b.what);
    }
  }
}

namespace {

// Holds the logging thread for a while at each "cannot connect to" entry: the client's I/O
// thread, which writes it, then finds what happened meanwhile queued up at once.
class StallingAppender : public log4cplus::Appender {
 public:
  explicit StallingAppender(std::chrono::milliseconds stall) : m_stall(stall) {}
  // destructorImpl is the log4cplus appender shutdown that a derived appender runs from its own
  // destructor.
  ~StallingAppender() override { destructorImpl(); }
  // Nothing to release, since the appender writes nothing.
  void close() override {}

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    // rfind at position 0 matches only at the start, so this is a prefix test; all other entries
    // pass at once.
    if (event.getMessage().rfind("cannot connect to", 0) == 0) std::this_thread::sleep_for(m_stall);
  }

 private:
  std::chrono::milliseconds m_stall;
};

}  // namespace

TEST(ConnectionSetup, ShutdownAndDeadlinesTogetherCompleteEveryRequestOnce) {
  // Binding and closing at once gives a loopback port with nothing listening, so each connection
  // attempt is refused.
  std::uint16_t port = 0;
  ::close(opcuatest::listenOnLoopback(port));  // nothing listens there any more
  const std::string endpoint = "opc.tcp://127.0.0.1:" + std::to_string(port) + "/";
  zpbtest::LogCapture log("daxOpcuaClient");
  // Added next to the capture, so every "cannot connect to" entry holds the logging thread for 20
  // ms.
  log4cplus::SharedAppenderPtr stall(new StallingAppender(20ms));
  stall->setName("stall");
  log4cplus::Logger::getInstance("daxOpcuaClient").addAppender(stall);
  UA_ReadValueId rid{};
  rid.nodeId = UA_NODEID_NUMERIC(0, 2258);
  rid.attributeId = 13;
  // Twenty rounds repeat the race between deadlines, logging and shutdown.
  for (int round = 0; round < 20; ++round) {
    // Declared outside the client's block, so the futures outlive the client and are checked after
    // its shutdown.
    std::vector<boost::future<orv::dax::util::UaCpp<UA_ReadResponse>>> futures;
    {
      const auto start = Clock::now();
      OpcUaClient client(endpoint);
      // The deadlines pass while the I/O thread logs the refused connection, and the client
      // shuts down before it is done.
      for (int i = 0; i < 10; ++i) futures.push_back(client.readValuesAsync(&rid, 1, start + 5ms));
      // At 10 ms the deadlines have passed and the block ends, destroying the client; with the 20
      // ms stall this can happen before the refused attempt is fully logged.
      std::this_thread::sleep_until(start + 10ms);
    }
    for (auto& f : futures) {
      // Each request must complete within 5 s and with an error, whether its deadline or the
      // shutdown settled it.
      ASSERT_TRUE(brix::testing::readyWithin(f, std::chrono::seconds(5)));
      EXPECT_THROW(f.get(), OpcUaException);
    }
  }
  // Removed so later tests are not stalled; across all rounds the capture must hold no ERROR
  // entry.
  log4cplus::Logger::getInstance("daxOpcuaClient").removeAppender(stall);
  EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL), std::vector<std::string>{});
}
