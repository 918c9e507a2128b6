// Session on a secure channel: create, activate (anonymous), requests with time-outs,
// keep-alive while idle, close.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "channel/SecureChannel.h"
#include "util/UaPtr.h"

namespace orv::dax::opcua::session {

using channel::Bytes;

class Session : public std::enable_shared_from_this<Session> {
 public:
  using Handler = channel::SecureChannel::ResponseHandler;
  using StatusHandler = channel::SecureChannel::StatusHandler;

  Session(boost::asio::io_context& io, std::shared_ptr<channel::SecureChannel> channel, std::string endpointUrl,
          double requestedTimeoutMs);

  // CreateSession then ActivateSession; `onLost` later when a keep-alive fails.
  void activate(StatusHandler done, StatusHandler onLost);
  // Sends one service request; the handler runs exactly once: with the response, a
  // failure, or BadTimeout when no response came within `timeout` (zero: no limit).
  void request(std::uint32_t typeId, const Bytes& params, std::chrono::milliseconds timeout, Handler handler);
  // CloseSession (bounded wait), then `done`.
  void close(std::function<void()> done);
  bool active() const { return m_active && m_channel->isOpen(); }

 private:
  void scheduleKeepAlive();

  boost::asio::io_context& m_io;
  std::shared_ptr<channel::SecureChannel> m_channel;
  std::string m_endpointUrl;
  double m_requestedTimeoutMs;
  double m_timeoutMs = 0;
  UaPtr<UA_NodeId> m_token;
  std::uint32_t m_nextHandle = 1;
  boost::asio::steady_timer m_keepAlive;
  std::chrono::steady_clock::time_point m_lastRequest;
  StatusHandler m_onLost;
  bool m_active = false;
};

}  // namespace orv::dax::opcua::session
