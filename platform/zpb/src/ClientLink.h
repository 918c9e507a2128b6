// A client's DEALER to its server, shared by the poller thread and the threads that send
// requests on it. ZeroMQ sockets are not thread-safe: every use goes through one mutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <zmq.hpp>

#include "WakeUp.h"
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
  std::unique_ptr<Waiter> beginWait(std::function<bool()> othersAwaited) override;
  void wakeWaiters() override;

  // Poller thread only.
  void attach(std::shared_ptr<zmq::socket_t> socket);
  void detach();  // stops the socket's monitor too
  bool readable();
  // Whether the poller watches the socket in the poll it is about to make: not while
  // threads wait on it. `resumed` is set when it takes the socket back from them.
  bool pollerWatches(bool& resumed);
  // Whether threads wait on the socket: the poller leaves it to them then.
  bool hasWaiters();
  // After a POLLER_READABLE was handled: whether a message still waits, as the handler's
  // receive found it, or asked anew when the handler did not receive through the link.
  // False once threads wait on the socket.
  bool readableAfterDelivery();
  // Whether the handler has been reading through receive, which finds out by itself that
  // nothing waits: then no look is needed before handing it an event.
  bool readsThroughLink() const { return m_readsThroughLink; }

 protected:
  // One frame onto the socket; empty when the socket would block.
  virtual zmq::send_result_t sendFrame(zmq::socket_t& socket, const zmq::const_buffer& frame, zmq::send_flags flags);

 private:
  class WaiterImpl;

  bool sendLocked(const zmq::const_buffer* frames, std::size_t count);
  bool readableLocked();
  bool waitingHere() const;  // whether the calling thread waits on this link
  void wakeWaitersLocked();
  void endWait(WaiterImpl& waiter);

  enum class After { Unknown, More, None };

  std::mutex m_mutex;
  std::shared_ptr<zmq::socket_t> m_socket;
  int m_fd = -1;                           // ZMQ_FD of m_socket
  std::vector<WakeUp*> m_waiters;          // of the waiting threads
  bool m_pollerWatching = true;            // the poller's current poll includes the socket
  After m_afterReceive = After::Unknown;   // of the poller thread's last receive
  std::atomic<bool> m_readsThroughLink{false};
  const std::function<void()> m_wakePoller;
};

}  // namespace detail
}  // namespace zpb
}  // namespace dax
}  // namespace orv
