/*
 * Runs one session over a shared secure channel. activate sends CreateSession; on success
 * onCreated stores the authentication token and the revised time-out, then sends ActivateSession.
 * A failure after the session exists goes through abandon, which sends CloseSession before
 * reporting. Every service call goes through request, which stamps a header with the token and a
 * rising handle and pairs the channel's response callback with an optional timer, so each handler
 * runs once. Once active, scheduleKeepAlive keeps re-arming one timer that reads from the server,
 * and close cancels it and ends the session.
 */
#include "session/Session.h"

#include <boost/asio/post.hpp>

#include "codec/CodecError.h"
#include "services/Messages.h"

namespace orv::dax::opcua::session {

namespace svc = services;
using codec::CodecError;

// The keep-alive timer is bound to the event loop here but is only armed once ActivateSession
// succeeds.
Session::Session(boost::asio::io_context& io, std::shared_ptr<channel::SecureChannel> channel, std::string endpointUrl,
                 double requestedTimeoutMs, std::chrono::milliseconds requestTimeout,
                 KeepAliveTiming keepAlive)
    : m_io(io),
      m_channel(std::move(channel)),
      m_endpointUrl(std::move(endpointUrl)),
      m_requestedTimeoutMs(requestedTimeoutMs),
      m_requestTimeout(requestTimeout),
      m_timing(keepAlive),
      m_keepAlive(io) {}

namespace {
// The cause of a failed session request: the server's refusal (a fault or a bad service
// result) or why no response came.
std::string refusal(const char* service, codec::Decoder* d, const std::string& why) {
  // A decoder means the server did answer, so the text names the refused service and drops `why`.
  // Without one it carries the channel's reason, for example "CreateSession failed: " followed by
  // that reason.
  return d ? std::string("the server refused ") + service : std::string(service) + " failed: " + why;
}
}  // namespace

void Session::request(std::uint32_t typeId, const Bytes& params, std::chrono::milliseconds timeout, Handler handler) {
  // State shared by the send callback and the timer. `done` lets whichever fires first be the only
  // one to call the handler, and requestId lets the timer withdraw the request from the channel.
  struct Call {
    Handler handler;
    bool done = false;
    std::uint32_t requestId = 0;
    std::unique_ptr<boost::asio::steady_timer> timer;
  };
  auto call = std::make_shared<Call>();
  call->handler = std::move(handler);
  Bytes body;
  body.reserve(params.size() + 64);
  codec::Encoder e(body);
  svc::RequestHeader h;
  h.authenticationToken = m_token.get();
  h.timestamp = UA_DateTime_now();
  h.requestHandle = m_nextHandle++;
  // Example: 5000 ms gives a hint of 5000. Zero, or a value that does not fit 32 bits, gives 0.
  h.timeoutHint = timeout.count() > 0 && timeout.count() < UINT32_MAX ? static_cast<std::uint32_t>(timeout.count()) : 0;
  // The header is encoded first, and the caller's already encoded parameters follow it unchanged.
  svc::encodeRequestPrefix(e, typeId, h);
  body.insert(body.end(), params.begin(), params.end());
  m_lastRequest = std::chrono::steady_clock::now();
  try {
    call->requestId = m_channel->send(body, svc::responseIdFor(typeId),
                                      [call](UA_StatusCode st, const std::string& why, codec::Decoder* d) {
                                        // A response that arrives after the timer has fired is
                                        // dropped here.
                                        if (call->done) return;
                                        call->done = true;
                                        // Cancelling makes the pending wait finish with an error
                                        // code, so the timer callback returns without acting.
                                        if (call->timer) call->timer->cancel();
                                        call->handler(st, why, d);
                                      });
  } catch (const CodecError& err) {
    // Reported from the event loop, never from inside the caller (no re-entrancy).
    call->done = true;
    boost::asio::post(m_io, [call, code = err.code(), what = std::string(err.what())] {
      call->handler(code, what, nullptr);
    });
    return;
  }
  // If the handler already ran inside send, no timer is armed. A zero timeout means no limit.
  if (timeout.count() > 0 && !call->done) {
    call->timer = std::make_unique<boost::asio::steady_timer>(m_io, timeout);
    // The timer holds only a weak reference, so a pending wait does not keep the channel alive. If
    // the channel is gone, there is nothing to forget.
    std::weak_ptr<channel::SecureChannel> channel = m_channel;
    call->timer->async_wait([call, channel](const boost::system::error_code& ec) {
      if (ec || call->done) return;
      call->done = true;
      if (auto c = channel.lock()) c->forget(call->requestId);
      call->handler(UA_STATUSCODE_BADTIMEOUT, kNoResponseInTime, nullptr);
    });
  }
}

void Session::activate(StatusHandler done, StatusHandler onLost) {
  // Stored before any request, so the keep-alive started after activation can report a loss.
  m_onLost = std::move(onLost);
  Bytes params;
  codec::Encoder e(params);
  svc::encodeCreateSession(e, m_endpointUrl, "brix session", m_requestedTimeoutMs);
  // The captured shared pointer keeps the session alive until CreateSession is answered or times
  // out.
  auto self = shared_from_this();
  request(svc::msgid::CreateSessionRequest, params, m_requestTimeout,
          [self, done](UA_StatusCode st, const std::string& why, codec::Decoder* d) {
            if (st != UA_STATUSCODE_GOOD) {
              done(st, refusal("CreateSession", d, why));
              return;
            }
            // On GOOD the decoder is dereferenced, so the channel must supply one with a good
            // status.
            self->onCreated(*d, done);
          });
}

void Session::onCreated(codec::Decoder& d, StatusHandler done) {
  UA_StatusCode result = UA_STATUSCODE_GOOD;
  svc::CreateSessionResult r;
  try {
    // Fills `result` with the service result from the response header. A malformed body throws.
    r = svc::decodeCreateSession(d, result);
  } catch (const CodecError& err) {
    done(err.code(), err.what());
    // The failure is reported through `done`, then rethrown to whoever invoked the response
    // handler.
    throw;
  }
  // No session was created, so there is nothing to close and `done` is called directly instead of
  // abandon.
  if (result != UA_STATUSCODE_GOOD) {
    done(result, "the server refused CreateSession");
    return;
  }
  // From here on every request carries this token, and the revised time-out paces the keep-alive.
  m_token = std::move(r.authenticationToken);
  m_timeoutMs = r.revisedSessionTimeoutMs;
  Bytes act;
  codec::Encoder ae(act);
  svc::encodeActivateSession(ae, r.anonymousPolicyId);
  auto self = shared_from_this();
  request(svc::msgid::ActivateSessionRequest, act, m_requestTimeout,
          [self, done](UA_StatusCode st, const std::string& why, codec::Decoder* d) {
            if (st != UA_STATUSCODE_GOOD) {
              self->abandon(st, refusal("ActivateSession", d, why), done);
              return;
            }
            UA_StatusCode res = UA_STATUSCODE_GOOD;
            try {
              res = svc::decodeHeaderOnly(*d);
            } catch (const CodecError& err) {
              done(err.code(), err.what());
              throw;
            }
            if (res != UA_STATUSCODE_GOOD) {
              self->abandon(res, "the server refused ActivateSession", done);
              return;
            }
            // Set before scheduling, because the keep-alive callbacks return early while m_active
            // is false.
            self->m_active = true;
            self->scheduleKeepAlive();
            done(UA_STATUSCODE_GOOD, {});
          });
}

void Session::abandon(UA_StatusCode status, const std::string& why, StatusHandler done) {
  // With the channel closed, CloseSession cannot be sent, so only the failure is reported.
  if (!m_channel->isOpen()) {
    done(status, why);
    return;
  }
  Bytes params;
  codec::Encoder e(params);
  svc::encodeCloseSession(e, true);
  request(svc::msgid::CloseSessionRequest, params, m_requestTimeout,
          [done, status, why](UA_StatusCode, const std::string&, codec::Decoder*) { done(status, why); });
}

void Session::scheduleKeepAlive() {
  // Something must reach the server well within the session time-out.
  const double period = m_timeoutMs > 3000 ? m_timeoutMs / 3 : 1000;
  m_keepAlive.expires_after(std::min(std::chrono::milliseconds(static_cast<std::int64_t>(period)),
                                     m_timing.interval));
  // Weak, so an armed timer does not keep the session alive. A destroyed session makes lock fail
  // and the chain stops.
  std::weak_ptr<Session> weak = shared_from_this();
  m_keepAlive.async_wait([weak](const boost::system::error_code& ec) {
    auto self = weak.lock();
    // An error code here is the cancellation from close.
    if (ec || !self || !self->m_active) return;
    UA_ReadValueId node{};
    node.nodeId = UA_NODEID_NUMERIC(0, 2258);  // server current time
    node.attributeId = 13;
    Bytes params;
    codec::Encoder e(params);
    svc::encodeRead(e, &node, 1, svc::TimestampsToReturn::Neither);
    const auto sent = std::chrono::steady_clock::now();
    self->request(svc::msgid::ReadRequest, params, self->m_timing.timeout,
                  [weak, sent](UA_StatusCode st, const std::string& why, codec::Decoder* d) {
                    auto s = weak.lock();
                    if (!s || !s->m_active) return;
                    // A busy server answers the keep-alive late, but answers: anything that
                    // arrived meanwhile shows the connection alive.
                    const bool heardFrom = st == UA_STATUSCODE_BADTIMEOUT && d == nullptr && s->m_channel->isOpen() &&
                                           s->m_channel->lastReceived() > sent;
                    if (st == UA_STATUSCODE_GOOD || heardFrom) {
                      s->scheduleKeepAlive();
                      return;
                    }
                    // Cleared first, so later keep-alive callbacks return early and onLost is not
                    // followed by another Read.
                    s->m_active = false;
                    if (s->m_onLost) s->m_onLost(st, "keep-alive failed: " + why);
                  });
  });
}

void Session::close(std::function<void()> done) {
  // Cancelled first, so no keep-alive Read is sent after CloseSession.
  m_keepAlive.cancel();
  if (!m_active) {
    done();
    return;
  }
  m_active = false;
  Bytes params;
  codec::Encoder e(params);
  svc::encodeCloseSession(e, true);
  // CloseSession waits at most 2 s, and `done` runs whatever the outcome.
  request(svc::msgid::CloseSessionRequest, params, std::chrono::seconds(2),
          [done](UA_StatusCode, const std::string&, codec::Decoder*) { done(); });
}

}  // namespace orv::dax::opcua::session
