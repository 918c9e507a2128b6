// Secure channel with security policy None over one TCP connection: hello, open, renew,
// request/response matching by request id, close.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "channel/Chunks.h"
#include "codec/Decoder.h"
#include "transport/TcpConnection.h"

namespace orv::dax::opcua::channel {

struct Endpoint {
  std::string url;  // opc.tcp://host:port/path
  std::string host;
  std::string port;
};
// "opc.tcp://" host [":" port] [path]; the port is 1 to 65535, 4840 (the protocol's
// well-known port) when absent. Throws std::invalid_argument otherwise.
Endpoint parseEndpoint(const std::string& url);

class SecureChannel : public std::enable_shared_from_this<SecureChannel> {
 public:
  // Good with the decoder after the response type id (already checked); a service fault
  // as its status with the decoder at the fault's response header; any other failure
  // (abort, channel loss, time-out) as a status and a text without a decoder.
  using ResponseHandler = std::function<void(UA_StatusCode, const std::string&, codec::Decoder*)>;
  using StatusHandler = std::function<void(UA_StatusCode, const std::string&)>;

  // `stepTimeout` bounds each step of the opening: TCP connect, hello to acknowledge, open
  // request to response.
  SecureChannel(boost::asio::io_context& io, Endpoint endpoint, Limits own, std::uint32_t requestedLifetimeMs,
                std::chrono::milliseconds stepTimeout);
  ~SecureChannel();

  // Connects, says hello and opens the channel; `done` once, with the cause of a failure.
  // `onLost` is called once if the open channel fails later.
  void open(StatusHandler done, StatusHandler onLost);
  // Sends a complete request body (type id + header + parameters). Throws codec::CodecError
  // when the request exceeds the server's limits. Returns the request id.
  std::uint32_t send(const Bytes& body, std::uint32_t responseTypeId, ResponseHandler handler);
  // Forgets a request: a late response is dropped.
  void forget(std::uint32_t requestId);
  // Sends CloseSecureChannel and closes; pending requests fail with the given cause.
  void close(UA_StatusCode status = UA_STATUSCODE_BADSECURECHANNELCLOSED, const std::string& why = "secure channel closed");
  const Limits& serverLimits() const { return m_server; }
  // Sees every complete response body (used to capture fuzzing seeds); process-wide.
  static void setBodyObserver(std::function<void(const Bytes&)> observer);
  bool isOpen() const { return m_open && !m_closed; }
  // When the server last sent anything (any chunk, of any request).
  std::chrono::steady_clock::time_point lastReceived() const { return m_lastReceived; }

 private:
  void onChunk(const ChunkHeader& header, Bytes& chunk);
  void onOpenResponse(const Bytes& body);
  void dispatch(std::uint32_t requestId, Bytes& body);
  void sendOpen(bool renew);
  void scheduleRenew(std::uint32_t lifetimeMs);
  void fail(UA_StatusCode status, const std::string& why);
  // Bounds the next opening step; `step` names what did not come in time.
  void armStep(const std::string& step);
  void failPending(UA_StatusCode status, const std::string& why);

  struct Pending {
    std::uint32_t responseTypeId;
    ResponseHandler handler;
  };

  boost::asio::io_context& m_io;
  Endpoint m_endpoint;
  Limits m_own;
  Limits m_server;
  std::uint32_t m_requestedLifetime;
  std::shared_ptr<transport::TcpConnection> m_connection;
  boost::asio::steady_timer m_renewTimer;
  std::chrono::milliseconds m_stepTimeout;
  boost::asio::steady_timer m_stepTimer;
  Reassembler m_reassembler;
  StatusHandler m_openDone;
  StatusHandler m_onLost;
  std::map<std::uint32_t, Pending> m_pending;
  std::uint32_t m_channelId = 0;
  std::uint32_t m_tokenId = 0;
  std::uint32_t m_sequence = 1;
  std::uint32_t m_nextRequestId = 1;
  std::uint32_t m_openRequestId = 0;
  bool m_helloDone = false;
  bool m_open = false;
  bool m_closed = false;
  std::chrono::steady_clock::time_point m_lastReceived;
};

}  // namespace orv::dax::opcua::channel
