#include "ClientLink.h"

#include <poll.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace orv {
namespace dax {
namespace zpb {
namespace detail {

namespace {
// What wakes a waiting thread: made on its first wait and kept for its life.
WakeUp& threadWakeUp() {
  thread_local WakeUp wake;
  return wake;
}

// The link the calling thread waits on; a wait begun inside another one stands for it until it ends.
thread_local const ZpbClientLink* t_waitingOn = nullptr;
}  // namespace

class ClientLink::WaiterImpl : public ZpbClientLink::Waiter {
 public:
  WaiterImpl(ClientLink& link, std::function<bool()> othersAwaited)
      : m_link(link), m_wake(threadWakeUp()), m_othersAwaited(std::move(othersAwaited)) {}
  ~WaiterImpl() override {
    if (m_registered) m_link.endWait(*this);
  }

  bool wait(std::chrono::milliseconds timeout) override {
    std::shared_ptr<zmq::socket_t> socket;  // its descriptor stays open while polled
    int socketFd;
    {
      std::lock_guard<std::mutex> lock(m_link.m_mutex);
      if (!m_link.m_socket) return false;
      socket = m_link.m_socket;
      socketFd = m_link.m_fd;
    }
    pollfd fds[2] = {{socketFd, POLLIN, 0}, {m_wake.fd(), POLLIN, 0}};
    const auto ms = std::min<std::chrono::milliseconds::rep>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0),
                                                             2147483647);
    if (::poll(fds, 2, static_cast<int>(ms)) > 0 && (fds[1].revents & POLLIN)) m_wake.reset();
    return true;
  }

  void leaveUnread() override { m_leftUnread = true; }

 private:
  friend class ClientLink;
  ClientLink& m_link;
  WakeUp& m_wake;
  const std::function<bool()> m_othersAwaited;
  bool m_leftUnread = false;
  bool m_registered = false;
  const ZpbClientLink* m_outerWait = nullptr;  // of this thread, when a wait runs inside another
};

ClientLink::ClientLink(std::function<void()> wakePoller) : m_wakePoller(std::move(wakePoller)) {}

bool ClientLink::send(const zmq::const_buffer* frames, std::size_t count) {
  bool sent = false;
  bool wakePoller = false;
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_socket) return false;
    try {
      sent = sendLocked(frames, count);
    } catch (const zmq::error_t&) {
      failure = std::current_exception();
    }
    // A waiting sender reads the socket next, and hands on what others wait for.
    if (!waitingHere()) {
      if (!m_waiters.empty()) {
        if (readableLocked()) wakeWaitersLocked();
      } else {
        // The poller takes the socket back from waiters that left when a reply is due: a
        // request sent after that, while it still looks elsewhere, needs it too.
        wakePoller = !m_pollerWatching || readableLocked();
      }
    }
  }
  if (wakePoller) m_wakePoller();
  if (failure) std::rethrow_exception(failure);
  return sent;
}

bool ClientLink::sendLocked(const zmq::const_buffer* frames, std::size_t count) {
  if (count == 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto flags = i + 1 < count ? zmq::send_flags::sndmore | zmq::send_flags::dontwait : zmq::send_flags::dontwait;
    bool taken = false;
    int failure = 0;
    try {
      taken = sendFrame(*m_socket, frames[i], flags).has_value();
    } catch (const zmq::error_t& e) {
      failure = e.num();
    }
    if (taken) continue;
    // A full queue refuses the first frame and takes none; a message that was begun must
    // be ended, or the next send would be glued to it.
    if (i > 0) {
      try {
        sendFrame(*m_socket, zmq::const_buffer(), zmq::send_flags::dontwait);
      } catch (const zmq::error_t&) {
        // the socket is failing anyway
      }
    }
    if (failure != 0) throw ZpbSendError(failure, i);
    return false;
  }
  return true;
}

zmq::send_result_t ClientLink::sendFrame(zmq::socket_t& socket, const zmq::const_buffer& frame,
                                         zmq::send_flags flags) {
  return socket.send(frame, flags);
}

std::size_t ClientLink::receive(zmq::message_t* frames, std::size_t capacity) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool waiter = waitingHere();
  if (!waiter) {
    m_readsThroughLink = true;
    m_afterReceive = After::None;
  }
  if (!m_socket || capacity == 0) return 0;
  zmq::socket_t& socket = *m_socket;
  if (!socket.recv(frames[0], zmq::recv_flags::dontwait)) return 0;
  std::size_t kept = 1;
  // The frames of a message arrive together: the rest never blocks.
  while (socket.get(zmq::sockopt::rcvmore)) {
    if (kept < capacity) {
      (void)socket.recv(frames[kept++], zmq::recv_flags::dontwait);
    } else {
      zmq::message_t rest;
      (void)socket.recv(rest, zmq::recv_flags::dontwait);
    }
  }
  // Asked under the same hold of the lock: once the reply is handed on, its sender's next
  // request need not wait for the poller to look at the socket again. A waiter reads on
  // until nothing waits instead.
  if (!waiter) m_afterReceive = readableLocked() ? After::More : After::None;
  return kept;
}

bool ClientLink::readableAfterDelivery() {
  std::unique_lock<std::mutex> lock(m_mutex);
  const After after = m_afterReceive;
  m_afterReceive = After::Unknown;
  if (!m_socket || !m_waiters.empty()) return false;  // they read it
  if (after == After::Unknown) return readableLocked();
  return after == After::More;
}

std::unique_ptr<ZpbClientLink::Waiter> ClientLink::beginWait(std::function<bool()> othersAwaited) {
  auto waiter = std::make_unique<WaiterImpl>(*this, std::move(othersAwaited));
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_socket) return nullptr;
  m_waiters.push_back(&waiter->m_wake);
  waiter->m_registered = true;
  waiter->m_outerWait = t_waitingOn;
  t_waitingOn = this;
  return waiter;
}

void ClientLink::endWait(WaiterImpl& waiter) {
  bool wakePoller = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    t_waitingOn = waiter.m_outerWait;
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), &waiter.m_wake));
    if (!m_socket) return;
    if (!m_waiters.empty()) {
      if (waiter.m_leftUnread) wakeWaitersLocked();
    } else {
      // Replies that no thread waits for are due, or some wait unread: the poller takes the
      // socket back now. Else it does on its next round, unhurried: whatever comes meanwhile
      // is awaited by nobody, and the next waiter reads it first.
      wakePoller = waiter.m_leftUnread ||
                   (!m_pollerWatching && waiter.m_othersAwaited && waiter.m_othersAwaited());
    }
  }
  if (wakePoller) m_wakePoller();
}

bool ClientLink::waitingHere() const { return t_waitingOn == this; }

bool ClientLink::hasWaiters() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_waiters.empty();
}

bool ClientLink::pollerWatches(bool& resumed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool watches = m_waiters.empty();
  resumed = watches && !m_pollerWatching;
  m_pollerWatching = watches;
  return watches;
}

void ClientLink::wakeWaiters() {
  std::lock_guard<std::mutex> lock(m_mutex);
  wakeWaitersLocked();
}

void ClientLink::wakeWaitersLocked() {
  const WakeUp* own = waitingHere() ? &threadWakeUp() : nullptr;
  for (WakeUp* wake : m_waiters) {
    if (wake != own) wake->signal();
  }
}

void ClientLink::attach(std::shared_ptr<zmq::socket_t> socket) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_socket = std::move(socket);
  m_fd = m_socket ? static_cast<int>(m_socket->get(zmq::sockopt::fd)) : -1;
}

void ClientLink::detach() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_socket) zmq_socket_monitor(m_socket->handle(), nullptr, 0);
  m_socket.reset();
  m_fd = -1;
  // They find the link detached and wait for their results otherwise.
  for (WakeUp* wake : m_waiters) wake->signal();
}

bool ClientLink::readable() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_socket && readableLocked();
}

bool ClientLink::readableLocked() {
  try {
    return (m_socket->get(zmq::sockopt::events) & ZMQ_POLLIN) != 0;
  } catch (const zmq::error_t&) {
    return false;  // failing socket: the poller hears of it on its next look
  }
}

}  // namespace detail
}  // namespace zpb
}  // namespace dax
}  // namespace orv
