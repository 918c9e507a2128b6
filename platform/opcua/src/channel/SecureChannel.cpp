/*
 * Runs one secure channel over one TCP connection. The connection opens, a hello is sent, the
 * acknowledge sets the server's limits, and an open request makes the channel usable; after that
 * it renews itself at three quarters of each granted lifetime. Each request is registered by its
 * id before its chunks go out. Each complete response is decoded just far enough to choose that
 * request's handler and call it. Asynchronous callbacks hold only weak pointers, and m_closed
 * makes close and fail run once; either one fails every pending request.
 */
#include "channel/SecureChannel.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "services/Messages.h"

namespace orv::dax::opcua::channel {

namespace svc = services;

namespace {
// One observer serves all channels in the process. It sees each complete MSG response body of a
// pending request before decoding, with this mutex held.
std::mutex g_observerMutex;
std::function<void(const Bytes&)> g_observer;
}  // namespace

void SecureChannel::setBodyObserver(std::function<void(const Bytes&)> observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_observer = std::move(observer);
}

Endpoint parseEndpoint(const std::string& url) {
  const std::string scheme = "opc.tcp://";
  if (url.compare(0, scheme.size(), scheme) != 0) throw std::invalid_argument("not an opc.tcp endpoint: " + url);
  std::string rest = url.substr(scheme.size());
  const std::string authority = rest.substr(0, rest.find('/'));
  Endpoint e;
  e.url = url;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {  // IPv6 literal
    const auto close = authority.find(']');
    if (close == std::string::npos) throw std::invalid_argument("bad endpoint host: " + url);
    e.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') throw std::invalid_argument("bad endpoint host: " + url);
      hasPort = true;
      e.port = authority.substr(close + 2);
    }
  } else {
    const auto colon = authority.rfind(':');
    e.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      hasPort = true;
      e.port = authority.substr(colon + 1);
    }
  }
  if (e.host.empty()) throw std::invalid_argument("endpoint without host: " + url);
  if (!hasPort) {
    e.port = "4840";
    return e;
  }
  unsigned long port = 0;
  for (char c : e.port) {
    if (c < '0' || c > '9') throw std::invalid_argument("bad endpoint port: " + url);
    // The cap at 65536 stops a long digit string from overflowing, so it still fails the range
    // check below. An empty port ("host:") fails there too.
    port = std::min(port * 10 + static_cast<unsigned long>(c - '0'), 65536ul);
  }
  if (e.port.empty() || port < 1 || port > 65535) {
    throw std::invalid_argument("endpoint port outside 1 to 65535: " + url);
  }
  e.port = std::to_string(port);  // leading zeros go
  return e;
}

SecureChannel::SecureChannel(boost::asio::io_context& io, Endpoint endpoint, Limits own, std::uint32_t requestedLifetimeMs,
                             std::chrono::milliseconds stepTimeout)
    : m_io(io),
      m_endpoint(std::move(endpoint)),
      m_own(own),
      m_requestedLifetime(requestedLifetimeMs),
      m_renewTimer(io),
      m_stepTimeout(stepTimeout),
      m_stepTimer(io),
      m_reassembler(own) {}

// A single timer guards whichever handshake step is current. expires_after cancels the earlier
// wait, whose handler then sees an error code and returns. The timer fails the channel with
// BadTimeout only while the channel is not yet open.
void SecureChannel::armStep(const std::string& step) {
  m_stepTimer.expires_after(m_stepTimeout);
  std::weak_ptr<SecureChannel> weak = shared_from_this();
  const std::string why = "no " + step + " within " + std::to_string(m_stepTimeout.count()) + " ms";
  m_stepTimer.async_wait([weak, why](const boost::system::error_code& ec) {
    auto self = weak.lock();
    if (ec || !self || self->m_open) return;
    self->fail(UA_STATUSCODE_BADTIMEOUT, why);
  });
}

SecureChannel::~SecureChannel() {
  if (m_connection) m_connection->close();
}

// The order is TCP connect, then reading starts, then the hello is sent, and each step rearms the
// step timer. `done` reports the outcome of the opening, and `onLost` reports the failure of an
// open channel.
void SecureChannel::open(StatusHandler done, StatusHandler onLost) {
  m_openDone = std::move(done);
  m_onLost = std::move(onLost);
  m_connection = std::make_shared<transport::TcpConnection>(m_io, m_own.receiveBufferSize);
  std::weak_ptr<SecureChannel> weak = shared_from_this();
  armStep("TCP connection");
  m_connection->connect(m_endpoint.host, m_endpoint.port, [weak](UA_StatusCode status, std::string why) {
    auto self = weak.lock();
    if (!self || self->m_closed) return;
    if (status != UA_STATUSCODE_GOOD) {
      self->fail(status, why);
      return;
    }
    self->m_connection->startReading(
        [weak](const ChunkHeader& h, Bytes& chunk) {
          if (auto s = weak.lock()) s->onChunk(h, chunk);
        },
        [weak](UA_StatusCode st, const std::string& w) {
          if (auto s = weak.lock()) s->fail(st, w);
        });
    self->armStep("acknowledge of the hello");
    self->m_connection->send(encodeHello(self->m_own, self->m_endpoint.url));
  });
}

void SecureChannel::onChunk(const ChunkHeader& header, Bytes& chunk) {
  m_lastReceived = std::chrono::steady_clock::now();
  try {
    if (header.type == MessageType::Error) {
      const ErrorMessage err = decodeError(chunk.data(), chunk.size());
      fail(err.status, "the server sent an error" + (err.reason.empty() ? std::string() : ": " + err.reason));
      return;
    }
    if (!m_helloDone) {
      if (header.type != MessageType::Acknowledge) {
        fail(UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "the server answered the hello with something other than an acknowledge");
        return;
      }
      m_server = decodeAcknowledge(chunk.data(), chunk.size());
      // Never send more than the server accepts nor expect more than we asked for.
      m_server.receiveBufferSize = std::min(m_server.receiveBufferSize, m_own.sendBufferSize);
      m_helloDone = true;
      armStep("response to the open secure channel request");
      sendOpen(false);
      return;
    }
    // After the handshake, OPN chunks answer the first open or a renewal. MSG chunks are accepted
    // only on an open channel with the current channel id; anything else fails the channel, and
    // that includes a CLO from the server.
    const SecureChunk c = parseSecureChunk(chunk.data(), chunk.size());
    if (c.type == MessageType::Open) {
      onOpenResponse(Bytes(c.body, c.body + c.bodySize));
      return;
    }
    if (c.type != MessageType::Message || !m_open) {
      fail(UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "unexpected message from server");
      return;
    }
    if (c.channelId != m_channelId) {
      fail(UA_STATUSCODE_BADTCPSECURECHANNELUNKNOWN, "response for another secure channel");
      return;
    }
    // The check uses m_pending: chunks for a forgotten or failed request are dropped, and that
    // request's final or abort chunk also clears whatever the reassembler had collected.
    if (m_pending.find(c.requestId) == m_pending.end()) {
      // Late response to a forgotten request: drop its chunks.
      if (c.chunkType != 'C') m_reassembler.forget(c.requestId);
      return;
    }
    Bytes body;
    bool complete = false;
    try {
      complete = m_reassembler.add(c, body);
    } catch (const AbortedMessage& a) {
      auto it = m_pending.find(a.requestId);
      if (it != m_pending.end()) {
        auto handler = std::move(it->second.handler);
        m_pending.erase(it);
        handler(a.status, "server aborted the response: " + std::string(UA_StatusCode_name(a.status)), nullptr);
      }
      return;
    }
    if (complete) dispatch(c.requestId, body);
  } catch (const codec::CodecError& e) {
    fail(e.code(), e.what());
  }
}

void SecureChannel::dispatch(std::uint32_t requestId, Bytes& body) {
  auto it = m_pending.find(requestId);
  if (it == m_pending.end()) return;
  // The entry is removed before the handler runs, so each handler is called at most once.
  Pending pending = std::move(it->second);
  m_pending.erase(it);
  {
    // The observer runs with the global mutex held, so it must not call setBodyObserver.
    std::lock_guard<std::mutex> lock(g_observerMutex);
    if (g_observer) g_observer(body);
  }
  codec::Decoder d(body.data(), body.size());
  UA_StatusCode fault = UA_STATUSCODE_GOOD;
  try {
    const std::uint32_t type = svc::decodeTypeId(d);
    if (type == svc::msgid::ServiceFault) {
      // The status is read from a copy so that `d` stays just after the type id for the handler. A
      // fault that reports Good becomes BadUnexpectedError, so the handler never sees Good without
      // a response of the expected type.
      codec::Decoder header = d;  // the handler reads the header again from `d`
      const UA_StatusCode result = svc::decodeHeaderOnly(header);
      fault = result == UA_STATUSCODE_GOOD ? UA_STATUSCODE_BADUNEXPECTEDERROR : result;
    } else if (type != pending.responseTypeId) {
      d.fail("unexpected response type");
    }
  } catch (const codec::CodecError& e) {
    pending.handler(e.code(), e.what(), nullptr);
    throw;  // the channel cannot be trusted any more
  }
  if (fault != UA_STATUSCODE_GOOD) {
    pending.handler(fault, std::string("service fault: ") + UA_StatusCode_name(fault), &d);
    return;
  }
  // The handler completes its request before letting a decoding error close the channel.
  pending.handler(UA_STATUSCODE_GOOD, {}, &d);
}

void SecureChannel::sendOpen(bool renew) {
  Bytes body;
  codec::Encoder e(body);
  svc::RequestHeader h;
  h.timestamp = UA_DateTime_now();
  // The request handle is the id this request will carry; the server gets 10000 ms as its timeout
  // hint.
  h.requestHandle = m_nextRequestId;
  h.timeoutHint = 10000;
  svc::encodeRequestPrefix(e, svc::msgid::OpenSecureChannelRequest, h);
  svc::encodeOpenSecureChannel(e, renew, m_requestedLifetime);
  m_openRequestId = m_nextRequestId++;
  m_connection->send(buildOpenChunk(m_channelId, m_sequence++, m_openRequestId, body));
}

void SecureChannel::onOpenResponse(const Bytes& body) {
  codec::Decoder d(body.data(), body.size());
  const std::uint32_t type = svc::decodeTypeId(d);
  if (type == svc::msgid::ServiceFault) {
    const UA_StatusCode result = svc::decodeHeaderOnly(d);
    fail(result, "the server refused the secure channel");
    return;
  }
  if (type != svc::msgid::OpenSecureChannelResponse) d.fail("unexpected open response type");
  UA_StatusCode result = UA_STATUSCODE_GOOD;
  const svc::OpenSecureChannelResult r = svc::decodeOpenSecureChannel(d, result);
  if (result != UA_STATUSCODE_GOOD) {
    fail(result, "the server refused the secure channel");
    return;
  }
  // Every response, first or renewal, replaces the channel and token ids used by later chunks and
  // schedules the next renewal, so renewals go on for the life of the channel.
  m_channelId = r.channelId;
  m_tokenId = r.tokenId;
  scheduleRenew(r.revisedLifetimeMs);
  // Only the first successful response opens the channel, stops the step timer and reports
  // success.
  if (!m_open) {
    m_open = true;
    m_stepTimer.cancel();
    if (m_openDone) {
      auto done = std::move(m_openDone);
      m_openDone = nullptr;
      done(UA_STATUSCODE_GOOD, {});
    }
  }
}

void SecureChannel::scheduleRenew(std::uint32_t lifetimeMs) {
  // A granted lifetime of 0 falls back to the requested one. Renewal comes at three quarters of
  // the lifetime and no sooner than 100 ms: 600000 ms gives 450000 ms, and 100 ms gives 75, which
  // is raised to 100.
  const std::uint32_t lifetime = lifetimeMs == 0 ? m_requestedLifetime : lifetimeMs;
  m_renewTimer.expires_after(std::chrono::milliseconds(std::max<std::uint32_t>(lifetime / 4 * 3, 100)));
  std::weak_ptr<SecureChannel> weak = shared_from_this();
  m_renewTimer.async_wait([weak](const boost::system::error_code& ec) {
    auto self = weak.lock();
    if (ec || !self || self->m_closed) return;
    self->sendOpen(true);
  });
}

// Throws CodecError, with no handler registered, when the channel is not open or the body exceeds
// the server's limits. The returned id lets the caller forget the request.
std::uint32_t SecureChannel::send(const Bytes& body, std::uint32_t responseTypeId, ResponseHandler handler) {
  if (!m_open || m_closed) throw codec::CodecError(UA_STATUSCODE_BADSECURECHANNELCLOSED, "secure channel not open");
  const std::uint32_t requestId = m_nextRequestId++;
  auto chunks = buildMessageChunks(MessageType::Message, m_channelId, m_tokenId, m_sequence, requestId, body, m_server);
  m_pending.emplace(requestId, Pending{responseTypeId, std::move(handler)});
  for (auto& c : chunks) m_connection->send(std::move(c));
  return requestId;
}

void SecureChannel::forget(std::uint32_t requestId) {
  m_pending.erase(requestId);
  m_reassembler.forget(requestId);
}

// Orderly shutdown: an open channel sends a CLO first, and closeAfterWrites lets the queued chunks
// go out. Pending requests get `status`, but unlike fail, neither `done` nor `onLost` is called.
void SecureChannel::close(UA_StatusCode status, const std::string& why) {
  if (m_closed) return;
  m_closed = true;
  m_renewTimer.cancel();
  m_stepTimer.cancel();
  if (m_open && m_connection) {
    Bytes body;
    codec::Encoder e(body);
    svc::RequestHeader h;
    h.timestamp = UA_DateTime_now();
    svc::encodeRequestPrefix(e, svc::msgid::CloseSecureChannelRequest, h);
    try {
      for (auto& c : buildMessageChunks(MessageType::Close, m_channelId, m_tokenId, m_sequence, m_nextRequestId++, body,
                                        m_server)) {
        m_connection->send(std::move(c));
      }
    } catch (const codec::CodecError&) {
      // cannot happen for an empty body; the socket closes anyway
    }
  }
  if (m_connection) m_connection->closeAfterWrites();
  m_open = false;
  failPending(status, why);
}

// Abrupt shutdown: the socket closes at once and pending requests fail. Then `done` is called if
// the channel never opened, or `onLost` if it was open. Each callback is moved out before the
// call, so it runs at most once.
void SecureChannel::fail(UA_StatusCode status, const std::string& why) {
  if (m_closed) return;
  m_closed = true;
  m_renewTimer.cancel();
  m_stepTimer.cancel();
  if (m_connection) m_connection->close();
  const bool wasOpen = m_open;
  m_open = false;
  failPending(status, why);
  if (!wasOpen && m_openDone) {
    auto done = std::move(m_openDone);
    m_openDone = nullptr;
    done(status, why);
  } else if (wasOpen && m_onLost) {
    auto lost = std::move(m_onLost);
    m_onLost = nullptr;
    lost(status, why);
  }
}

void SecureChannel::failPending(UA_StatusCode status, const std::string& why) {
  // The map is moved out before any handler runs, so a handler that calls forget changes an empty
  // map and not the one being iterated.
  auto pending = std::move(m_pending);
  m_pending.clear();
  m_reassembler.clear();
  for (auto& [id, p] : pending) p.handler(status, why, nullptr);
}

}  // namespace orv::dax::opcua::channel
