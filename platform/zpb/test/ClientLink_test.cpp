// A client link ends every message it began, whatever frame the socket fails on.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <zmq.hpp>

#include "ClientLink.h"
#include "dax/ZpbDax.h"

namespace {

using orv::dax::ZpbSendError;

// Fails the frame at `failAt` of the next message once.
class FailingLink : public orv::dax::zpb::detail::ClientLink {
 public:
  FailingLink() : ClientLink([] {}) {}
  int failAt = -1;

 protected:
  zmq::send_result_t sendFrame(zmq::socket_t& socket, const zmq::const_buffer& frame, zmq::send_flags flags) override {
    if (m_position++ == failAt) {
      failAt = -1;
      m_position = 0;
      throw zmq::error_t(EINTR);
    }
    if ((flags & zmq::send_flags::sndmore) == zmq::send_flags::none) m_position = 0;
    return ClientLink::sendFrame(socket, frame, flags);
  }

 private:
  int m_position = 0;
};

// The frames of the next message the router gets, without the routing id; empty on time-out.
std::vector<std::string> receive(zmq::socket_t& router) {
  zmq::pollitem_t item{router.handle(), 0, ZMQ_POLLIN, 0};
  if (zmq::poll(&item, 1, std::chrono::milliseconds(5000)) != 1) return {};
  std::vector<std::string> frames;
  zmq::message_t frame;
  do {
    (void)router.recv(frame);
    frames.push_back(frame.to_string());
  } while (frame.more());
  frames.erase(frames.begin());
  return frames;
}

TEST(ClientLink, ASocketFailureNamesItsFrameAndLeavesNoMessageOpen) {
  zmq::context_t context;
  zmq::socket_t router(context, zmq::socket_type::router);
  router.bind("inproc://client-link-test");
  auto dealer = std::make_shared<zmq::socket_t>(context, zmq::socket_type::dealer);
  dealer->connect("inproc://client-link-test");
  FailingLink link;
  link.attach(dealer);
  const zmq::const_buffer message[] = {zmq::str_buffer("f0"), zmq::str_buffer("f1"), zmq::str_buffer("f2")};

  struct Case {
    int failAt;
    std::vector<std::string> broken;  // what arrives of the failed message; empty: nothing
  };
  const Case cases[] = {{0, {}}, {1, {"f0", ""}}, {2, {"f0", "f1", ""}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    link.failAt = c.failAt;
    try {
      link.send(message, 3);
      ADD_FAILURE() << "nothing raised";
    } catch (const ZpbSendError& e) {
      EXPECT_EQ(e.frame(), static_cast<std::size_t>(c.failAt));
      EXPECT_EQ(e.num(), EINTR);
    }
    ASSERT_TRUE(link.send(message, 3));
    if (!c.broken.empty()) {
      EXPECT_EQ(receive(router), c.broken);
    }
    EXPECT_EQ(receive(router), (std::vector<std::string>{"f0", "f1", "f2"}));
  }
  link.detach();
}

}  // namespace
