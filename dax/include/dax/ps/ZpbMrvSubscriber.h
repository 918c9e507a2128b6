// Most-recent-value subscriber of one ZPB topic: keeps the newest sample of every instance.
//
// Threads: samples are stored on the back-end's poller thread under the map lock, held only
// to replace one entry. readMostRecent sleeps its timeout on the caller's thread, then copies
// the map under the same lock. Registration and closing: ZpbSubscription.h; the destructor
// of an open subscriber withdraws the registration without waiting.
// Locks: the close lock, then the event lock (ZpbSubscription.h); the map lock is taken alone.
// Ownership: the factory returns a ZpbMrvSubscriberDelegator the caller owns; samples read are
// shared with the map, which replaces rather than changes them.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <log4cplus/loggingmacros.h>
#include <zmq.hpp>

#include "dax/ps/ForwardingMrvSubscriber.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/ZpbMessageReader.h"
#include "dax/ps/ZpbSubscription.h"
#include "dax/ps/queue/MapMrvSubscriber.h"

namespace orv {
namespace dax {
namespace ps {

template <class T, class ST>
class ZpbMrvSubscriber : public queue::MapMrvSubscriber<T, ST>,
                         public std::enable_shared_from_this<ZpbMrvSubscriber<T, ST>>,
                         public internal::ZpbSubscription<T, ST> {
  using Subscription = internal::ZpbSubscription<T, ST>;

 public:
  ZpbMrvSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                   const Dax::Properties& properties, const std::shared_ptr<ZpbDax>& dax)
      : Subscription("ZpbMrvSubscriber", "daxZpbMrvSubscriber", uri, qos, properties, dax) {}

  // Withdraws the registration of an open subscriber, without waiting, so none is left behind.
  ~ZpbMrvSubscriber() override {
    if (this->m_state.load() != internal::CLOSED) {
      std::shared_ptr<zmq::socket_t> socket = this->subscriptionSocket();
      if (socket) {
        try {
          this->m_dax->unregisterSubscriber(socket, std::weak_ptr<EventsHandler>());
        } catch (const std::exception& e) {
          LOG4CPLUS_ERROR(this->m_logger, "Unregistering on destruction failed: " << e.what());
        } catch (...) {
          LOG4CPLUS_ERROR(this->m_logger, "Unregistering on destruction failed");
        }
      }
      this->m_state.store(internal::CLOSED);
    }
  }

  void init() { this->registerSubscription(selfHandler()); }

  void close() override {
    this->closeSubscription(selfHandler(), "Unregistering subscriber from DAX: ",
                            [this] { queue::MapMrvSubscriber<T, ST>::close(); });
  }

 protected:
  void readMessages(zmq::socket_t& socket, int limit) override {
    static const zpbmsg::ReaderTexts kTexts{"Read topicIdFrame from subscriber socket: ",
                                            "Read zpbHeaderFrame from subscriber socket: ",
                                            "Parsing zpbHeader failed for subscriber socket:",
                                            "Read zpbDataEntityFrame from subscriber socket: ",
                                            "Parsing zpbDataEntity failed for subscriber socket:",
                                            false};
    const auto handover = [this](std::unique_ptr<ST> entity, const orv::dax::zpb::rr::ZpbHeader&, std::size_t) {
      this->newData(std::move(entity));
    };
    zpbmsg::readDataMessages<ST>(socket, limit, this->m_frame0, this->m_typeHash, this->m_typeHashCheckOff, kTexts,
                                 this->m_logger, this->m_subscriberId,
                                 [this] { return this->m_state.load() != internal::CLOSED; },
                                 createDataEntityImpl<ST>, handover);
  }

 private:
  std::weak_ptr<EventsHandler> selfHandler() {
    std::shared_ptr<EventsHandler> self = this->shared_from_this();
    return self;
  }
};

// The most-recent-value subscriber handed to the caller; everything is the shared subscriber's.
template <class T, class ST>
using ZpbMrvSubscriberDelegator = ForwardingMrvSubscriber<T, ZpbMrvSubscriber<T, ST>>;

template <class T, class ST>
MrvSubscriber<T>* createZpbMrvSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                         const Dax::Properties& properties, const std::shared_ptr<ZpbDax>& dax) {
  auto subscriber = std::make_shared<ZpbMrvSubscriber<T, ST>>(uri, qos, properties, dax);
  auto delegator = std::make_unique<ZpbMrvSubscriberDelegator<T, ST>>(subscriber);
  subscriber->init();
  return delegator.release();
}

}  // namespace ps
}  // namespace dax
}  // namespace orv
