// Subscriber of one LCS topic over OPC UA: the subscriber queue fed by monitored items (a change
// triggers one Read of all nodes) or by polling ("opc.ps.usePollSubscriber",
// "opc.ps.pollingPeriodMs"). Read failures and a lost connection become invalid-data events;
// nothing of the server's is raised to the user.
//
// Threads: see OpcUaDataReaders.h; close and the destructor run on the caller's thread and
// stop the readers, whose pending work holds what it uses alive.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <log4cplus/loggingmacros.h>

#include "dax/ps/ForwardingSubscriber.h"
#include "dax/ps/OpcUaDataReaders.h"
#include "dax/ps/OpcUaDaxProperty.h"
#include "dax/OpcUaProperties.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/detail/OpcUaBasePubSub.h"
#include "dax/ps/queue/QueuedSubscriber.h"

namespace orv::dax::ps {

namespace opcua {

// How a subscriber reads: polling period (also the sampling interval) and mode.
struct ReadMode {
  bool poll;
  int periodMs;
};

// A polling subscriber with a period below 1 ms would never read: it polls every 1000 ms.
inline int pollingPeriod(const ReadMode& mode, log4cplus::Logger& logger) {
  if (!mode.poll || mode.periodMs >= 1) return mode.periodMs;
  LOG4CPLUS_WARN(logger, "opc.ps.pollingPeriodMs " << mode.periodMs << " is below 1 ms: polling every 1000 ms");
  return 1000;
}

// Samples and losses into the queue engine.
template <class T, class ST>
class QueueSink : public ReadSink<ST> {
 public:
  using Engine = queue::detail::QueuedSubscriberImpl<T, ST>;
  explicit QueueSink(std::shared_ptr<Engine> engine) : m_engine(std::move(engine)) {}

  void sample(std::unique_ptr<ST> sample, double sourceTime) override {
    deliver(std::shared_ptr<T>(std::move(sample)), sourceTime, 1);
  }
  void failed(bool, bool) override { lost(); }
  void value(UA_DataValue* value, log4cplus::Logger& logger) override {
    const double time =
        util::unixTimestamp(value->sourceTimestamp, value->hasSourcePicoseconds ? value->sourcePicoseconds : 0);
    try {
      auto sample = std::make_unique<ST>();
      sample->setOpcUaDataValues(value);
      deliver(std::shared_ptr<T>(std::move(sample)), time, 1);
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(logger, "Can't set sample value from OpcUa value: " << e.what());
      deliver(nullptr, time, 1);
    }
  }
  bool watchesConnection() const override { return true; }
  // The invalid-data event (queued once per loss by the engine).
  void lost() override { deliver(nullptr, 0.0, 0); }

 private:
  void deliver(std::shared_ptr<T> sample, double sourceTime, long alive) {
    m_engine->newData(std::move(sample), sourceTime, alive, static_cast<long>(m_engine->currentTimeMillis()));
  }

  const std::shared_ptr<Engine> m_engine;
};

}  // namespace opcua

// The readers of a subscriber: they hand samples and losses to its queue.
template <class T, class ST>
using OpcUaDataMonitor = opcua::MonitoredItems<ST, opcua::QueueSink<T, ST>>;
template <class T, class ST>
using OpcUaDataPoller = opcua::Poller<ST, opcua::QueueSink<T, ST>>;

template <class T, class ST>
class OpcUaSubscriber : public queue::QueuedSubscriber<T, ST>,
                        public std::enable_shared_from_this<OpcUaSubscriber<T, ST>>,
                        public internal::OpcUaBasePubSub<T, ST> {
  using Base = internal::OpcUaBasePubSub<T, ST>;
  using Sink = opcua::QueueSink<T, ST>;

 public:
  OpcUaSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                  const Dax::Properties& properties, const std::shared_ptr<OpcUaDax>& dax)
      : queue::QueuedSubscriber<T, ST>(qos),
        Base(uri, qos, properties, dax),
        m_logger(log4cplus::Logger::getInstance("daxOpcuaSubscriber")) {
    opcua::ReadMode mode{};
    const Dax::Properties effective = dax->effectiveProperties(properties);
    mode.poll = util::getDaxProperty<bool>(effective, orv::dax::opcua::properties::usePollSubscriber);
    mode.periodMs = util::getDaxProperty<int>(effective, orv::dax::opcua::properties::pollingPeriodMs);
    auto sink = std::make_shared<Sink>(this->m_engine);
    const std::string id = opcua::nodesId("OpcUaSubscriber", this->m_nodes);
    if (!mode.poll) {
      if (this->m_nodes.size() > 1) {
        m_poller = std::make_shared<OpcUaDataPoller<T, ST>>("daxOpcuaDataPoller", id, dax, this->m_client,
                                                            this->m_nodes, std::chrono::milliseconds(0), sink);
      }
      m_monitor.emplace("daxOpcuaDataMonitor", *this->m_client, this->m_nodes,
                        std::chrono::milliseconds(mode.periodMs), m_poller, sink);
    } else {
      m_poller = std::make_shared<OpcUaDataPoller<T, ST>>(
          "daxOpcuaDataPoller", id, dax, this->m_client, this->m_nodes,
          std::chrono::milliseconds(opcua::pollingPeriod(mode, m_logger)), sink);
      m_poller->start();
    }
    LOG4CPLUS_TRACE(m_logger, "Subscriber for " << uri.string() << " created");
  }

  ~OpcUaSubscriber() override {
    if (this->m_state.load() != internal::OPCUA_CLOSED) stopReading();
  }

  // A second close raises.
  void close() override {
    this->checkState();
    stopReading();
  }

 private:
  void stopReading() {
    this->m_state.store(internal::OPCUA_CLOSED);
    m_monitor.reset();
    if (m_poller) {
      m_poller->stop();
      m_poller.reset();
    }
    queue::QueuedSubscriber<T, ST>::close();
  }

  log4cplus::Logger m_logger;
  std::shared_ptr<OpcUaDataPoller<T, ST>> m_poller;
  std::optional<OpcUaDataMonitor<T, ST>> m_monitor;
};

// The subscriber handed to the caller; everything is the shared subscriber's, and dropping it
// does not close it.
template <class T, class ST>
using OpcUaSubscriberDelegator = ForwardingSubscriber<T, OpcUaSubscriber<T, ST>>;

// What the exported subscriber factory of a topic type does.
template <class T, class ST>
Subscriber<T>* createOpcUaSubscriber(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                     const Dax::Properties& properties, const std::shared_ptr<OpcUaDax>& dax) {
  auto subscriber = std::make_shared<OpcUaSubscriber<T, ST>>(uri, qos, properties, dax);
  auto delegator = std::make_unique<OpcUaSubscriberDelegator<T, ST>>(subscriber);
  subscriber->setInitialized();
  return delegator.release();
}

}  // namespace orv::dax::ps
