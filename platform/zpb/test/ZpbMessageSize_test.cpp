// "zpb.maxMessageBytes" on both sides of request/reply, against plain ZeroMQ peers: a raw
// DEALER asks a ZPB server, a raw ROUTER answers a ZPB client.
#include <gtest/gtest.h>

#include <optional>

#include <zmq_addon.hpp>

#include "TestSupport.h"

namespace {

using namespace zpbtest;
using orv::dax::Uri;
using orv::dax::ZpbDax;
namespace zrr = orv::dax::zpb::rr;

Uri serviceUri(int port) { return Uri("zpb.rr://127.0.0.1:" + std::to_string(port) + "/Echo"); }

// With no value the properties are empty, so the back-end falls back to its default. Otherwise
// only this one key is set.
ZpbDax::Properties limitProperties(const std::optional<std::string>& value) {
  if (!value) return {};
  return {{"zpb.maxMessageBytes", *value}};
}

// One table row: the property to set (nullopt leaves it unset), the limit the back-end should
// report, the size of the large frame, and whether that frame should get through.
struct Limit {
  const char* name;
  std::optional<std::string> property;
  int64_t limit;       // what the back-end reports
  std::size_t bytes;   // the request's and the reply's last frame
  bool passes;
};

void PrintTo(const Limit& l, std::ostream* os) { *os << l.name; }

// When unset, the default is reported. "0" and "-5" both report -1. With "1000", a 900-byte frame
// passes and a 2000-byte frame is refused.
const Limit LIMITS[] = {
    {"absent", std::nullopt, ZpbDax::kDefaultMaxMessageBytes, 2000, true},
    {"zero_means_none", std::string("0"), -1, 2000, true},
    {"negative_means_none", std::string("-5"), -1, 2000, true},
    {"within", std::string("1000"), 1000, 900, true},
    {"above", std::string("1000"), 1000, 2000, false},
};

class MessageSize : public ::testing::TestWithParam<Limit> {
 protected:
  // Long enough for a refused frame to show it was not merely slow.
  static constexpr auto kRefusedWait = 500ms;
  // How long to wait for a reply that should come; only a failing test waits this long.
  static constexpr auto kAnsweredWait = 5000ms;
};

TEST_P(MessageSize, ServerTakesRequestsUpToTheLimit) {
  const Limit& l = GetParam();
  const int port = freePort();
  auto dax = std::make_shared<ZpbDax>(limitProperties(l.property));
  EXPECT_EQ(dax->maxMessageBytes(), l.limit);
  auto server = dax->getServer(serviceUri(port));
  std::shared_ptr<orv::dax::rr::ZpbRrEntity> echo = std::make_shared<EchoService>(server.get());
  server->registerService("/Echo", echo);

  zmq::context_t context;
  zmq::socket_t peer(context, zmq::socket_type::dealer);
  peer.set(zmq::sockopt::linger, 0);
  peer.connect("tcp://127.0.0.1:" + std::to_string(port));
  zrr::ZpbHeader header;
  header.set_sample_sequence_number(5);
  // A request in ZPB form: frame0 with the hash of "/Echo", a header with sequence 5, then a body
  // of the row's size.
  peer.send(zmq::buffer(orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/Echo"))), zmq::send_flags::sndmore);
  peer.send(zmq::buffer(header.SerializeAsString()), zmq::send_flags::sndmore);
  peer.send(zmq::buffer(std::string(l.bytes, 'r')), zmq::send_flags::none);

  zmq::pollitem_t item{peer.handle(), 0, ZMQ_POLLIN, 0};
  // A refused request gets no reply at all, so the poll result alone tells a pass from a refusal.
  const int ready = zmq::poll(&item, 1, l.passes ? kAnsweredWait : kRefusedWait);
  ASSERT_EQ(ready > 0, l.passes);
  if (!l.passes) return;
  std::vector<zmq::message_t> frames;
  ASSERT_TRUE(zmq::recv_multipart(peer, std::back_inserter(frames)));
  ASSERT_EQ(frames.size(), 3u);
  // For the "within" row, a 900-byte body comes back as 905 bytes.
  EXPECT_EQ(frames[2].size(), l.bytes + 5);  // "echo:" and the body
}

TEST_P(MessageSize, ClientTakesRepliesUpToTheLimit) {
  const Limit& l = GetParam();
  const int port = freePort();
  zmq::context_t context;
  // The plain ROUTER plays the server and binds before the back-end's client connects to it.
  zmq::socket_t peer(context, zmq::socket_type::router);
  peer.set(zmq::sockopt::linger, 0);
  peer.bind("tcp://127.0.0.1:" + std::to_string(port));
  auto dax = std::make_shared<ZpbDax>(limitProperties(l.property));
  EXPECT_EQ(dax->maxMessageBytes(), l.limit);

  // A small request, and a reply of the row's size.
  auto dealer = dax->createDealer();
  auto handler = std::make_shared<Recorder>();
  const std::string identity = orv::dax::util::getSocketIdentity(*dealer);
  dax->registerClient(identity, serviceUri(port), handler, {});
  ASSERT_TRUE(handler->waitForEvent(orv::dax::REGISTERED));
  zrr::ZpbHeader header;
  header.set_sample_sequence_number(6);
  dealer->send(zmq::buffer(orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/Echo"))), zmq::send_flags::sndmore);
  dealer->send(zmq::buffer(header.SerializeAsString()), zmq::send_flags::sndmore);
  dealer->send(zmq::buffer(std::string("ask")), zmq::send_flags::none);

  std::vector<zmq::message_t> request;
  zmq::pollitem_t item{peer.handle(), 0, ZMQ_POLLIN, 0};
  ASSERT_GT(zmq::poll(&item, 1, kAnsweredWait), 0);
  ASSERT_TRUE(zmq::recv_multipart(peer, std::back_inserter(request)));
  ASSERT_EQ(request.size(), 4u);  // routing identity and the three frames
  // Sends the routing identity, frame0 and header back unchanged, so the reply reaches the dealer
  // and matches its request; only the body is replaced.
  peer.send(request[0], zmq::send_flags::sndmore);
  peer.send(request[1], zmq::send_flags::sndmore);
  peer.send(request[2], zmq::send_flags::sndmore);
  // The reply's last frame is l.bytes long, for example 2000 'a's in the "above" row.
  peer.send(zmq::buffer(std::string(l.bytes, 'a')), zmq::send_flags::none);

  // The recorder reads replies on the poller thread. If nothing arrives within kRefusedWait, the
  // reply counts as refused.
  const bool answered =
      handler->waitFor([&] { return !handler->messages.empty(); }, l.passes ? kAnsweredWait : kRefusedWait);
  EXPECT_EQ(answered, l.passes);
  if (answered) {
    std::lock_guard<std::mutex> lock(handler->mutex);
    EXPECT_EQ(handler->messages[0].at(2).size(), l.bytes);
  }
  // Unregisters with the socket that REGISTERED handed over.
  dax->unregisterClient(identity, {}, handler->socket);
}

// Each instance is named after its row's `name`, for example ".../within".
INSTANTIATE_TEST_SUITE_P(Table, MessageSize, ::testing::ValuesIn(LIMITS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
