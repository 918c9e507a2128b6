/*
 * Request/reply tests of the ZPB back-end. RawClient writes ZPB frames straight to a registered
 * DEALER and reads replies through a Recorder. LinkClient sends and receives through the
 * ZpbClientLink that registerClient returns, so a reply is read either by a waiting thread or in
 * events on the poller thread. Servers are EchoService instances on a ZpbServer in the same
 * process, a child peer process, or a service registered through a plug-in export. Replies are
 * matched to requests by the sequence number in their header, because they can arrive out of
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "ProtobufLogCapture.h"
#include "TestSupport.h"
#include "dax/DaxException.h"

namespace {

using namespace zpbtest;
using orv::dax::Uri;
using orv::dax::ZpbDax;
namespace zrr = orv::dax::zpb::rr;

Uri serviceUri(int port, const std::string& name = "/Echo") {
  return Uri("zpb.rr://127.0.0.1:" + std::to_string(port) + name);
}

// A client as the client engine uses the back-end: sends on its DEALER, reads replies from
// the socket REGISTERED hands over.
class RawClient {
 public:
  RawClient(const std::shared_ptr<ZpbDax>& dax, const Uri& uri)
      : m_dax(dax), m_dealer(dax->createDealer()), handler(std::make_shared<Recorder>()) {
    // Blocks until REGISTERED, so handler->socket is set for the destructor's unregister.
    dax->registerClient(orv::dax::util::getSocketIdentity(*m_dealer), uri, handler, {});
    EXPECT_TRUE(handler->waitForEvent(orv::dax::REGISTERED));
  }
  ~RawClient() { m_dax->unregisterClient(orv::dax::util::getSocketIdentity(*m_dealer), {}, handler->socket); }

  void send(const std::string& service, const std::vector<std::string>& rest, bool withId = true, uint32_t id = 7,
            const std::optional<std::string>& traceContext = std::nullopt) {
    zrr::ZpbHeader header;
    // With withId false the header has no sequence number; the first test sends such a message as
    // a heartbeat.
    if (withId) header.set_sample_sequence_number(id);
    if (traceContext) header.set_trace_context(*traceContext);
    m_dealer->send(zmq::buffer(orv::dax::util::createFrame0(orv::dax::util::topicNameHash(service))),
                   zmq::send_flags::sndmore);
    // Only the final frame goes without sndmore. With no rest frames that is the header; with rest
    // {"a", "b"}, "a" has sndmore and "b" has none.
    m_dealer->send(zmq::buffer(header.SerializeAsString()), rest.empty() ? zmq::send_flags::none : zmq::send_flags::sndmore);
    for (size_t i = 0; i < rest.size(); ++i)
      m_dealer->send(zmq::buffer(rest[i]), i + 1 < rest.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
  }

  // The n-th reply (3 frames), waiting for it.
  std::vector<std::string> reply(size_t n) {
    // `n` is zero-based, so reply(0) needs one message.
    EXPECT_TRUE(handler->waitFor([&] { return handler->messages.size() > n; })) << "no reply " << n;
    std::lock_guard<std::mutex> lock(handler->mutex);
    // On time-out an empty vector comes back, so a caller's size assert fails instead of indexing
    // out of range.
    return handler->messages.size() > n ? handler->messages[n] : std::vector<std::string>{};
  }

 private:
  std::shared_ptr<ZpbDax> m_dax;
  std::unique_ptr<zmq::socket_t> m_dealer;

 public:
  std::shared_ptr<Recorder> handler;
};

// A client as the client engine is: requests go out through the link registerClient
// returns, replies come in through it, on the poller thread or on a waiting one.
class LinkClient final : public orv::dax::EventsHandler {
 public:
  // The identity comes from a dealer that is made only for this and then dropped.
  explicit LinkClient(const std::shared_ptr<ZpbDax>& dax) : m_dax(dax), identity(identityOf(*dax)) {}

  // `self` must be the shared_ptr that owns this object, because it is registered as the handler.
  // Blocks for up to 10s until CONNECTED.
  void start(const std::shared_ptr<LinkClient>& self, const Uri& uri) {
    link = m_dax->registerClient(identity, uri, self, {});
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return connected; }));
  }

  bool events(std::shared_ptr<zmq::socket_t>& socket, ZpbDaxEvent event) override {
    if (event == orv::dax::REGISTERED) this->socket = socket;
    std::vector<std::string> reply;
    // Replies are read here only once `link` is set, that is, after registerClient has returned in
    // start.
    if (event == orv::dax::POLLER_READABLE && link) reply = receive();
    std::lock_guard<std::mutex> lock(mutex);
    if (event == orv::dax::CONNECTED) connected = true;
    // Only the body is kept, and it is recorded as read by the poller.
    if (!reply.empty()) byPoller.push_back(reply.at(2));
    changed.notify_all();
    return true;
  }

  void send(uint32_t id, const std::string& text) {
    zrr::ZpbHeader header;
    header.set_sample_sequence_number(id);
    const std::string frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/Echo"));
    const std::string frame1 = header.SerializeAsString();
    // The buffers point into frame0, frame1 and text, which outlive the send call.
    const zmq::const_buffer frames[] = {zmq::buffer(frame0), zmq::buffer(frame1), zmq::buffer(text)};
    ASSERT_TRUE(link->send(frames, 3));
  }

  std::vector<std::string> receive() {
    zmq::message_t frames[3];
    // Fills up to three frames and returns how many were filled; callers treat an empty result as
    // "nothing yet".
    const std::size_t count = link->receive(frames, 3);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) texts.push_back(frames[i].to_string());
    return texts;
  }

  bool repliedByPoller(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return std::count(byPoller.begin(), byPoller.end(), text) > 0; });
  }

  // Unregisters with the socket saved at REGISTERED.
  void stop() { m_dax->unregisterClient(identity, {}, socket); }

 private:
  static std::string identityOf(ZpbDax& dax) { return orv::dax::util::getSocketIdentity(*dax.createDealer()); }
  std::shared_ptr<ZpbDax> m_dax;

 public:
  const std::string identity;
  std::shared_ptr<orv::dax::ZpbClientLink> link;
  std::shared_ptr<zmq::socket_t> socket;
  std::mutex mutex;
  std::condition_variable changed;
  bool connected = false;
  std::vector<std::string> byPoller;
};

TEST(ZpbRequestReply, RequestsAreRoutedByServiceAndAnswered) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  auto server = dax->getServer(serviceUri(port));
  // Another path on the same host and port returns the same server object.
  EXPECT_EQ(dax->getServer(serviceUri(port, "/Other")), server);  // one server per address
  std::shared_ptr<orv::dax::rr::ZpbRrEntity> echo = std::make_shared<EchoService>(server.get());
  server->registerService("/Echo", echo);
  // A second registration under the same service name is refused.
  EXPECT_THROW(server->registerService("/Echo", echo), orv::dax::DaxException);

  RawClient client(dax, serviceUri(port));
  ASSERT_TRUE(client.handler->waitForEvent(orv::dax::CONNECTED));
  client.send("/Echo", {"hello"}, true, 7);
  client.send("/Echo", {"throw"}, true, 8);
  client.send("/Nobody", {"x"}, true, 9);
  // No id, so this is a heartbeat: there is no reply to it.
  client.send("/Echo", {}, false);  // a heartbeat: not dispatched, not answered
  client.send("/Echo", {"later"}, true, 10);
  // Only "a" is echoed; "extra" and "frames" get no reply of their own.
  client.send("/Echo", {"a", "extra", "frames"}, true, 11);  // the rest is discarded
  client.send("/Echo", {"b"}, true, 12);

  struct Expected {
    uint32_t id;
    bool bare;
    std::string text;
  };
  // "later" is answered from another thread, so replies are matched by id. Rows marked `bare` are
  // error replies whose last frame is a ReplyHeader.
  const Expected expected[] = {{7, false, "echo:hello"},
                               {8, true, "boom"},
                               {9, true, "No service registered for topic id " +
                                             std::to_string(orv::dax::util::topicNameHash("/Nobody"))},
                               {10, false, "echo:later"},
                               {11, false, "echo:a"},
                               {12, false, "echo:b"}};
  std::map<uint32_t, std::vector<std::string>> byId;
  // Six replies for seven requests, because the heartbeat gets none.
  for (size_t n = 0; n < 6; ++n) {
    const auto frames = client.reply(n);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(orv::dax::util::getFrame0Version(frames[0]), ZpbDax::ZPB_VERSION);
    zrr::ZpbHeader header;
    ASSERT_TRUE(header.ParseFromString(frames[1]));
    byId[header.sample_sequence_number()] = frames;
  }
  for (const auto& e : expected) {
    ASSERT_EQ(byId.count(e.id), 1u) << e.id;
    const auto& frames = byId[e.id];
    // An error reply keeps the topic of its request, so id 9 carries "/Nobody".
    EXPECT_EQ(orv::dax::util::getFrame0TopicId(frames[0]),
              orv::dax::util::topicNameHash(e.id == 9 ? "/Nobody" : "/Echo"));
    if (e.bare) {
      zrr::ReplyHeader reply;
      ASSERT_TRUE(reply.ParseFromString(frames[2]));
      EXPECT_EQ(reply.code(), zrr::UNHANDLED_EXCEPTION);
      EXPECT_EQ(reply.message(), e.text);
    } else {
      EXPECT_EQ(frames[2], e.text);
    }
  }
  // true only the first time; the service is gone after that.
  EXPECT_TRUE(server->unregisterService("/Echo"));
  EXPECT_FALSE(server->unregisterService("/Echo"));
}

// The trace context and a reply's text are bytes to us: a peer's non-UTF-8 ones are carried
// as they are, and protobuf has nothing to say about them (in any build type).
TEST(ZpbRequestReply, AnyBytesInTraceContextsAndReplyTextsPassWithoutProtobufLogging) {
  const std::string notUtf8 = "00-\xc3\x28-\xff\xfe";
  // Collects protobuf's log lines, so the final check can require that none were written.
  zpbtest::ProtobufLogCapture log;
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  auto server = dax->getServer(serviceUri(port));
  std::shared_ptr<orv::dax::rr::ZpbRrEntity> echo = std::make_shared<EchoService>(server.get());
  server->registerService("/Echo", echo);
  RawClient client(dax, serviceUri(port));
  client.send("/Echo", {"traced"}, true, 1, notUtf8);
  // The exception text carries the same bytes, so the error reply's message must keep them
  // unchanged.
  client.send("/Echo", {"throw:" + notUtf8}, true, 2);
  std::map<uint32_t, std::string> byId;
  for (size_t n = 0; n < 2; ++n) {
    const auto frames = client.reply(n);
    ASSERT_EQ(frames.size(), 3u);
    zrr::ZpbHeader header;
    ASSERT_TRUE(header.ParseFromString(frames[1]));
    byId[header.sample_sequence_number()] = frames[2];
  }
  EXPECT_EQ(byId[1], "echo:traced");
  zrr::ReplyHeader reply;
  ASSERT_TRUE(reply.ParseFromString(byId[2]));
  EXPECT_EQ(reply.code(), zrr::UNHANDLED_EXCEPTION);
  EXPECT_EQ(reply.message(), notUtf8);
  zrr::ZpbHeader header;
  // The same bytes must also survive a plain protobuf round trip of the header.
  header.set_trace_context(notUtf8);
  zrr::ZpbHeader parsed;
  ASSERT_TRUE(parsed.ParseFromString(header.SerializeAsString()));
  EXPECT_EQ(parsed.trace_context(), notUtf8);
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST(ZpbRequestReply, HeartbeatRequestsArePeriodic) {
  // A 50ms interval, so three HEARTBEAT_REQUEST events fit easily into the default 5s wait.
  auto dax = std::make_shared<ZpbDax>(ZpbDax::Properties{{"zpb.heartbeatIntervalMs", "50"}});
  // No server listens on this port; the heartbeat requests are expected anyway.
  RawClient client(dax, serviceUri(freePort()));
  EXPECT_TRUE(client.handler->waitFor([&] { return client.handler->count(orv::dax::HEARTBEAT_REQUEST) >= 3; }));
}

TEST(ZpbRequestReply, ConnectionEventsFollowARealPeer) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  RawClient client(dax, serviceUri(port));
  // The client is registered before any server exists, and CONNECTED comes once the child binds.
  auto server = std::make_unique<Child>(std::vector<std::string>{"serve", serviceUri(port).string(), "/Echo"});
  ASSERT_TRUE(client.handler->waitForEvent(orv::dax::CONNECTED, 10000ms));
  client.send("/Echo", {"over processes"});
  EXPECT_EQ(client.reply(0).at(2), "echo:over processes");
  server->kill();
  ASSERT_TRUE(client.handler->waitForEvent(orv::dax::DISCONNECTED, 10000ms));
  // A new server on the same address: the client reconnects by itself.
  server = std::make_unique<Child>(std::vector<std::string>{"serve", serviceUri(port).string(), "/Echo"});
  ASSERT_TRUE(client.handler->waitFor([&] { return client.handler->count(orv::dax::CONNECTED) >= 2; }, 10000ms));
}

TEST(ZpbRequestReply, BadServerUrisAndBusyAddresses) {
  auto dax = std::make_shared<ZpbDax>();
  // A pub/sub scheme and a URI with no port are both refused.
  EXPECT_THROW(dax->getServer(Uri("zpb.ps://127.0.0.1:5/x")), orv::dax::DaxException);
  EXPECT_THROW(dax->getServer(Uri("zpb.rr://127.0.0.1/x")), orv::dax::DaxException);
  const int port = freePort();
  auto server = dax->getServer(serviceUri(port));
  auto other = std::make_shared<ZpbDax>();
  try {
    other->getServer(serviceUri(port));
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    // A second back-end binding the same address fails, and the message starts with the address.
    EXPECT_EQ(std::string(e.what()).rfind("ZpbServer cannot bind tcp://127.0.0.1:" + std::to_string(port), 0), 0u);
  }
}

}  // namespace

namespace {

TEST(ZpbRequestReply, ServicesRegisteredThroughThePlugInExport) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  auto server = dax->createServer(serviceUri(port), {});
  // An empty RrEntity: requests are answered by the adapter that the export registers, not by this
  // object.
  struct Impl : orv::dax::rr::RrEntity {};
  // "fakesvc" and "fakesvc_Echo" select the export
  // generated_zpb_Server_registerService_fakesvc_Echo, as the error below shows for a missing
  // name.
  server->registerService("/Echo", std::make_shared<Impl>(), "fakesvc", "fakesvc_Echo");
  try {
    server->registerService("/Other", std::make_shared<Impl>(), "fakesvc", "fakesvc_Missing");
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Symbol generated_zpb_Server_registerService_fakesvc_Missing not found in ", 0), 0u);
  }
  RawClient client(dax, serviceUri(port));
  client.send("/Echo", {"via plug-in"});
  EXPECT_EQ(client.reply(0).at(2), "echo:via plug-in");
}

}  // namespace

namespace {

// While a thread waits on the link it reads the replies itself and the poller leaves the
// socket alone; once it ends, the poller takes the socket back at once for replies nobody
// waits for, however far off its next heartbeat.
TEST(ZpbRequestReply, AWaitingThreadReadsItsReplyAndThePollerTakesTheSocketBack) {
  const int port = freePort();
  // A ten-minute heartbeat, so no read by the poller below can come from a heartbeat wake-up.
  auto dax = std::make_shared<ZpbDax>(ZpbDax::Properties{{"zpb.heartbeatIntervalMs", "600000"}});
  auto server = dax->getServer(serviceUri(port));
  std::shared_ptr<orv::dax::rr::ZpbRrEntity> echo = std::make_shared<EchoService>(server.get());
  server->registerService("/Echo", echo);
  auto client = std::make_shared<LinkClient>(dax);
  client->start(client, serviceUri(port));
  // Any registration makes the poller build its poll set again: with a waiter there, without
  // the shared socket.
  auto repoll = [&] { RawClient other(dax, serviceUri(freePort(), "/Repoll")); };

  bool othersAwaited = false;
  // The lambda reads othersAwaited by reference each time it runs; it is false until set below.
  auto waiter = client->link->beginWait([&] { return othersAwaited; });
  ASSERT_TRUE(waiter);
  repoll();
  client->send(1, "mine");
  std::vector<std::string> reply;
  bool woken = true;
  // Tries to receive. If nothing is there yet, it waits up to 100ms for the waiter to be woken and
  // tries again. A wait that ends unwoken stops the loop and fails the assert below.
  eventually([&] {
    reply = client->receive();
    if (reply.empty()) woken = waiter->wait(100ms);
    return !reply.empty() || !woken;
  });
  ASSERT_TRUE(woken);
  ASSERT_EQ(reply.size(), 3u);
  EXPECT_EQ(reply[2], "echo:mine");
  // Ending the wait hands the socket back to the poller.
  waiter.reset();
  // A request sent by a thread that does not wait: the poller reads its reply.
  client->send(2, "unattended");
  EXPECT_TRUE(client->repliedByPoller("echo:unattended"));

  // Sent by another thread while a waiter reads nothing, answered meanwhile: when the waiter
  // ends with that reply due, the poller reads it.
  waiter = client->link->beginWait([&] { return othersAwaited; });
  repoll();
  // From here on, the waiter's predicate returns true.
  othersAwaited = true;
  // The request is sent from another thread while this thread's waiter reads nothing.
  std::thread([&] { client->send(3, "left"); }).join();
  // The reply is due when the waiter ends, and the poller must read it at once despite the distant
  // heartbeat.
  waiter.reset();
  EXPECT_TRUE(client->repliedByPoller("echo:left"));
  {
    std::lock_guard<std::mutex> lock(client->mutex);
    // "echo:mine" is not here: the waiting thread read it, not events.
    EXPECT_EQ(client->byPoller, (std::vector<std::string>{"echo:unattended", "echo:left"}));
  }
  // Unregisters with the socket that LinkClient saved at REGISTERED.
  client->stop();
}

}  // namespace
