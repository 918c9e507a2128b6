#include "ClientLink.h"

#include <exception>

namespace orv {
namespace dax {
namespace zpb {
namespace detail {

ClientLink::ClientLink(std::function<void()> wakePoller) : m_wakePoller(std::move(wakePoller)) {}

bool ClientLink::send(const zmq::const_buffer* frames, std::size_t count) {
  bool sent = false;
  bool readable = false;
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_socket) return false;
    try {
      sent = sendLocked(frames, count);
    } catch (const zmq::error_t&) {
      failure = std::current_exception();
    }
    readable = readableLocked();
  }
  if (readable) m_wakePoller();
  if (failure) std::rethrow_exception(failure);
  return sent;
}

bool ClientLink::sendLocked(const zmq::const_buffer* frames, std::size_t count) {
  if (count == 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto flags = i + 1 < count ? zmq::send_flags::sndmore | zmq::send_flags::dontwait : zmq::send_flags::dontwait;
    bool taken = false;
    try {
      taken = m_socket->send(frames[i], flags).has_value();
    } catch (const zmq::error_t&) {
      if (i == 0) throw;
    }
    if (taken) continue;
    // A full queue refuses the first frame and takes none; a message that was begun must
    // be ended, or the next send would be glued to it.
    if (i > 0) {
      try {
        m_socket->send(zmq::message_t(), zmq::send_flags::dontwait);
      } catch (const zmq::error_t&) {
        // the socket is failing anyway
      }
    }
    return false;
  }
  return true;
}

std::size_t ClientLink::receive(zmq::message_t* frames, std::size_t capacity) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_readsThroughLink = true;
  m_afterReceive = After::None;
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
  // request need not wait for the poller to look at the socket again.
  m_afterReceive = readableLocked() ? After::More : After::None;
  return kept;
}

bool ClientLink::readableAfterDelivery() {
  const After after = m_afterReceive;
  m_afterReceive = After::Unknown;
  if (after == After::Unknown) return readable();
  return after == After::More;
}

void ClientLink::attach(std::shared_ptr<zmq::socket_t> socket) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_socket = std::move(socket);
}

void ClientLink::detach() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_socket) zmq_socket_monitor(m_socket->handle(), nullptr, 0);
  m_socket.reset();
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
