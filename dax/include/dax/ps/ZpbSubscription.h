// What both ZPB subscribers share: the topic's frame 0 and type hash, the subscription
// socket the back-end hands over, registration, the back-end's events and closing.
//
// Threads: the back-end's poller thread delivers every event and alone reads the SUB socket,
// up to 64 messages per POLLER_READABLE, handing the samples over on that thread.
// registerSubscription (in the factory) waits at most 5 s for the socket. closeSubscription
// waits for a close in progress, then at most 5 s for UNREGISTERED, which waits for the
// delivery in progress to end (on the poller thread, e.g. from a callback, it comes at once).
// Locks: the close lock, then the event lock (ZpbBasePubSub.h); the poller thread takes the
// event lock only to fetch the socket, never while it reads.
// Ownership: the back-end owns the SUB socket and holds the subscriber only weakly, locking it
// for each event; the subscriber keeps a reference to the socket.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <zmq.hpp>

#include "dax/DaxException.h"
#include "dax/ZpbDax.h"
#include "dax/util/DaxUtil.h"
#include "dax/util/ZpbUtil.h"
#include "dax/ps/ZpbBasePubSub.h"
#include "dax/ps/ZpbMessageReader.h"
#include "dax/ps/ZpbTypeHash.h"

namespace orv {
namespace dax {
namespace ps {
namespace internal {

template <class T, class ST>
class ZpbSubscription : public EventsHandler, protected ZpbBasePubSub<T, ST> {
 public:
  bool events(std::shared_ptr<zmq::socket_t>& socket, ZpbDaxEvent event) override {
    switch (event) {
      case ZpbDaxEvent::REGISTERED: {
        LOG4CPLUS_TRACE(m_logger, "REGISTERED event received for " << m_kind << ": " << m_subscriberId);
        {
          std::lock_guard<std::mutex> lock(this->m_eventMutex);
          m_socket = socket;
        }
        this->recordEvent(event);
        break;
      }
      case ZpbDaxEvent::UNREGISTERED:
        LOG4CPLUS_TRACE(m_logger, "UNREGISTERED event received for " << m_kind << ": " << m_subscriberId);
        this->recordEvent(event);
        break;
      case ZpbDaxEvent::POLLER_READABLE:
        LOG4CPLUS_TRACE(m_logger, "POLLER_READABLE event received for " << m_kind << ": " << m_subscriberId);
        readUpTo(zpbmsg::kReadBatch);
        break;
      default:
        break;
    }
    return true;
  }

  // Reads one waiting message, if any, into the queue or map. Runs where the back-end's events
  // run (its poller thread): the subscription socket has no lock. Raises nothing derived from
  // std::exception.
  void readData() { readUpTo(1); }

 protected:
  // `kind` names the subscriber class in its log entries and errors.
  ZpbSubscription(const char* kind, const char* loggerName, const Uri& uri,
                  const std::vector<std::shared_ptr<qos::QoS>>& qos, const Dax::Properties& properties,
                  const std::shared_ptr<ZpbDax>& dax)
      : ZpbBasePubSub<T, ST>(uri, qos, properties, dax),
        m_kind(kind),
        m_logger(log4cplus::Logger::getInstance(loggerName)),
        m_typeHashCheckOff(util::readBool(this->m_properties, zpb::properties::disableTypeHashCheck)) {
    this->m_state.store(INITIALIZING);
    util::checkZpbUri(uri, false, true);
    const std::string topicName(uri.path());
    const auto topicIdHash = util::topicNameHash(topicName);
    m_frame0 = util::createFrame0(topicIdHash);
    m_typeHash = ZpbTypeHash<T>::value;
    m_subscriberId = util::getSubscriberId(m_frame0);
    LOG4CPLUS_TRACE(m_logger, m_kind << " topicName:" << topicName << " topicIdHash:"
                                     << static_cast<uint32_t>(topicIdHash) << " topicIdFrame:" << m_subscriberId);
  }

  // Reads at most `limit` of the messages that wait on the subscription socket.
  virtual void readMessages(zmq::socket_t& socket, int limit) = 0;

  // Registers `self` with the back-end and waits for the subscription socket.
  void registerSubscription(const std::weak_ptr<EventsHandler>& self) {
    LOG4CPLUS_TRACE(m_logger, "Register " << m_kind << ": " << m_subscriberId);
    this->m_dax->registerSubscriber(this->m_uri, m_frame0, self);
    if (!this->waitForEvent(ZpbDaxEvent::REGISTERED)) {
      const std::string text = m_kind + " did not receive it's subscription socket";
      LOG4CPLUS_ERROR(m_logger, text);
      throw_exception(DaxException(text));
    }
    this->m_state.store(INITIALIZED);
  }

  // Closes once, whatever closes race: withdraws the registration of `self` (waiting for
  // UNREGISTERED unless `self` is empty: the subscriber is going), marks the subscriber
  // CLOSED, then runs `closeQueue`. A closed subscriber only warns.
  template <class F>
  void closeSubscription(const std::weak_ptr<EventsHandler>& self, const char* unregisteringText, F&& closeQueue) {
    if (this->m_state.load() == CLOSED) {
      warnClosed();
      return;
    }
    std::lock_guard<std::mutex> closeLock(m_closeMutex);
    // A close that raced this one may have finished while we waited.
    if (this->m_state.load() == CLOSED) {
      warnClosed();
      return;
    }
    LOG4CPLUS_TRACE(m_logger, "Closing " << m_kind << ": " << m_subscriberId);
    const std::shared_ptr<zmq::socket_t> socket = subscriptionSocket();
    if (socket) {
      LOG4CPLUS_TRACE(m_logger, unregisteringText << m_subscriberId);
      this->m_dax->unregisterSubscriber(socket, self);
      if (!self.expired()) this->waitForEvent(ZpbDaxEvent::UNREGISTERED);
    }
    this->m_state.store(CLOSED);
    closeQueue();
  }

  std::shared_ptr<zmq::socket_t> subscriptionSocket() {
    std::lock_guard<std::mutex> lock(this->m_eventMutex);
    return m_socket;
  }

  const std::string m_kind;
  std::string m_frame0;
  int32_t m_typeHash = 0;
  log4cplus::Logger m_logger;
  const bool m_typeHashCheckOff;
  std::string m_subscriberId;

 private:
  void readUpTo(int limit) {
    const int32_t state = this->m_state.load();
    if (state == INITIALIZING || state == CLOSED) {
      LOG4CPLUS_WARN(m_logger, "Read data was called in INITIALIZING or CLOSED state. Ignoring...");
      return;
    }
    const std::shared_ptr<zmq::socket_t> subscription = subscriptionSocket();
    if (subscription) readMessages(*subscription, limit);
  }

  void warnClosed() { LOG4CPLUS_WARN(m_logger, m_kind << " already closed: " << m_subscriberId); }

  std::shared_ptr<zmq::socket_t> m_socket;
  std::mutex m_closeMutex;
};

}  // namespace internal
}  // namespace ps
}  // namespace dax
}  // namespace orv
