// A client's DEALER to its server, shared by the poller thread and the threads that send
// requests on it. ZeroMQ sockets are not thread-safe: every use goes through one mutex.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include <zmq.hpp>

#include "dax/ZpbDax.h"

namespace orv {
namespace dax {
namespace zpb {
namespace detail {

class ClientLink : public ZpbClientLink {
 public:
  // wakePoller makes the poller look at the socket again: a send may consume the
  // edge-triggered signal of a reply that arrived meanwhile.
  explicit ClientLink(std::function<void()> wakePoller);

  bool send(const zmq::const_buffer* frames, std::size_t count) override;
  std::size_t receive(zmq::message_t* frames, std::size_t capacity) override;

  // Poller thread only.
  void attach(std::shared_ptr<zmq::socket_t> socket);
  void detach();  // stops the socket's monitor too
  bool readable();
  // After a POLLER_READABLE was handled: whether a message still waits, as the handler's
  // receive found it, or asked anew when the handler did not receive through the link.
  bool readableAfterDelivery();
  // Whether the handler has been reading through receive, which finds out by itself that
  // nothing waits: then no look is needed before handing it an event.
  bool readsThroughLink() const { return m_readsThroughLink; }

 private:
  bool sendLocked(const zmq::const_buffer* frames, std::size_t count);
  bool readableLocked();

  enum class After { Unknown, More, None };

  std::mutex m_mutex;
  std::shared_ptr<zmq::socket_t> m_socket;
  After m_afterReceive = After::Unknown;  // poller thread only
  bool m_readsThroughLink = false;         // poller thread only
  const std::function<void()> m_wakePoller;
};

}  // namespace detail
}  // namespace zpb
}  // namespace dax
}  // namespace orv
