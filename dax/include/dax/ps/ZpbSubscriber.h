// Subscriber of one ZPB topic: every accepted sample goes into the subscriber queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <zmq.hpp>

#include "dax/DaxException.h"
#include "dax/ZpbDax.h"
#include "dax/util/DaxUtil.h"
#include "dax/util/ZpbUtil.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/ZpbBasePubSub.h"
#include "dax/ps/ZpbMessageReader.h"
#include "dax/ps/ZpbSamplePool.h"
#include "dax/ps/ZpbTypeHash.h"
#include "dax/ps/queue/QueuedSubscriber.h"

namespace orv {
namespace dax {
namespace ps {

template <class T, class ST>
class ZpbSubscriber : public queue::QueuedSubscriber<T, ST>,
                      public std::enable_shared_from_this<ZpbSubscriber<T, ST>>,
                      public EventsHandler,
                      protected internal::ZpbBasePubSub<T, ST> {
  using Base = internal::ZpbBasePubSub<T, ST>;

 public:
  ZpbSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos, const Dax::Properties& properties,
                const std::shared_ptr<ZpbDax>& dax)
      : queue::QueuedSubscriber<T, ST>(qos),
        Base(uri, qos, properties, dax),
        m_alive(1),
        m_logger(log4cplus::Logger::getInstance("daxZpbSubscriber")),
        m_typeHashCheckOff(util::getDaxBoolProperty(properties, "zpb.ps.disableTypeHashCheck", false)) {
    this->m_state.store(internal::INITIALIZING);
    util::checkZpbUri(uri, false, true);
    const std::string topicName(uri.path());
    const auto topicIdHash = util::topicNameHash(topicName);
    m_frame0 = util::createFrame0(topicIdHash);
    m_typeHash = ZpbTypeHash<T>::value;
    m_subscriberId = util::getSubscriberId(m_frame0);
    LOG4CPLUS_TRACE(m_logger, "ZpbSubscriber topicName:" << topicName
                                                         << " topicIdHash:" << static_cast<uint32_t>(topicIdHash)
                                                         << " topicIdFrame:" << m_subscriberId);
  }

  ~ZpbSubscriber() override {
    if (this->m_state.load() != internal::CLOSED) {
      m_closingFromDestructor.exchange(true);
      try {
        close();
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(m_logger, "Closing on destruction failed: " << e.what());
      } catch (...) {
        LOG4CPLUS_ERROR(m_logger, "Closing on destruction failed");
      }
    }
  }

  // Registers with the back-end and waits for the subscription socket.
  void init() {
    LOG4CPLUS_TRACE(m_logger, "Register ZpbSubscriber: " << m_subscriberId);
    this->m_dax->registerSubscriber(this->m_uri, m_frame0, selfHandler());
    if (!this->waitForEvent(ZpbDaxEvent::REGISTERED)) {
      static const char* const kText = "ZpbSubscriber did not receive it's subscription socket";
      LOG4CPLUS_ERROR(m_logger, kText);
      throw DaxException(kText);
    }
    this->m_state.store(internal::INITIALIZED);
  }

  bool events(std::shared_ptr<zmq::socket_t>& socket, ZpbDaxEvent event) override {
    switch (event) {
      case ZpbDaxEvent::REGISTERED: {
        LOG4CPLUS_TRACE(m_logger, "REGISTERED event received for ZpbSubscriber: " << m_subscriberId);
        {
          std::lock_guard<std::mutex> lock(this->m_eventMutex);
          m_socket = socket;
        }
        this->recordEvent(event);
        break;
      }
      case ZpbDaxEvent::UNREGISTERED:
        LOG4CPLUS_TRACE(m_logger, "UNREGISTERED event received for ZpbSubscriber: " << m_subscriberId);
        this->recordEvent(event);
        break;
      case ZpbDaxEvent::POLLER_READABLE:
        LOG4CPLUS_TRACE(m_logger, "POLLER_READABLE event received for ZpbSubscriber: " << m_subscriberId);
        readData();
        break;
      default:
        break;
    }
    return true;
  }

  // Reads the messages that wait, a batch at most; runs on the back-end's poller thread only.
  void readData() {
    const int32_t state = this->m_state.load();
    if (state == internal::INITIALIZING || state == internal::CLOSED) {
      LOG4CPLUS_WARN(m_logger, "Read data was called in INITIALIZING or CLOSED state. Ignoring...");
      return;
    }
    static const zpbmsg::ReaderTexts kTexts{"Read topicIdFrame from ZpbSubscriber socket: ",
                                            "Read zpbHeaderFrame from ZpbSubscriber socket: ",
                                            "Parsing zpbHeader failed for ZpbSubscriber socket:",
                                            "Read zpbDataEntityFrame from ZpbSubscriber socket: ",
                                            "Parsing zpbDataEntity failed for ZpbSubscriber socket:",
                                            true};
    const std::shared_ptr<zmq::socket_t> socket = subscriptionSocket();
    if (!socket) return;
    const auto take = [this] { return m_samples->take(); };
    const auto handover = [this](std::unique_ptr<ST> entity, const orv::dax::zpb::rr::ZpbHeader& header,
                                 std::size_t bytes) {
      m_batch.push_back({m_samples->template share<T>(std::move(entity), bytes),
                         zpbmsg::sanitizeSourceTimestamp(header.source_timestamp())});
    };
    // The queue takes the batch under one hold of its lock.
    m_batch.clear();
    zpbmsg::readDataMessages<ST>(*socket, m_frame0, m_typeHash, m_typeHashCheckOff, kTexts, m_logger, m_subscriberId,
                                 [this] { return this->m_state.load() != internal::CLOSED; }, take, handover);
    if (!m_batch.empty()) this->newData(m_batch, m_alive);
    m_batch.clear();
  }

  void close() override {
    if (this->m_state.load() == internal::CLOSED) {
      warnClosed();
      return;
    }
    std::lock_guard<std::mutex> closeLock(m_closeMutex);
    // A close that raced this one may have finished while we waited.
    if (this->m_state.load() == internal::CLOSED) {
      warnClosed();
      return;
    }
    LOG4CPLUS_TRACE(m_logger, "Closing ZpbSubscriber: " << m_subscriberId);
    std::shared_ptr<zmq::socket_t> socket = subscriptionSocket();
    if (socket) {
      LOG4CPLUS_TRACE(m_logger, "Unregistering ZpbSubscriber from DAX: " << m_subscriberId);
      if (m_closingFromDestructor.load()) {
        this->m_dax->unregisterSubscriber(socket, std::weak_ptr<EventsHandler>());
      } else {
        this->m_dax->unregisterSubscriber(socket, selfHandler());
        this->waitForEvent(ZpbDaxEvent::UNREGISTERED);
      }
    }
    this->m_state.store(internal::CLOSED);
    queue::QueuedSubscriber<T, ST>::close();
  }

 private:
  std::weak_ptr<EventsHandler> selfHandler() {
    std::shared_ptr<EventsHandler> self = this->shared_from_this();
    return self;
  }

  std::shared_ptr<zmq::socket_t> subscriptionSocket() {
    std::lock_guard<std::mutex> lock(this->m_eventMutex);
    return m_socket;
  }

  void warnClosed() { LOG4CPLUS_WARN(m_logger, "ZpbSubscriber already closed: " << m_subscriberId); }

  const long m_alive;
  std::string m_frame0;
  int32_t m_typeHash = 0;
  std::shared_ptr<zmq::socket_t> m_socket;
  // Touched by the poller thread (take) and wherever a reader drops a sample (give back).
  const std::shared_ptr<ZpbSamplePool<ST>> m_samples = std::make_shared<ZpbSamplePool<ST>>();
  std::vector<typename queue::QueuedSubscriber<T, ST>::Engine::Incoming> m_batch;  // poller thread only
  log4cplus::Logger m_logger;
  std::atomic<bool> m_closingFromDestructor{false};
  bool m_typeHashCheckOff;
  std::string m_subscriberId;
  std::mutex m_closeMutex;
};

// The subscriber handed to the caller; everything is the shared subscriber's.
template <class T, class ST>
class ZpbSubscriberDelegator : public Subscriber<T> {
 public:
  using typename Subscriber<T>::Listener;
  using typename Subscriber<T>::Notifier;

  void reset(std::shared_ptr<ZpbSubscriber<T, ST>> subscriber) { m_subscriber = std::move(subscriber); }

  std::shared_ptr<T> createDataEntity() override { return m_subscriber->createDataEntity(); }
  void close() override { m_subscriber->close(); }
  std::vector<std::shared_ptr<T>> read(size_t maxCount) override { return m_subscriber->read(maxCount); }
  std::shared_ptr<T> readInstance(const T& instance) override { return m_subscriber->readInstance(instance); }
  bool readInstance(const T& instance, T& out) override { return m_subscriber->readInstance(instance, out); }
  std::shared_ptr<LoanedDataEntity<T>> loanedRead() override { return m_subscriber->loanedRead(); }
  std::shared_ptr<LoanedDataEntity<T>> loanedReadInstance(const T& instance) override {
    return m_subscriber->loanedReadInstance(instance);
  }
  size_t readDataEvents(const DataEventFilter<T>& filter, std::vector<std::shared_ptr<DataEvent<T>>>& events,
                        size_t maxCount, const std::chrono::milliseconds& timeout) override {
    return m_subscriber->readDataEvents(filter, events, maxCount, timeout);
  }
  std::unique_ptr<Subscription> subscribe(const DataEventFilter<T>& filter, Listener listener) override {
    return m_subscriber->subscribe(filter, std::move(listener));
  }
  size_t poll(size_t maxCount, const std::chrono::milliseconds& timeout) override {
    return m_subscriber->poll(maxCount, timeout);
  }
  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Listener listener) override {
    return m_subscriber->subscribeAsync(filter, std::move(listener));
  }
  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Notifier notifier) override {
    return m_subscriber->subscribeAsync(filter, std::move(notifier));
  }

 private:
  std::shared_ptr<ZpbSubscriber<T, ST>> m_subscriber;
};

// What the exported subscriber factory of a topic type does.
template <class T, class ST>
Subscriber<T>* createZpbSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                   const Dax::Properties& properties, const std::shared_ptr<ZpbDax>& dax) {
  auto delegator = std::make_unique<ZpbSubscriberDelegator<T, ST>>();
  auto subscriber = std::make_shared<ZpbSubscriber<T, ST>>(uri, qos, properties, dax);
  delegator->reset(subscriber);
  subscriber->init();
  return delegator.release();
}

}  // namespace ps
}  // namespace dax
}  // namespace orv
