// Most-recent-value subscriber of one ZPB topic: keeps the newest sample of every instance.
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
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/ZpbBasePubSub.h"
#include "dax/ps/ZpbMessageReader.h"
#include "dax/ps/ZpbTypeHash.h"
#include "dax/ps/queue/MapMrvSubscriber.h"

namespace orv {
namespace dax {
namespace ps {

template <class T, class ST>
class ZpbMrvSubscriber : public queue::MapMrvSubscriber<T, ST>,
                         public EventsHandler,
                         public std::enable_shared_from_this<ZpbMrvSubscriber<T, ST>>,
                         protected internal::ZpbBasePubSub<T, ST> {
  using Base = internal::ZpbBasePubSub<T, ST>;

 public:
  ZpbMrvSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                   const Dax::Properties& properties, const std::shared_ptr<ZpbDax>& dax)
      : Base(uri, qos, properties, dax),
        m_logger(log4cplus::Logger::getInstance("daxZpbMrvSubscriber")),
        m_typeHashCheckOff(util::getDaxBoolProperty(properties, "zpb.ps.disableTypeHashCheck", false)) {
    this->m_state.store(internal::INITIALIZING);
    util::checkZpbUri(uri, false, true);
    const std::string topicName(uri.path());
    const auto topicIdHash = util::topicNameHash(topicName);
    m_frame0 = util::createFrame0(topicIdHash);
    m_typeHash = ZpbTypeHash<T>::value;
    m_subscriberId = util::getSubscriberId(m_frame0);
    LOG4CPLUS_TRACE(m_logger, "ZpbMrvSubscriber topicName:" << topicName
                                                            << " topicIdHash:" << static_cast<uint32_t>(topicIdHash)
                                                            << " topicIdFrame:" << m_subscriberId);
  }

  // Withdraws the registration of an open subscriber, without waiting, so none is left behind.
  ~ZpbMrvSubscriber() override {
    if (this->m_state.load() != internal::CLOSED) {
      std::shared_ptr<zmq::socket_t> socket = subscriptionSocket();
      if (socket) {
        try {
          this->m_dax->unregisterSubscriber(socket, std::weak_ptr<EventsHandler>());
        } catch (const std::exception& e) {
          LOG4CPLUS_ERROR(m_logger, "Unregistering on destruction failed: " << e.what());
        } catch (...) {
          LOG4CPLUS_ERROR(m_logger, "Unregistering on destruction failed");
        }
      }
      this->m_state.store(internal::CLOSED);
    }
  }

  void init() {
    LOG4CPLUS_TRACE(m_logger, "Register ZpbMrvSubscriber: " << m_subscriberId);
    this->m_dax->registerSubscriber(this->m_uri, m_frame0, selfHandler());
    if (!this->waitForEvent(ZpbDaxEvent::REGISTERED)) {
      static const char* const kText = "ZpbMrvSubscriber did not receive it's subscription socket";
      LOG4CPLUS_ERROR(m_logger, kText);
      throw DaxException(kText);
    }
    this->m_state.store(internal::INITIALIZED);
  }

  bool events(std::shared_ptr<zmq::socket_t>& socket, ZpbDaxEvent event) override {
    switch (event) {
      case ZpbDaxEvent::REGISTERED: {
        LOG4CPLUS_TRACE(m_logger, "REGISTERED event received for ZpbMrvSubscriber: " << m_subscriberId);
        {
          std::lock_guard<std::mutex> lock(this->m_eventMutex);
          m_socket = socket;
        }
        this->recordEvent(event);
        break;
      }
      case ZpbDaxEvent::UNREGISTERED:
        LOG4CPLUS_TRACE(m_logger, "UNREGISTERED event received for ZpbMrvSubscriber: " << m_subscriberId);
        this->recordEvent(event);
        break;
      case ZpbDaxEvent::POLLER_READABLE:
        LOG4CPLUS_TRACE(m_logger, "POLLER_READABLE event received for ZpbMrvSubscriber: " << m_subscriberId);
        readData();
        break;
      default:
        break;
    }
    return true;
  }

  void readData() {
    const int32_t state = this->m_state.load();
    if (state == internal::INITIALIZING || state == internal::CLOSED) {
      LOG4CPLUS_WARN(m_logger, "Read data was called in INITIALIZING or CLOSED state. Ignoring...");
      return;
    }
    static const zpbmsg::ReaderTexts kTexts{"Read topicIdFrame from subscriber socket: ",
                                            "Read zpbHeaderFrame from subscriber socket: ",
                                            "Parsing zpbHeader failed for subscriber socket:",
                                            "Read zpbDataEntityFrame from subscriber socket: ",
                                            "Parsing zpbDataEntity failed for subscriber socket:",
                                            false};
    const std::shared_ptr<zmq::socket_t> socket = subscriptionSocket();
    if (!socket) return;
    const auto handover = [this](std::unique_ptr<ST> entity, const orv::dax::zpb::rr::ZpbHeader&, std::size_t) {
      this->newData(std::move(entity));
    };
    zpbmsg::readDataMessages<ST>(*socket, m_frame0, m_typeHash, m_typeHashCheckOff, kTexts, m_logger, m_subscriberId,
                                 [this] { return this->m_state.load() != internal::CLOSED; },
                                 createDataEntityImpl<ST>, handover);
  }

  void close() override {
    if (this->m_state.load() == internal::CLOSED) {
      warnClosed();
      return;
    }
    std::lock_guard<std::mutex> closeLock(m_closeMutex);
    if (this->m_state.load() == internal::CLOSED) {
      warnClosed();
      return;
    }
    LOG4CPLUS_TRACE(m_logger, "Closing ZpbMrvSubscriber: " << m_subscriberId);
    std::shared_ptr<zmq::socket_t> socket = subscriptionSocket();
    if (socket) {
      LOG4CPLUS_TRACE(m_logger, "Unregistering subscriber from DAX: " << m_subscriberId);
      this->m_dax->unregisterSubscriber(socket, selfHandler());
      this->waitForEvent(ZpbDaxEvent::UNREGISTERED);
    }
    this->m_state.store(internal::CLOSED);
    queue::MapMrvSubscriber<T, ST>::close();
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

  void warnClosed() { LOG4CPLUS_WARN(m_logger, "ZpbMrvSubscriber already closed: " << m_subscriberId); }

  std::string m_frame0;
  int32_t m_typeHash = 0;
  std::shared_ptr<zmq::socket_t> m_socket;
  log4cplus::Logger m_logger;
  bool m_typeHashCheckOff;
  std::string m_subscriberId;
  std::mutex m_closeMutex;
};

// The most-recent-value subscriber handed to the caller.
template <class T, class ST>
class ZpbMrvSubscriberDelegator : public MrvSubscriber<T> {
 public:
  void reset(std::shared_ptr<ZpbMrvSubscriber<T, ST>> subscriber) { m_subscriber = std::move(subscriber); }

  void close() override { m_subscriber->close(); }
  std::vector<std::shared_ptr<T>> readMostRecent(const std::chrono::milliseconds& timeout) override {
    return m_subscriber->readMostRecent(timeout);
  }

 private:
  std::shared_ptr<ZpbMrvSubscriber<T, ST>> m_subscriber;
};

template <class T, class ST>
MrvSubscriber<T>* createZpbMrvSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                         const Dax::Properties& properties, const std::shared_ptr<ZpbDax>& dax) {
  auto delegator = std::make_unique<ZpbMrvSubscriberDelegator<T, ST>>();
  auto subscriber = std::make_shared<ZpbMrvSubscriber<T, ST>>(uri, qos, properties, dax);
  delegator->reset(subscriber);
  subscriber->init();
  return delegator.release();
}

}  // namespace ps
}  // namespace dax
}  // namespace orv
