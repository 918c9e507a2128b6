// The ZPB client engine: registration with the back-end, requests, replies, heartbeats,
// expiry and cancellation of pending requests.
//
// Threads:
// - the back-end's poller thread delivers every event: REGISTERED and UNREGISTERED,
//   CONNECTED and DISCONNECTED (the connection listeners run then, see below),
//   HEARTBEAT_REQUEST (expiry check, then a heartbeat while connected) and POLLER_READABLE
//   (reads one reply and completes its request);
// - call (synchronous commands) sends, then reads the link itself until its reply is in or
//   its timeout has passed, completing any other reply it reads; while such callers wait, the
//   poller leaves the socket to them;
// - sendRequest (asynchronous commands) only sends and never waits; its future is completed by
//   the thread that reads the reply, expires it or cancels it;
// - the watchdog thread, started only with a call timeout, fails requests older than it with
//   TimeoutException "timeout", looking every watchdogPeriodMs (1000);
// - init waits for the back-end to take the registration (at most 5 s, dax/ZpbDax.h), then
//   at most eventWaitMs (5000) for REGISTERED; close waits as long for UNREGISTERED (not on
//   the poller thread, nor from the destructor), fails what is pending with "Client
//   disconnected" and joins the watchdog.
// Promises are completed outside every lock; a continuation runs on the completing thread
// unless it has an executor (the command clients run theirs on the loop thread of
// rr::ClientAsyncImpl).
// Locks: the listener lock, then one of the state, engine and watchdog locks, each held
// briefly and never two of these three together; the link's lock is taken holding none of
// those three. The listener lock (recursive) is held while the listeners run, on the poller
// thread:
// - a listener may call back into its client: register or drop listeners (itself too),
//   asyncConnect, close; told of the connection, it finds its client connected;
// - registerConnectionListener waits for a round of listeners in progress: call it holding
//   no lock that a listener takes;
// - a listener must not wait for what the poller thread delivers: the reply of an
//   asynchronous command (it would wait until the call timeout, or for ever), or a
//   connection while disconnected.
// Ownership: rr::ClientAsyncImpl owns the engine by shared_ptr; the back-end holds it weakly
// and locks it for each event. The link and the socket replies come on are the back-end's,
// shared with the engine until it is unregistered.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <zmq.hpp>

#include "dax/DaxException.h"
#include "dax/future.h"
#include "dax/ZpbProperties.h"
#include "dax/ps/ZpbMessageFields.h"
#include "dax/rr/ClientRrEntity.h"
#include "dax/rr/ListenerRegistration.h"
#include "dax/rr/qos/QoS.h"
#include "dax/rr/zpb/ZpbPlatform.h"
#include "dax/rr/zpb/ZpbServiceTraits.h"
#include "dax/util/NotificationQueue.h"

namespace orv {
namespace dax {
namespace rr {
namespace details {

// The engine's list of connection listeners.
template <class T>
using NotificationQueue = util::NotificationQueue<T>;

}  // namespace details

namespace detail {

// Longest call timeout in ms; also the value that means "none".
constexpr int64_t kNoCallTimeoutMs = 2147483647;

// The call timeout of a client: its ReplyTime, else "zpb.rr.callTimeoutSec" when above 0, else none.
// Clamped to [0, kNoCallTimeoutMs] so that steady-clock arithmetic cannot overflow.
inline int64_t callTimeoutMs(const qos::QoSList& qos, const std::map<std::string, std::string>& properties) {
  int64_t timeout = orv::dax::util::getReplyTimeQoS(qos);
  if (timeout >= kNoCallTimeoutMs) {
    int64_t seconds = orv::dax::util::readInteger(properties, orv::dax::zpb::properties::callTimeoutSec);
    if (seconds > 0) return std::min<int64_t>(seconds, kNoCallTimeoutMs / 1000) * 1000;
    return kNoCallTimeoutMs;
  }
  return std::max<int64_t>(timeout, 0);
}

template <class Intf, class TReq, class TRep>
class ClientAsyncImpl : public virtual orv::dax::rr::ClientRrEntity,
                        public orv::dax::EventsHandler,
                        public std::enable_shared_from_this<ClientAsyncImpl<Intf, TReq, TRep>> {
 public:
  enum State : int32_t { INITIALIZING = 0, INITIALIZED = 1, CLOSED = 2 };

  // The waits of the engine; tests shorten them.
  struct Timing {
    int32_t eventWaitMs = 5000;
    int32_t watchdogPeriodMs = 1000;
  };

  ClientAsyncImpl(const network::uri& uri, const qos::QoSList& qos, const std::map<std::string, std::string>& properties,
                  const std::shared_ptr<orv::dax::ZpbDax>& zpbDax)
      : ClientAsyncImpl(uri, qos, properties, zpbDax, Timing()) {}

  ClientAsyncImpl(const network::uri& uri, const qos::QoSList& qos, const std::map<std::string, std::string>& properties,
                  const std::shared_ptr<orv::dax::ZpbDax>& zpbDax, Timing timing)
      : m_eventWaitMs(timing.eventWaitMs),
        m_watchdogPeriodMs(timing.watchdogPeriodMs),
        m_uri(uri),
        m_qos(qos),
        m_properties(zpbDax ? zpbDax->effectiveProperties(properties) : properties),
        m_dax(zpbDax),
        m_logger(log4cplus::Logger::getInstance("daxZpbClientAsyncImpl")),
        m_protocolVersion(orv::dax::ZpbDax::ZPB_VERSION),
        m_callTimeoutMs(callTimeoutMs(qos, m_properties)) {
    if (!m_dax) throwLogged<DaxException>("ClientAsync needs a ZPB middleware object");
    orv::dax::util::checkZpbUri(m_uri, true, false);
    // Only its identity is used: requests go out through the link registerClient returns.
    m_identity = orv::dax::util::getSocketIdentity(*m_dax->createDealer());
    const std::string path(m_uri.path());
    const auto topicIdHash = orv::dax::util::topicNameHash(path);
    m_topicIdFrame = orv::dax::util::createFrame0(topicIdHash);
    m_heartbeatHeaderFrame = orv::dax::zpb::rr::ZpbHeader().SerializeAsString();
    LOG4CPLUS_TRACE(m_logger, "ClientAsyncImpl topicName:" << path << " topicIdHash:" << topicIdHash
                                                           << " topicIdFrame:" << orv::dax::util::hexStr(m_topicIdFrame)
                                                           << "Call timeout in milliseconds:" << m_callTimeoutMs);
  }

  ClientAsyncImpl(const ClientAsyncImpl&) = delete;
  ClientAsyncImpl& operator=(const ClientAsyncImpl&) = delete;

  // Registers with the back-end and waits for REGISTERED; the engine must be owned by a shared_ptr.
  void init() {
    LOG4CPLUS_TRACE(m_logger, "Register ClientAsyncImpl with DAX ");
    std::weak_ptr<orv::dax::EventsHandler> handler = weakHandler();
    std::shared_ptr<orv::dax::ZpbClientLink> link = m_dax->registerClient(m_identity, m_uri, handler, m_properties);
    {
      std::lock_guard<std::mutex> lock(m_stateLock);
      m_link = std::move(link);
    }
    bool registered;
    {
      std::unique_lock<std::mutex> lock(m_stateLock);
      registered = m_stateCondition.wait_for(lock, std::chrono::milliseconds(m_eventWaitMs), [this] {
        return m_lastEvent == orv::dax::ZpbDaxEvent::REGISTERED;
      });
    }
    if (!registered) {
      // Withdraw the registration so the back-end does not keep a client that never started.
      try {
        m_dax->unregisterClient(m_identity, handler, registeredSocket());
      } catch (const std::exception& e) {
        LOG4CPLUS_WARN(m_logger, "ClientAsync unregistering after failed registration: " << e.what());
      }
      throwLogged<DaxException>("ClientAsyncImpl did not receive registered event");
    }
    m_state = INITIALIZED;
    if (m_callTimeoutMs != kNoCallTimeoutMs) {
      m_watchdog = std::async(std::launch::async, [this] { watchdog(); });
    }
  }

  bool events(std::shared_ptr<zmq::socket_t>& socket, orv::dax::ZpbDaxEvent event) override {
    m_pollerThread = std::this_thread::get_id();
    switch (event) {
      case orv::dax::ZpbDaxEvent::REGISTERED: {
        LOG4CPLUS_TRACE(m_logger, "REGISTERED event received for ClientAsync ");
        {
          std::lock_guard<std::mutex> lock(m_stateLock);
          m_registeredSocket = socket;
          m_lastEvent = event;
        }
        m_stateCondition.notify_all();
        break;
      }
      case orv::dax::ZpbDaxEvent::UNREGISTERED: {
        LOG4CPLUS_TRACE(m_logger, "UNREGISTERED event received for ClientAsync ");
        {
          std::lock_guard<std::mutex> lock(m_stateLock);
          m_lastEvent = event;
        }
        m_stateCondition.notify_all();
        break;
      }
      case orv::dax::ZpbDaxEvent::CONNECTED: {
        LOG4CPLUS_TRACE(m_logger, "CONNECTED event received for ClientAsync ");
        // The state is published under the listener lock, before the listeners run, so that a
        // listener that waits for the connection finds it (this thread completes such waits);
        // whoever sees it connected and registers a listener waits for this round to end, so
        // the new listener does not hear of a connection made before it existed. A connect
        // pending since before completes after the listeners, for the same reason.
        std::unique_ptr<boost::promise<void>> connect;
        {
          std::lock_guard<std::recursive_mutex> listeners(m_listenerLock);
          {
            std::lock_guard<std::mutex> lock(m_engineLock);
            m_connected = true;
            connect = std::move(m_connectPromise);
          }
          m_listeners.notify(true);
        }
        if (connect) completeQuietly([&] { connect->set_value(); });
        break;
      }
      case orv::dax::ZpbDaxEvent::DISCONNECTED: {
        LOG4CPLUS_TRACE(m_logger, "DISCONNECTED event received for ClientAsync ");
        cancelAllPendingRequests([this] { m_connected = false; });
        notifyListeners(false);
        break;
      }
      case orv::dax::ZpbDaxEvent::HEARTBEAT_REQUEST: {
        LOG4CPLUS_TRACE(m_logger, "HEARTBEAT_REQUEST event received for ClientAsync ");
        checkForPendingRequestsTimeout();
        if (m_state == INITIALIZED && m_connected) sendHeartbeat();
        break;
      }
      case orv::dax::ZpbDaxEvent::POLLER_READABLE: {
        LOG4CPLUS_TRACE(m_logger, "POLLER_READABLE event received for ClientAsync ");
        readData();
        break;
      }
      default:
        break;
    }
    return true;
  }

  std::shared_ptr<orv::dax::Dax> getDax() const override { return m_dax; }

  orv::dax::future<void> asyncConnect() override {
    checkState();
    std::lock_guard<std::mutex> lock(m_engineLock);
    if (m_connectPromise) {
      LOG4CPLUS_WARN(m_logger, "Connect called with already set promise");
      orv::dax::throw_exception(DaxException("Connect called with already set promise"));
    }
    auto promise = std::make_unique<boost::promise<void>>();
    auto result = promise->get_future();
    if (m_connected) {
      promise->set_value();
    } else {
      m_connectPromise = std::move(promise);
    }
    return result;
  }

  ListenerRegistration registerConnectionListener(std::function<void(bool)> listener) override {
    std::lock_guard<std::recursive_mutex> lock(m_listenerLock);
    auto handle = std::make_shared<Listeners::Handle>(m_listeners.add(std::move(listener)));
    return ListenerRegistration([handle] { handle->reset(); });
  }

  // A synchronous call: sends the request and waits for its reply at most `timeout`, reading
  // the socket on this thread meanwhile, so that the reply is not handed over from the
  // back-end's thread. The future is ready unless the time ran out.
  orv::dax::future<TRep> call(TReq& request, orv::dax::util::tracing::SpanPtr span, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::shared_ptr<orv::dax::ZpbClientLink> link = clientLink();
    // Begun before the request leaves, so that the poller leaves its reply to this thread.
    std::unique_ptr<orv::dax::ZpbClientLink::Waiter> waiter =
        link ? link->beginWait([this] { return m_pendingCount.load() > 0; }) : nullptr;
    orv::dax::future<TRep> reply = sendRequest(request, std::move(span));
    for (;;) {
      int taken = 0;
      if (waiter) {
        while (taken < kReadBatch && readOne(*link)) ++taken;
      }
      if (reply.is_ready()) {
        if (taken == kReadBatch) waiter->leaveUnread();
        return reply;
      }
      if (taken == kReadBatch) continue;  // more may wait without a signal
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return reply;
      if (!waiter || !waiter->wait(left)) {
        reply.wait_for(boost::chrono::milliseconds(left.count()));
        return reply;
      }
    }
  }

  // Sends one request; its future completes exactly once, with the reply or a failure.
  orv::dax::future<TRep> sendRequest(TReq& request, orv::dax::util::tracing::SpanPtr span) {
    checkState();
    const int32_t id = m_requestIdCounter.fetch_add(1);
    boost::promise<TRep> promise;
    orv::dax::future<TRep> result = promise.get_future();
    enterPending(id, std::move(promise));
    bool sent = false;
    try {
      request.mutable_header()->Clear();
      orv::dax::zpb::rr::ZpbHeader header;
      header.set_sample_sequence_number(static_cast<uint32_t>(id));
      header.set_type_hash(orv::dax::rr::zpb::ZpbServiceTraits<Intf>::typeHash);
      if (span && orv::dax::rr::zpb::hasTracer("ZpbPublisherCpp")) {
        header.set_trace_context(orv::dax::util::tracing::serializeSpan(span));
      }
      const std::string headerFrame = header.SerializeAsString();
      zmq::message_t requestFrame(request.ByteSizeLong());
      if (!request.SerializeToArray(requestFrame.data(), static_cast<int>(requestFrame.size()))) {
        throwLogged<DaxException>("Failed to encode request");
      }
      sent = sendRequestFrames(headerFrame, requestFrame);
    } catch (...) {
      dropPending(id);
      throw;
    }
    if (!sent) {
      dropPending(id);
      // Unregistered by a close() that won the race: the link takes nothing any more.
      if (m_closeStarted) throwLogged<IllegalStateException>("ClientAsync closed");
      throwLogged<DaxException>("Failed to send request, send queue full.");
    }
    return result;
  }

  void close() override {
    if (m_closeStarted.exchange(true)) return;
    std::shared_ptr<zmq::socket_t> registered = registeredSocket();
    if (registered) {
      try {
        if (m_inDestruction) {
          m_dax->unregisterClient(m_identity, std::weak_ptr<orv::dax::EventsHandler>(), registered);
        } else {
          m_dax->unregisterClient(m_identity, weakHandler(), registered);
          // The back-end cannot answer while its own thread waits here.
          if (std::this_thread::get_id() != m_pollerThread.load()) {
            std::unique_lock<std::mutex> lock(m_stateLock);
            m_stateCondition.wait_for(lock, std::chrono::milliseconds(m_eventWaitMs), [this] {
              return m_lastEvent == orv::dax::ZpbDaxEvent::UNREGISTERED;
            });
          }
        }
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(m_logger, "ClientAsync unregistering failed: " << e.what());
      }
    }
    // CLOSED before the cancellation, so that no request can enter the table after it.
    {
      std::lock_guard<std::mutex> lock(m_watchdogLock);
      m_state = CLOSED;
    }
    m_watchdogCondition.notify_all();
    cancelAllPendingRequests([] {});
    std::unique_ptr<boost::promise<void>> connect;
    {
      std::lock_guard<std::mutex> lock(m_engineLock);
      connect = std::move(m_connectPromise);
    }
    if (connect) completeQuietly([&] { connect->set_exception(boost::copy_exception(DaxException("Client disconnected"))); });
    if (m_watchdog.valid()) {
      try {
        m_watchdog.get();
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(m_logger, "ClientAsync watchdog failed: " << e.what());
      }
    }
  }

  ~ClientAsyncImpl() override {
    if (!m_closeStarted) {
      m_inDestruction = true;
      try {
        close();
      } catch (...) {
        // a destructor never throws
      }
    }
  }

  int32_t state() const { return m_state; }
  bool connected() const { return m_connected; }
  int64_t callTimeout() const { return m_callTimeoutMs; }
  std::size_t pendingCount() const {
    std::lock_guard<std::mutex> lock(m_engineLock);
    return m_pending.size();
  }

 protected:
  // Puts one request's frames onto the link; tests replace it to make the socket fail.
  virtual bool sendOnLink(orv::dax::ZpbClientLink& link, const zmq::const_buffer* frames, std::size_t count) {
    return link.send(frames, count);
  }

 private:
  struct Pending {
    boost::promise<TRep> promise;
    std::chrono::steady_clock::time_point entered;
  };

  template <class X>
  [[noreturn]] void throwLogged(const std::string& text) const {
    LOG4CPLUS_ERROR(m_logger, text);
    orv::dax::throw_exception(X(text));
  }

  std::weak_ptr<orv::dax::EventsHandler> weakHandler() {
    std::shared_ptr<orv::dax::EventsHandler> self = this->shared_from_this();
    return self;
  }

  std::shared_ptr<zmq::socket_t> registeredSocket() const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_registeredSocket;
  }

  std::shared_ptr<orv::dax::ZpbClientLink> clientLink() const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_link;
  }

  void checkState() const {
    const int32_t state = m_state;
    if (state == CLOSED) throwLogged<IllegalStateException>("ClientAsync closed");
    if (state == INITIALIZING) throwLogged<IllegalStateException>("ClientAsync is not INITIALIZED");
  }

  void enterPending(int32_t id, boost::promise<TRep>&& promise) {
    std::unique_lock<std::mutex> lock(m_engineLock);
    // Checked under the lock that close() cancels under: nothing enters after the cancellation.
    if (m_state == CLOSED) {
      lock.unlock();
      throwLogged<IllegalStateException>("ClientAsync closed");
    }
    const bool entered = m_pending.emplace(id, Pending{std::move(promise), std::chrono::steady_clock::now()}).second;
    m_pendingCount = m_pending.size();
    if (!entered) {
      lock.unlock();
      std::ostringstream text;
      text << "Request id " << id << " is still pending";
      throwLogged<DaxException>(text.str());
    }
  }

  // Removes an entry whose request never left; its promise is dropped unfulfilled, nobody holds its future.
  void dropPending(int32_t id) {
    boost::promise<TRep> dropped;
    std::lock_guard<std::mutex> lock(m_engineLock);
    auto it = m_pending.find(id);
    if (it != m_pending.end()) {
      dropped = std::move(it->second.promise);
      m_pending.erase(it);
      m_pendingCount = m_pending.size();
    }
  }

  // Frames 0, 1 and 2 as one group; false when the socket would block, is gone or failed.
  bool sendRequestFrames(const std::string& headerFrame, zmq::message_t& requestFrame) {
    const zmq::const_buffer frames[] = {zmq::buffer(m_topicIdFrame), zmq::buffer(headerFrame),
                                        zmq::const_buffer(requestFrame.data(), requestFrame.size())};
    try {
      const std::shared_ptr<orv::dax::ZpbClientLink> link = clientLink();
      return link && sendOnLink(*link, frames, 3);
    } catch (const orv::dax::ZpbSendError& e) {
      logSendFailure(e.frame(), e);
    } catch (const zmq::error_t& e) {
      logSendFailure(0, e);
    }
    return false;
  }

  void logSendFailure(std::size_t frame, const zmq::error_t& e) {
    if (frame == 0) {
      LOG4CPLUS_ERROR(m_logger,
                      "ClientAsync sending first fragment (topicIdFrame) failed: code:" << e.num() << " msg:" << e.what());
    } else {
      LOG4CPLUS_ERROR(m_logger, "ClientAsync sending zpbHeaderFrame and zpbRequest failed: code:" << e.num()
                                                                                                    << " msg:" << e.what());
    }
  }

  void sendHeartbeat() {
    const zmq::const_buffer frames[] = {zmq::buffer(m_topicIdFrame), zmq::buffer(m_heartbeatHeaderFrame)};
    try {
      const std::shared_ptr<orv::dax::ZpbClientLink> link = clientLink();
      if (link && link->send(frames, 2)) LOG4CPLUS_TRACE(m_logger, "ClientAsync sent heartbeat back to DAX");
    } catch (const zmq::error_t& e) {
      LOG4CPLUS_ERROR(m_logger, "AsyncClient heart beat: sending heartbeat (topicIdFrame, zpbHeaderFrameMsg) failed: code:"
                                    << e.num() << " msg:" << e.what());
    }
  }

  void readData() {
    // Registered before init() holds the link: the message waits for the next look.
    const std::shared_ptr<orv::dax::ZpbClientLink> link = clientLink();
    if (link) (void)readOne(*link);
  }

  // Reads the reply that waits, if any, and hands it on; the poller thread and waiting callers
  // read. A reply has three frames; anything after them is not ours and is discarded. True
  // when a message was taken from the socket.
  bool readOne(orv::dax::ZpbClientLink& link) {
    std::size_t count = 0;
    try {
      zmq::message_t frames[3];
      count = link.receive(frames, 3);
      if (count == 0) return false;
      const zmq::message_t& frame0 = frames[0];
      if (frame0.size() < 8) {
        LOG4CPLUS_WARN(m_logger, "ClientAsync: expecting topic id frame to be at least 8 bytes ");
        return true;
      }
      const std::string frame0Bytes(frame0.data<char>(), frame0.size());
      const auto topicId = orv::dax::util::getFrame0TopicId(frame0Bytes);
      const auto version = orv::dax::util::getFrame0Version(frame0Bytes);
      LOG4CPLUS_TRACE(m_logger, "Zpb ClientAsync: Got topicId = " << topicId << " version=" << version);
      if (static_cast<int64_t>(version) != static_cast<int64_t>(m_protocolVersion)) {
        LOG4CPLUS_ERROR(m_logger, "Zpb ClientAsync: VERSION MISMATCH!!!!!");
        cancelAllPendingRequests([] {});
        return true;
      }
      if (count < 2) {
        LOG4CPLUS_WARN(m_logger, "Malformed message received, missing frames.");
        return true;
      }
      orv::dax::zpb::rr::ZpbHeader header;
      if (!header.ParseFromArray(frames[1].data(), static_cast<int>(frames[1].size()))) {
        LOG4CPLUS_WARN(m_logger, "Parsing zpbHeader failed for ASyncClient socket");
        return true;
      }
      if (count < 3) {
        LOG4CPLUS_WARN(m_logger, "Malformed message received, missing frames.");
        return true;
      }
      if (!header.has_sample_sequence_number()) {
        LOG4CPLUS_WARN(m_logger, "Malformed header received (missing sample seq).");
        return true;
      }
      const zmq::message_t& payload = frames[2];
      TRep reply;
      if (!orv::dax::ps::zpbfields::decode(reply, payload.data(), payload.size())) {
        orv::dax::zpb::rr::ReplyHeader bare;
        if (!orv::dax::ps::zpbfields::decode(bare, payload.data(), payload.size())) {
          LOG4CPLUS_WARN(m_logger, "Reply not recognized for ASyncClient socket. Ignoring reply!");
          return true;
        }
        reply.Clear();
        *reply.mutable_header() = std::move(bare);
      }
      if (completeRequest(static_cast<int32_t>(header.sample_sequence_number()), std::move(reply))) link.wakeWaiters();
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(m_logger, "Failed to process reply. msg:" << e.what());
    }
    return count > 0;
  }

  // False when the request is no longer pending (expired, cancelled or not ours).
  bool completeRequest(int32_t id, TRep&& reply) {
    boost::promise<TRep> promise;
    {
      std::lock_guard<std::mutex> lock(m_engineLock);
      auto it = m_pending.find(id);
      if (it == m_pending.end()) return false;
      promise = std::move(it->second.promise);
      m_pending.erase(it);
      m_pendingCount = m_pending.size();
    }
    completeQuietly([&] { promise.set_value(std::move(reply)); });
    return true;
  }

  // Whoever completes a request a synchronous caller waits for wakes it: it sleeps on the
  // socket, not on its future.
  void wakeWaiters() {
    const std::shared_ptr<orv::dax::ZpbClientLink> link = clientLink();
    if (link) link->wakeWaiters();
  }

  // Completing a promise runs the submission of its continuation, which can fail; that must not
  // stop the thread that completes it (the poller, the watchdog, a closing caller).
  template <class F>
  void completeQuietly(F&& complete) {
    try {
      complete();
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(m_logger, "Failed to complete request: " << e.what());
    } catch (...) {
      LOG4CPLUS_ERROR(m_logger, "Failed to complete request");
    }
  }

  void checkForPendingRequestsTimeout() {
    const auto now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(m_callTimeoutMs);
    std::vector<boost::promise<TRep>> expired;
    {
      std::lock_guard<std::mutex> lock(m_engineLock);
      for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (now - it->second.entered > limit) {
          expired.push_back(std::move(it->second.promise));
          it = m_pending.erase(it);
        } else {
          ++it;
        }
      }
      m_pendingCount = m_pending.size();
    }
    for (auto& promise : expired) {
      completeQuietly([&] { promise.set_exception(boost::copy_exception(TimeoutException("timeout"))); });
    }
    if (!expired.empty()) wakeWaiters();
  }

  // Fails every pending request with "Client disconnected"; whileLocked runs under the engine lock.
  template <class F>
  void cancelAllPendingRequests(F&& whileLocked) {
    std::map<int32_t, Pending> cancelled;
    {
      std::lock_guard<std::mutex> lock(m_engineLock);
      cancelled.swap(m_pending);
      m_pendingCount = 0;
      whileLocked();
    }
    LOG4CPLUS_INFO(m_logger, "Cancel " << cancelled.size() << " pending requests. ");
    for (auto& entry : cancelled) {
      completeQuietly(
          [&] { entry.second.promise.set_exception(boost::copy_exception(DaxException("Client disconnected"))); });
    }
    if (!cancelled.empty()) wakeWaiters();
  }

  void notifyListeners(bool connected) {
    std::lock_guard<std::recursive_mutex> lock(m_listenerLock);
    m_listeners.notify(connected);
  }

  void watchdog() {
    while (m_state == INITIALIZED) {
      try {
        checkForPendingRequestsTimeout();
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(m_logger, "ClientAsync expiry check failed: " << e.what());
      }
      std::unique_lock<std::mutex> lock(m_watchdogLock);
      m_watchdogCondition.wait_for(lock, std::chrono::milliseconds(m_watchdogPeriodMs),
                                   [this] { return m_state == CLOSED; });
    }
  }

  const int32_t m_eventWaitMs;
  const int32_t m_watchdogPeriodMs;
  network::uri m_uri;
  qos::QoSList m_qos;
  std::map<std::string, std::string> m_properties;
  std::shared_ptr<orv::dax::ZpbDax> m_dax;
  log4cplus::Logger m_logger;
  std::atomic<int32_t> m_requestIdCounter{0};
  static constexpr int kReadBatch = 64;  // replies a waiting caller reads before looking at its own
  std::string m_identity;
  std::string m_topicIdFrame;
  mutable std::mutex m_stateLock;
  std::condition_variable m_stateCondition;
  std::shared_ptr<zmq::socket_t> m_registeredSocket;
  std::shared_ptr<orv::dax::ZpbClientLink> m_link;  // requests out, replies in
  std::atomic<int32_t> m_state{INITIALIZING};
  orv::dax::ZpbDaxEvent m_lastEvent = static_cast<orv::dax::ZpbDaxEvent>(105);
  mutable std::mutex m_engineLock;
  std::map<int32_t, Pending> m_pending;
  std::atomic<std::size_t> m_pendingCount{0};  // m_pending.size(), read without the lock
  std::atomic<bool> m_connected{false};
  std::unique_ptr<boost::promise<void>> m_connectPromise;
  std::atomic<bool> m_inDestruction{false};
  std::atomic<bool> m_closeStarted{false};
  std::atomic<std::thread::id> m_pollerThread{};
  std::string m_heartbeatHeaderFrame;
  std::recursive_mutex m_listenerLock;  // recursive: a listener may register another one
  using Listeners = details::NotificationQueue<std::function<void(bool)>>;
  Listeners m_listeners;
  const int32_t m_protocolVersion;
  const int64_t m_callTimeoutMs;
  std::future<void> m_watchdog;
  std::condition_variable m_watchdogCondition;
  std::mutex m_watchdogLock;
};

}  // namespace detail
}  // namespace rr
}  // namespace dax
}  // namespace orv
