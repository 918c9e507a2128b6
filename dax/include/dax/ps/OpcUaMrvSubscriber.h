// Most-recent-value subscriber of one LCS topic over OPC UA: keeps the latest sample read from
// the server. Read failures are logged (time-outs and exceptions not at all) and the stored
// sample stays readable; a lost connection is not reported.
//
// Threads: as the subscriber's (OpcUaSubscriber.h); readMostRecent sleeps on the caller's thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <log4cplus/loggingmacros.h>

#include "dax/ps/ForwardingMrvSubscriber.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/OpcUaSubscriber.h"
#include "dax/ps/queue/MapMrvSubscriber.h"

namespace orv::dax::ps {

namespace opcua {

// Samples into the most-recent-value store while it lives; failures stay silent (the poller has logged).
template <class Store, class ST>
class StoreSink : public ReadSink<ST> {
 public:
  explicit StoreSink(std::weak_ptr<Store> store) : m_store(std::move(store)) {}
  void sample(std::unique_ptr<ST> sample, double) override {
    if (auto store = m_store.lock()) store->newData(std::move(sample));
  }
  void failed(bool, bool) override {}
  bool warnsOfTimeouts() const override { return false; }
  // Not caught: a value that does not convert fails the client's notification call.
  void value(UA_DataValue* value, log4cplus::Logger&) override {
    auto store = m_store.lock();
    if (!store) return;
    auto sample = std::make_unique<ST>();
    sample->setOpcUaDataValues(value);
    store->newData(std::move(sample));
  }

 private:
  const std::weak_ptr<Store> m_store;
};

template <class T, class ST>
using StoreSinkOf = StoreSink<queue::MapMrvSubscriber<T, ST>, ST>;

}  // namespace opcua

// The readers of a most-recent-value subscriber: they hand samples to its store.
template <class T, class ST>
using OpcUaMrvDataMonitor = opcua::MonitoredItems<ST, opcua::StoreSinkOf<T, ST>>;
template <class T, class ST>
using OpcUaMrvDataPoller = opcua::Poller<ST, opcua::StoreSinkOf<T, ST>>;

template <class T, class ST>
class OpcUaMrvSubscriber : public queue::MapMrvSubscriber<T, ST>,
                           public std::enable_shared_from_this<OpcUaMrvSubscriber<T, ST>>,
                           public internal::OpcUaBasePubSub<T, ST> {
  using Base = internal::OpcUaBasePubSub<T, ST>;
  using Store = queue::MapMrvSubscriber<T, ST>;

 public:
  OpcUaMrvSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                     const Dax::Properties& properties, const std::shared_ptr<OpcUaDax>& dax)
      : Base(uri, qos, properties, dax), m_logger(log4cplus::Logger::getInstance("daxOpcuaMrvSubscriber")) {
    opcua::ReadMode mode{};
    const Dax::Properties effective = dax->effectiveProperties(properties);
    mode.periodMs = util::getDaxProperty<int>(effective, orv::dax::opcua::properties::pollingPeriodMs);
    mode.poll = util::getDaxProperty<bool>(effective, orv::dax::opcua::properties::usePollSubscriber);
    m_pollingPeriodMs = mode.periodMs;
    m_mode = mode;
  }

  // Starts reading once the store can be shared with the readers.
  void start() {
    auto sink = std::make_shared<opcua::StoreSinkOf<T, ST>>(std::weak_ptr<Store>(this->shared_from_this()));
    const std::string id = opcua::nodesId("OpcUaMrvDataPoller", this->m_nodes);
    if (!m_mode.poll) {
      if (this->m_nodes.size() > 1) {
        m_poller = std::make_shared<OpcUaMrvDataPoller<T, ST>>("OpcUaMrvDataPoller", id, this->m_dax, this->m_client,
                                                               this->m_nodes, std::chrono::milliseconds(0), sink);
      }
      m_monitor.emplace("daxOpcuaMrvDataMonitor", *this->m_client, this->m_nodes,
                        std::chrono::milliseconds(m_mode.periodMs), m_poller, sink);
    } else {
      m_poller = std::make_shared<OpcUaMrvDataPoller<T, ST>>(
          "OpcUaMrvDataPoller", id, this->m_dax, this->m_client, this->m_nodes,
          std::chrono::milliseconds(opcua::pollingPeriod(m_mode, m_logger)), sink);
      m_poller->start();
    }
    LOG4CPLUS_TRACE(m_logger, "MrvSubscriber for " << this->m_uri.string() << " created");
  }

  ~OpcUaMrvSubscriber() override { stopReading(); }

  // A second close raises; readMostRecent raises afterwards.
  void close() override {
    this->checkState();
    this->m_state.store(internal::OPCUA_CLOSED);
    stopReading();
    Store::close();
  }

 private:
  void stopReading() {
    m_monitor.reset();
    if (m_poller) {
      m_poller->stop();
      m_poller.reset();
    }
  }

  log4cplus::Logger m_logger;
  std::int64_t m_pollingPeriodMs = 1000;
  opcua::ReadMode m_mode{};
  std::optional<OpcUaMrvDataMonitor<T, ST>> m_monitor;
  std::shared_ptr<OpcUaMrvDataPoller<T, ST>> m_poller;
};

// The most-recent-value subscriber handed to the caller; everything is the shared subscriber's.
template <class T, class ST>
using OpcUaMrvSubscriberDelegator = ForwardingMrvSubscriber<T, OpcUaMrvSubscriber<T, ST>>;

// What the exported most-recent-value subscriber factory of a topic type does.
template <class T, class ST>
MrvSubscriber<T>* createOpcUaMrvSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                           const Dax::Properties& properties, const std::shared_ptr<OpcUaDax>& dax) {
  auto subscriber = std::make_shared<OpcUaMrvSubscriber<T, ST>>(uri, qos, properties, dax);
  subscriber->start();
  auto delegator = std::make_unique<OpcUaMrvSubscriberDelegator<T, ST>>(subscriber);
  subscriber->setInitialized();
  return delegator.release();
}

}  // namespace orv::dax::ps
