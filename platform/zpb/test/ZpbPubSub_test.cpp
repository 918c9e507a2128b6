/*
 * Publish/subscribe tests of the ZPB back-end. Subscribers are Recorders registered through
 * subscribe(), and messages come from a RawPublisher or a child peer process. A subscriber's link
 * forms asynchronously, so tests publish probes until a first message arrives before they check
 * anything exact. The onEvent hooks run on the poller thread and call back into the back-end from
 * there: unregistering, registering, and releasing the back-end's last reference.
 * registrationCount shows which registrations the back-end still holds.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"

namespace {

using namespace zpbtest;
using orv::dax::Uri;
using orv::dax::ZpbDax;

Uri topicUri(int port, const std::string& topic = "/topic") {
  return Uri("zpb.ps://127.0.0.1:" + std::to_string(port) + topic);
}

// `recorder` is set up (onEvent, read) before it is registered: the poller reads it from then on.
std::shared_ptr<Recorder> subscribe(ZpbDax& dax, const Uri& uri,
                                    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>()) {
  // frame0 built from the hash of the URI path is the topic this subscriber is matched on.
  dax.registerSubscriber(uri, orv::dax::util::createFrame0(orv::dax::util::topicNameHash(uri.path())), recorder);
  // Waits for both REGISTERED and the stored socket, because later unregister calls pass that
  // socket.
  EXPECT_TRUE(recorder->waitFor([&] { return recorder->count(orv::dax::REGISTERED) > 0 && recorder->socket; }));
  return recorder;
}

// Publishes until the subscriber has a message (the link takes a moment to form).
void publishUntilReceived(RawPublisher& publisher, Recorder& subscriber) {
  // Each try publishes one probe and waits 25ms for it. Probes sent before the link forms may not
  // arrive, so a single publish is not enough.
  eventually([&] {
    publisher.publish("probe");
    return subscriber.waitFor([&] { return !subscriber.messages.empty(); }, 25ms);
  });
  ASSERT_GT(subscriber.messageCount(), 0u);
}

TEST(ZpbPubSub, TwoProcessesExchangeOverTcp) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  auto subscriber = subscribe(*dax, topicUri(port));
  Child publisher({"publish", topicUri(port).string(), "400", "10"});
  ASSERT_TRUE(subscriber->waitFor([&] { return subscriber->messages.size() >= 3; }, 10000ms));
  std::lock_guard<std::mutex> lock(subscriber->mutex);
  const auto& message = subscriber->messages.front();
  ASSERT_EQ(message.size(), 3u);
  // Frame 0 carries the topic's hash and frame 1 the header. The payload "msg-N" must match the
  // header's sequence number N.
  EXPECT_EQ(message[0], orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/topic")));
  orv::dax::zpb::rr::ZpbHeader header;
  ASSERT_TRUE(header.ParseFromString(message[1]));
  EXPECT_EQ(message[2], "msg-" + std::to_string(header.sample_sequence_number()));
}

TEST(ZpbPubSub, EverySubscriberOfATopicReceivesAndOtherTopicsDoNot) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  RawPublisher publisher(dax, topicUri(port));
  auto first = subscribe(*dax, topicUri(port));
  auto second = subscribe(*dax, topicUri(port));
  // Same port but another topic: frame0 differs, so "/other" must receive nothing.
  auto other = subscribe(*dax, topicUri(port, "/other"));
  publishUntilReceived(publisher, *first);
  // Each subscriber is probed separately, because each link forms on its own.
  publishUntilReceived(publisher, *second);
  // "last" is sent after both links are up, so both subscribers must end with it.
  publisher.publish("last");
  for (auto* s : {first.get(), second.get()}) {
    EXPECT_TRUE(s->waitFor([&] { return !s->messages.empty() && s->messages.back()[2] == "last"; }));
  }
  EXPECT_EQ(other->messageCount(), 0u);
}

TEST(ZpbPubSub, LateJoinerGetsEverythingPublishedAfterItIsConnected) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  RawPublisher publisher(dax, topicUri(port));
  auto early = subscribe(*dax, topicUri(port));
  publishUntilReceived(publisher, *early);
  auto late = subscribe(*dax, topicUri(port));
  publishUntilReceived(publisher, *late);
  // Messages counted so far are probes; the next 100 must follow them in order.
  const size_t before = late->messageCount();
  for (uint32_t i = 1; i <= 100; ++i) publisher.publish("n" + std::to_string(i), i);
  ASSERT_TRUE(late->waitFor([&] { return late->messages.size() == before + 100; }));
  std::lock_guard<std::mutex> lock(late->mutex);
  // i=1 sits at index `before`, and i=100 at before+99.
  for (uint32_t i = 1; i <= 100; ++i) EXPECT_EQ(late->messages[before + i - 1][2], "n" + std::to_string(i));
}

TEST(ZpbPubSub, UnregisterFromInsideEventsReturnsAndStopsDelivery) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  RawPublisher publisher(dax, topicUri(port));
  auto recorder = std::make_shared<Recorder>();
  std::weak_ptr<Recorder> weak = recorder;
  recorder->onEvent = [&dax, weak](std::shared_ptr<zmq::socket_t>& socket, ZpbDaxEvent event) {
    // Unregisters its own subscription from inside its callback, on the poller thread.
    if (event == orv::dax::POLLER_READABLE) dax->unregisterSubscriber(socket, weak.lock());
  };
  auto subscriber = subscribe(*dax, topicUri(port), recorder);
  publishUntilReceived(publisher, *subscriber);
  // UNREGISTERED came on the poller thread inside the call, before it returned.
  EXPECT_TRUE(subscriber->waitForEvent(orv::dax::UNREGISTERED, 1000ms));
  const size_t received = subscriber->messageCount();
  publisher.publish("after");
  // Gives a stray delivery time to show up before the count is compared.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(subscriber->messageCount(), received);
  EXPECT_EQ(dax->registrationCount(), 1);  // the publisher only
}

TEST(ZpbPubSub, RegisterFromInsideEventsDeliversRegisteredAtOnce) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  RawPublisher publisher(dax, topicUri(port));
  auto second = std::make_shared<Recorder>();
  std::atomic<bool> registeredInside{false};
  auto recorder = std::make_shared<Recorder>();
  recorder->onEvent = [&](std::shared_ptr<zmq::socket_t>&, ZpbDaxEvent event) {
    if (event != orv::dax::POLLER_READABLE || registeredInside) return;
    // Registers a second subscriber while the poller is inside events. The flag is set only if
    // REGISTERED reached `second` before registerSubscriber returned.
    dax->registerSubscriber(topicUri(port), publisher.frame0(), second);
    registeredInside = second->countLocked(orv::dax::REGISTERED) == 1;
  };
  auto first = subscribe(*dax, topicUri(port), recorder);
  publishUntilReceived(publisher, *first);
  ASSERT_TRUE(first->waitFor([&] { return registeredInside.load(); }));
}

TEST(ZpbPubSub, ExpiredHandlersAreDropped) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  RawPublisher publisher(dax, topicUri(port));
  auto keep = subscribe(*dax, topicUri(port));
  auto quiet = std::make_shared<Recorder>();
  quiet->read = false;  // leaves its messages waiting: a level-triggered socket stays readable
  auto gone = subscribe(*dax, topicUri(port), quiet);
  // Drops the test's own reference; `gone` still holds the same recorder until it is reset below.
  quiet.reset();
  publishUntilReceived(publisher, *keep);
  eventually([&] {
    publisher.publish("probe");
    return gone->waitForEvent(orv::dax::POLLER_READABLE, 25ms);
  });
  ASSERT_GT(gone->countLocked(orv::dax::POLLER_READABLE), 0u);
  // The publisher and the two subscribers.
  EXPECT_EQ(dax->registrationCount(), 3);
  {
    std::lock_guard<std::mutex> lock(gone->mutex);
    // The recorder kept the socket from REGISTERED. Clearing it first means that, once `gone` is
    // reset, the test holds neither the handler nor its socket.
    gone->socket.reset();
  }
  gone.reset();
  publisher.publish("more");
  // Publishing "more" makes the subscription readable again, and the expired handler's
  // registration must then be dropped, leaving the publisher and `keep`.
  eventually([&] { return dax->registrationCount() == 2; });
  EXPECT_EQ(dax->registrationCount(), 2);
  // An unregister after the drop is tolerated, with or without a handler.
  dax->unregisterSubscriber(nullptr, {});
}

TEST(ZpbPubSub, UnregisteredGoesOnlyToALiveHandler) {
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>();
  auto subscriber = subscribe(*dax, topicUri(port));
  // The first unregister passes no handler; the repeated one passes it. Exactly one UNREGISTERED
  // must arrive, and no registration is left.
  dax->unregisterSubscriber(subscriber->socket, {});
  dax->unregisterSubscriber(subscriber->socket, subscriber);  // repeated: still answered
  ASSERT_TRUE(subscriber->waitForEvent(orv::dax::UNREGISTERED));
  EXPECT_EQ(subscriber->countLocked(orv::dax::UNREGISTERED), 1u);
  EXPECT_EQ(dax->registrationCount(), 0);
}

TEST(ZpbPubSub, BusyEndpointIsReported) {
  const int port = freePort();
  auto first = std::make_shared<ZpbDax>();
  auto second = std::make_shared<ZpbDax>();
  RawPublisher publisher(first, topicUri(port));
  auto dealer = second->createDealer();
  auto handler = std::make_shared<Recorder>();
  // The same address that the first back-end's publisher has already bound.
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(port);
  try {
    second->registerPublisher(endpoint, orv::dax::util::getSocketIdentity(*dealer), handler, {});
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    // Only the message prefix is fixed; the system's reason follows the colon.
    EXPECT_EQ(std::string(e.what()).rfind("ZpbDax cannot bind publisher endpoint " + endpoint + ": ", 0), 0u);
  }
  EXPECT_EQ(handler->countLocked(orv::dax::REGISTERED), 0u);
}

TEST(ZpbPubSub, LastReferenceDroppedOnThePollerThread) {
  const int port = freePort();
  auto publishing = std::make_shared<ZpbDax>();
  RawPublisher publisher(publishing, topicUri(port));
  auto dax = std::make_shared<ZpbDax>();
  // After dax.reset() this is the only reference, so releasing it inside events destroys the
  // back-end on its own poller thread.
  std::shared_ptr<ZpbDax> held = dax;  // the last reference, released inside events
  std::atomic<bool> released{false};
  auto recorder = std::make_shared<Recorder>();
  std::weak_ptr<Recorder> weak = recorder;
  recorder->onEvent = [&held, &released, weak](std::shared_ptr<zmq::socket_t>& socket, ZpbDaxEvent event) {
    if (event != orv::dax::POLLER_READABLE || released) return;
    // Every test-side reference to the socket is cleared before the back-end is released.
    held->unregisterSubscriber(socket, {});
    socket.reset();
    {
      auto self = weak.lock();
      std::lock_guard<std::mutex> lock(self->mutex);
      self->socket.reset();
    }
    held.reset();  // ~ZpbDax on its own poller thread: must not join itself
    released = true;
  };
  auto subscriber = subscribe(*dax, topicUri(port), recorder);
  dax.reset();
  eventually([&] {
    publisher.publish("x");
    std::this_thread::sleep_for(10ms);
    return bool(released);
  });
  ASSERT_TRUE(released);
}

}  // namespace

namespace {

TEST(ZpbPubSub, LoadedThroughTheCoreAndReachableByHostName) {
  // The core finds the back-end by the word "zpb" and must return a ZpbDax.
  auto loaded = orv::dax::loadDax("zpb");
  auto dax = std::dynamic_pointer_cast<ZpbDax>(loaded);
  ASSERT_TRUE(dax);
  EXPECT_EQ(dax->getWord(), "zpb");
  // A host name instead of an address must work for both publisher and subscriber.
  const Uri uri("zpb.ps://localhost:" + std::to_string(freePort()) + "/named");
  RawPublisher publisher(dax, uri);
  auto subscriber = subscribe(*dax, uri);
  publishUntilReceived(publisher, *subscriber);
  try {
    // An unknown type library fails, and the message must name the plug-in file that was looked
    // for.
    dax->createPublisher("nosuchlib", "nosuchlib_T", uri, {}, {});
    ADD_FAILURE();
  } catch (const orv::dax::DaxException& e) {
    EXPECT_NE(std::string(e.what()).find("libdax-zpb-nosuchlib.so.0.2"), std::string::npos) << e.what();
  }
}

}  // namespace
