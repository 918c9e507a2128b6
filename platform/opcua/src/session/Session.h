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

// Why a request failed whose response did not come within its time-out.
constexpr const char* kNoResponseInTime = "no response before the request timed out";

struct KeepAliveTiming {
  std::chrono::milliseconds interval{5000};  // longest pause before a keep-alive Read
  std::chrono::milliseconds timeout{5000};   // how long it waits for its answer
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  using Handler = channel::SecureChannel::ResponseHandler;
  using StatusHandler = channel::SecureChannel::StatusHandler;

  // `requestTimeout` bounds CreateSession, ActivateSession and the CloseSession of a
  // session that could not be activated; `timing` paces the keep-alive.
  Session(boost::asio::io_context& io, std::shared_ptr<channel::SecureChannel> channel, std::string endpointUrl,
          double requestedTimeoutMs, std::chrono::milliseconds requestTimeout,
          KeepAliveTiming keepAlive = {});

  // CreateSession then ActivateSession; `done` once, with the cause of a failure (a session
  // created but not activated is closed first, so none is left on the server); `onLost`
  // later when a keep-alive fails.
  void activate(StatusHandler done, StatusHandler onLost);
  // Sends one service request; the handler runs exactly once: with the response, a
  // failure, or BadTimeout when no response came within `timeout` (zero: no limit).
  void request(std::uint32_t typeId, const Bytes& params, std::chrono::milliseconds timeout, Handler handler);
  // CloseSession (bounded wait), then `done`.
  void close(std::function<void()> done);
  bool active() const { return m_active && m_channel->isOpen(); }

 private:
  void scheduleKeepAlive();
  void onCreated(codec::Decoder& d, StatusHandler done);
  // Closes the created session, then reports the failure.
  void abandon(UA_StatusCode status, const std::string& why, StatusHandler done);

  boost::asio::io_context& m_io;
  std::shared_ptr<channel::SecureChannel> m_channel;
  std::string m_endpointUrl;
  double m_requestedTimeoutMs;
  std::chrono::milliseconds m_requestTimeout;
  KeepAliveTiming m_timing;
  double m_timeoutMs = 0;
  UaPtr<UA_NodeId> m_token;
  std::uint32_t m_nextHandle = 1;
  boost::asio::steady_timer m_keepAlive;
  std::chrono::steady_clock::time_point m_lastRequest;
  StatusHandler m_onLost;
  bool m_active = false;
};

}  // namespace orv::dax::opcua::session
