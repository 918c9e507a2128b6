/*
 * Implements the public client over a ClientCore engine. The constructor turns the properties into
 * a ClientConfig, starts the core and creates a Running token. Each service call encodes its
 * parameters on the caller's thread; an encoding error returns a future that has already failed.
 * Otherwise the call submits the bytes with a completer, which decodes on the I/O thread and
 * settles the promise on the completion thread. Each completer holds the Running token, so the
 * engine shuts down only after the client and every pending request have released it. Monitored
 * items and connection callbacks go into queues owned by the core.
 */
#include <dax/util/OpcUaClient.h>

#include <cstring>

#include <dax/OpcUaProperties.h>

#include "client/ClientCore.h"
#include "codec/CodecError.h"
#include "services/Messages.h"
#include "session/Session.h"
#include "util/UaPtr.h"

namespace orv::dax::util {

namespace svc = opcua::services;
using opcua::channel::Bytes;
using opcua::client::ClientConfig;
using opcua::client::ClientCore;

namespace {

// The configured default used when a call gives no timeout of its own.
std::chrono::milliseconds responseTimeout(const ClientCore& core) { return core.config().requestTimeout; }

// A service fault as the caller's response type: only the header, whose service result is
// the fault's status.
template <class R>
opcua::UaPtr<R> faultResponse(opcua::codec::Decoder& d, UA_StatusCode status) {
  // The result has no service results. Callers see the fault through
  // `responseHeader.serviceResult`, which overrides whatever the decoded header held.
  auto r = opcua::makeUa<R>();
  svc::decodeResponseHeader(d, r->responseHeader);
  r->responseHeader.serviceResult = status;
  return r;
}

// Runs on the I/O thread: decodes the response there, completes the future on the
// completion thread. The future fails only when no response came (transport, time-out,
// shutdown); a decoding error fails it and then closes the channel. `running` keeps the
// engine up until then and is let go on the completion thread.
template <class R, class Decode>
ClientCore::Handler completer(std::shared_ptr<ClientCore> core, std::shared_ptr<const void> running,
                              std::shared_ptr<boost::promise<UaCpp<R>>> promise, Decode decode) {
  // Holds the core only weakly; the `running` token is what keeps the engine alive until the
  // promise is settled.
  std::weak_ptr<ClientCore> weak = core;
  return [weak, running, promise, decode](UA_StatusCode st, const std::string& why, opcua::codec::Decoder* d) mutable {
    auto c = weak.lock();
    if (!c) return;
    if (st != UA_STATUSCODE_GOOD && d == nullptr) {
      // Only the session's own no-response text becomes OpcUaResponseTimeout. A BadTimeout for
      // finding no connection before the deadline becomes a plain OpcUaException, so callers can
      // tell the two apart.
      const bool timedOut = st == UA_STATUSCODE_BADTIMEOUT && why == opcua::session::kNoResponseInTime;
      c->complete([promise, st, why, timedOut, running = std::move(running)] {
        const std::string what = std::string(UA_StatusCode_name(st)) + ": " + why;
        if (timedOut) {
          promise->set_exception(OpcUaResponseTimeout(st, what));
        } else {
          promise->set_exception(OpcUaException(st, what));
        }
      });
      return;
    }
    try {
      // A good status decodes the caller's response type; a fault status builds a header-only
      // response from the decoder.
      auto decoded = st == UA_STATUSCODE_GOOD ? decode(*d) : faultResponse<R>(*d, st);
      // UaCpp takes ownership of the decoded struct. The shared_ptr lets the copyable task carry
      // the move-only result.
      auto response = std::make_shared<UaCpp<R>>(UaCpp<R>::adopt(decoded.release()));
      c->complete([promise, response, running = std::move(running)] { promise->set_value(std::move(*response)); });
    } catch (const opcua::codec::CodecError& e) {
      const UA_StatusCode code = e.code();
      const std::string text = e.what();
      c->complete([promise, code, text, running = std::move(running)] {
        promise->set_exception(OpcUaException(code, text));
      });
      // Rethrown after the promise is settled, so the error still reaches the code that invoked
      // the handler.
      throw;
    }
  };
}

// The engine runs while the client or a pending request holds this; the last one shuts it
// down, never on the engine's own I/O thread.
class Running {
 public:
  explicit Running(std::shared_ptr<ClientCore> core) : m_core(std::move(core)) {}
  ~Running() {
    // Shutdown on the I/O thread could not wait for the session close, which needs that same
    // thread. Handing it to the completion thread lets it wait and join, and the captured copy
    // keeps the core alive until then.
    if (m_core->onIoThread()) {
      auto core = m_core;
      core->complete([core] { core->shutdown(); });
    } else {
      m_core->shutdown();
    }
  }

 private:
  std::shared_ptr<ClientCore> m_core;
};

template <class R, class E = OpcUaException>
boost::future<UaCpp<R>> failed(UA_StatusCode code, const std::string& what) {
  boost::promise<UaCpp<R>> p;
  p.set_exception(E(code, what));
  return p.get_future();
}

}  // namespace

OpcUaClient::OpcUaClient(const std::string& endpoint, const Properties& properties)
    : OpcUaClient(endpoint, properties, Timing()) {}

OpcUaClient::OpcUaClient(const std::string& endpoint, const Properties& properties, Timing timing)
    : m_endpoint(endpoint) {
  ClientConfig config;
  config.timing = timing;
  // An invalid URL throws std::invalid_argument from here, before any core or thread exists.
  config.endpoint = opcua::channel::parseEndpoint(endpoint);
  namespace keys = opcua::properties;
  config.requestTimeout = std::chrono::milliseconds(util::readInteger(properties, keys::requestTimeoutMs));
  config.publishingIntervalMs = static_cast<double>(util::readInteger(properties, keys::publishingIntervalMs));
  config.channelLifetimeMs = static_cast<std::uint32_t>(util::readInteger(properties, keys::secureChannelLifetimeMs));
  util::readInteger(properties, keys::asyncLoopExecutionPeriodMs);
  // The core is started before the Running token exists. From here on, the token's last holder,
  // and not this object, decides when shutdown happens.
  m_core = std::make_shared<ClientCore>(std::move(config));
  m_core->start();
  m_running = std::make_shared<const Running>(m_core);
}

OpcUaClient::~OpcUaClient() = default;

// An atomic read of the core's flag; the connection may change right after it.
bool OpcUaClient::isConnected() const { return m_core->connected(); }

boost::future<void> OpcUaClient::asyncConnect() {
  auto promise = std::make_shared<boost::promise<void>>();
  auto future = promise->get_future();
  // The future is settled on the completion thread once the core is connected or shuts down.
  m_core->whenConnected(promise);
  return future;
}

boost::future<UaCpp<UA_WriteResponse>> OpcUaClient::writeValuesAsync(const UA_WriteValue* values, std::size_t count,
                                                                     std::chrono::steady_clock::time_point deadline) {
  // Encoding on the caller's thread keeps the caller's values out of the I/O thread; only the
  // encoded bytes are submitted.
  Bytes params;
  try {
    opcua::codec::Encoder e(params);
    svc::encodeWrite(e, values, count);
  } catch (const opcua::codec::CodecError& err) {
    return failed<UA_WriteResponse>(err.code(), err.what());
  }
  auto promise = std::make_shared<boost::promise<UaCpp<UA_WriteResponse>>>();
  auto future = promise->get_future();
  // `deadline` bounds only the wait for a connection. Once the request is sent, the response is
  // bounded by the configured request timeout.
  m_core->submit(svc::msgid::WriteRequest, std::move(params), deadline, responseTimeout(*m_core),
                 completer<UA_WriteResponse>(m_core, m_running, promise, [](opcua::codec::Decoder& d) { return svc::decodeWrite(d); }));
  return future;
}

boost::future<UaCpp<UA_ReadResponse>> OpcUaClient::readValuesAsync(const UA_ReadValueId* nodes, std::size_t count,
                                                                   std::chrono::steady_clock::time_point deadline) {
  Bytes params;
  try {
    opcua::codec::Encoder e(params);
    svc::encodeRead(e, nodes, count, svc::TimestampsToReturn::Both);
  } catch (const opcua::codec::CodecError& err) {
    return failed<UA_ReadResponse>(err.code(), err.what());
  }
  auto promise = std::make_shared<boost::promise<UaCpp<UA_ReadResponse>>>();
  auto future = promise->get_future();
  m_core->submit(svc::msgid::ReadRequest, std::move(params), deadline, responseTimeout(*m_core),
                 completer<UA_ReadResponse>(m_core, m_running, promise, [](opcua::codec::Decoder& d) { return svc::decodeRead(d); }));
  return future;
}

boost::future<UaCpp<UA_CallResponse>> OpcUaClient::callMethodsAsync(const UA_CallMethodRequest* calls, std::size_t count,
                                                                    std::chrono::steady_clock::time_point submitDeadline,
                                                                    std::int64_t replyTimeMs) {
  // A negative reply time fails at once, with the same exception type and text as a real response
  // timeout.
  if (replyTimeMs < 0) {
    return failed<UA_CallResponse, OpcUaResponseTimeout>(
        UA_STATUSCODE_BADTIMEOUT, std::string("BadTimeout: ") + opcua::session::kNoResponseInTime);
  }
  Bytes params;
  try {
    opcua::codec::Encoder e(params);
    svc::encodeCall(e, calls, count);
  } catch (const opcua::codec::CodecError& err) {
    return failed<UA_CallResponse>(err.code(), err.what());
  }
  auto promise = std::make_shared<boost::promise<UaCpp<UA_CallResponse>>>();
  auto future = promise->get_future();
  // Zero means the configured default. With the default 10000 ms request timeout, 0 waits 10000 ms
  // for the reply and 250 waits 250 ms.
  const auto timeout = replyTimeMs > 0 ? std::chrono::milliseconds(replyTimeMs) : responseTimeout(*m_core);
  m_core->submit(svc::msgid::CallRequest, std::move(params), submitDeadline, timeout,
                 completer<UA_CallResponse>(m_core, m_running, promise, [](opcua::codec::Decoder& d) { return svc::decodeCall(d); }));
  return future;
}

std::vector<UA_ReadValueId> OpcUaClient::makeReadValueIds(const std::vector<NodeIdHolder>& nodes) {
  std::vector<UA_ReadValueId> ids(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Zeroing leaves every field other than the node and attribute empty.
    std::memset(&ids[i], 0, sizeof(UA_ReadValueId));
    // The returned ids must not outlive `nodes`, and must not be cleared as owned UA values.
    ids[i].nodeId = *nodes[i].get();  // shallow: refers to the holder's storage
    ids[i].attributeId = 13;          // Value
  }
  return ids;
}

OpcUaClient::MonitorHandle OpcUaClient::monitor(UA_NodeId node, std::chrono::milliseconds samplingInterval,
                                                std::function<void(UA_DataValue*)> callback) {
  // Each item gets its own client handle from the core's atomic counter. Its creation promise is
  // turned into a shared future, so several waiters can learn when the server has created the
  // item.
  MonitoredNode item{NodeIdHolder::copyOf(node), samplingInterval, std::move(callback), m_core->nextClientHandle(), {},
                     std::make_shared<boost::promise<void>>()};
  item.created = item.creation->get_future().share();
  // Adding to the queue fires its change callback, which has the I/O thread sync subscriptions.
  return m_core->items().add(std::move(item));
}

OpcUaClient::ConnectionHandle OpcUaClient::addConnectionCallback(ConnectionCallback callback) {
  // Registers first, then, if already connected, sends `true` to this one entry only, on the
  // notification thread.
  auto handle = m_core->connectionCallbacks().add(callback);
  if (m_core->connected()) {
    // Tell the newcomer the current state, unless it unregistered meanwhile.
    auto queue = m_core->connectionCallbacks();
    for (auto& entry : queue.snapshot()) {
      // Finds the new entry by comparing its stored value's address with the handle. An entry
      // removed before the snapshot is simply not found.
      if (&entry->value == handle.get()) {
        m_core->notify([queue, entry]() mutable {
          queue.invoke(entry, [](ConnectionCallback& f) { f(true); });
        });
      }
    }
  }
  return handle;
}

}  // namespace orv::dax::util
