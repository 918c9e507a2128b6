// Subscriber of one ZPB topic: every accepted sample goes into the subscriber queue.
//
// Threads: samples arrive on the back-end's poller thread, each batch under one hold of the
// queue lock; the queue's listeners, notifiers and asynchronous subscriptions run there too,
// under that lock, and every other entity of the same ZpbDax waits meanwhile. What a callback
// may call of its own subscriber: queue/detail/QueuedSubscriberImpl.h. read, poll and their
// waits run on the caller's thread. Registration, closing and their waits:
// ZpbSubscription.h; the destructor withdraws the registration without waiting.
// Locks: the close lock, then the queue's state lock; the poller thread takes the queue lock
// holding no lock of the subscriber's.
// Ownership: the factory returns a ZpbSubscriberDelegator the caller owns, which shares the
// ZpbSubscriber; the back-end holds it only weakly. The samples handed out share the sample
// pool and give their storage back to it when their readers let go (ZpbSamplePool.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <log4cplus/loggingmacros.h>
#include <zmq.hpp>

#include "dax/ps/ForwardingSubscriber.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/ZpbMessageReader.h"
#include "dax/ps/ZpbSamplePool.h"
#include "dax/ps/ZpbSubscription.h"
#include "dax/ps/queue/QueuedSubscriber.h"

namespace orv {
namespace dax {
namespace ps {

template <class T, class ST>
class ZpbSubscriber : public queue::QueuedSubscriber<T, ST>,
                      public std::enable_shared_from_this<ZpbSubscriber<T, ST>>,
                      public internal::ZpbSubscription<T, ST> {
  using Subscription = internal::ZpbSubscription<T, ST>;

 public:
  ZpbSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos, const Dax::Properties& properties,
                const std::shared_ptr<ZpbDax>& dax)
      : queue::QueuedSubscriber<T, ST>(qos),
        Subscription("ZpbSubscriber", "daxZpbSubscriber", uri, qos, properties, dax),
        m_alive(1) {}

  ~ZpbSubscriber() override {
    if (this->m_state.load() != internal::CLOSED) {
      m_closingFromDestructor.exchange(true);
      try {
        close();
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(this->m_logger, "Closing on destruction failed: " << e.what());
      } catch (...) {
        LOG4CPLUS_ERROR(this->m_logger, "Closing on destruction failed");
      }
    }
  }

  // Registers with the back-end and waits for the subscription socket.
  void init() { this->registerSubscription(selfHandler()); }

  void close() override {
    // From the destructor the registration is withdrawn without waiting: the handler is going.
    this->closeSubscription(m_closingFromDestructor.load() ? std::weak_ptr<EventsHandler>() : selfHandler(),
                            "Unregistering ZpbSubscriber from DAX: ", [this] { queue::QueuedSubscriber<T, ST>::close(); });
  }

 protected:
  // Reads a batch of the messages that wait, into the queue under one hold of its lock; a
  // sample the queue refuses with an exception is lost alone.
  void readMessages(zmq::socket_t& socket, int limit) override {
    static const zpbmsg::ReaderTexts kTexts{"Read topicIdFrame from ZpbSubscriber socket: ",
                                            "Read zpbHeaderFrame from ZpbSubscriber socket: ",
                                            "Parsing zpbHeader failed for ZpbSubscriber socket:",
                                            "Read zpbDataEntityFrame from ZpbSubscriber socket: ",
                                            "Parsing zpbDataEntity failed for ZpbSubscriber socket:",
                                            true};
    const auto take = [this] { return m_samples->take(); };
    const auto handover = [this](std::unique_ptr<ST> entity, const orv::dax::zpb::rr::ZpbHeader& header,
                                 std::size_t bytes) {
      m_batch.push_back({m_samples->template share<T>(std::move(entity), bytes),
                         zpbmsg::sanitizeSourceTimestamp(header.source_timestamp())});
    };
    m_batch.clear();
    zpbmsg::readDataMessages<ST>(socket, limit, this->m_frame0, this->m_typeHash, this->m_typeHashCheckOff, kTexts,
                                 this->m_logger, this->m_subscriberId,
                                 [this] { return this->m_state.load() != internal::CLOSED; }, take, handover);
    if (!m_batch.empty()) {
      this->newData(m_batch, m_alive, [this](const std::exception& e) {
        LOG4CPLUS_ERROR(this->m_logger, "Failed to process message. msg:" << e.what());
      });
    }
    m_batch.clear();
  }

 private:
  std::weak_ptr<EventsHandler> selfHandler() {
    std::shared_ptr<EventsHandler> self = this->shared_from_this();
    return self;
  }

  const long m_alive;
  // Touched by the poller thread (take) and wherever a reader drops a sample (give back).
  const std::shared_ptr<ZpbSamplePool<ST>> m_samples = std::make_shared<ZpbSamplePool<ST>>();
  std::vector<typename queue::QueuedSubscriber<T, ST>::Engine::Incoming> m_batch;  // poller thread only
  std::atomic<bool> m_closingFromDestructor{false};
};

// The subscriber handed to the caller; everything is the shared subscriber's.
template <class T, class ST>
using ZpbSubscriberDelegator = ForwardingSubscriber<T, ZpbSubscriber<T, ST>>;

// What the exported subscriber factory of a topic type does.
template <class T, class ST>
Subscriber<T>* createZpbSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                   const Dax::Properties& properties, const std::shared_ptr<ZpbDax>& dax) {
  auto subscriber = std::make_shared<ZpbSubscriber<T, ST>>(uri, qos, properties, dax);
  auto delegator = std::make_unique<ZpbSubscriberDelegator<T, ST>>(subscriber);
  subscriber->init();
  return delegator.release();
}

}  // namespace ps
}  // namespace dax
}  // namespace orv
