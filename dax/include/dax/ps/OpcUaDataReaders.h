// Reading a topic from the OPC UA server for the subscribers: a poller reads all nodes in one
// Read (periodically, or 1 ms after the last change the monitored items report) and hands a
// sample on when the newest source time has advanced; a monitor holds the monitored items and
// watches the connection.
//
// Threads: monitored-item and connection callbacks run on the client's notification thread;
// timers, Reads and their checks on the middleware's I/O thread, where a Read blocks until it
// completes or the period passes. The poller lives in a shared pointer that every pending
// handler holds, so nothing runs on a destroyed poller; stop() ends its reads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/OpcUaDax.h"
#include "dax/ps/detail/OpcUaBasePubSub.h"
#include "dax/util/OpcUaClient.h"
#include "dax/util/OpcUaUtil.h"

namespace orv::dax::ps::opcua {

using NodeList = std::vector<util::UaCpp<UA_NodeId, std::shared_ptr<UA_NodeId>>>;

// "<prefix> for nodes" and every node id.
inline std::string nodesId(const char* prefix, const NodeList& nodes) {
  std::string id = std::string(prefix) + " for nodes";
  for (const auto& node : nodes) id += " " + util::nodeIdToString(*node);
  return id;
}

// What a poller does with the outcome of a Read, and a monitor with what it is notified of.
template <class ST>
class ReadSink {
 public:
  virtual ~ReadSink() = default;
  virtual void sample(std::unique_ptr<ST> sample, double sourceTime) = 0;
  // A Read that timed out (timedOut), failed with a logged status, or raised.
  virtual void failed(bool timedOut, bool logged) = 0;
  // Whether the poller warns of a Read that timed out.
  virtual bool warnsOfTimeouts() const { return true; }
  // A topic of one node: the sample from the notified value itself; `logger` is the monitor's.
  virtual void value(UA_DataValue* value, log4cplus::Logger& logger) = 0;
  // Whether the monitor watches the connection and reports its loss through lost().
  virtual bool watchesConnection() const { return false; }
  virtual void lost() {}
};

// The poller of a subscriber's kind (OpcUaDataPoller, OpcUaMrvDataPoller): Sink is what its
// outcomes go to.
template <class ST, class Sink>
class Poller : public std::enable_shared_from_this<Poller<ST, Sink>> {
  static_assert(std::is_base_of_v<ReadSink<ST>, Sink>);

 public:
  // A period below 1 ms: reads only when triggered, with a time-out of 1000 ms.
  Poller(const char* loggerName, std::string id, std::shared_ptr<OpcUaDax> dax,
         std::shared_ptr<util::OpcUaClient> client, const NodeList& nodes, std::chrono::milliseconds period,
         std::shared_ptr<Sink> sink)
      : m_logger(log4cplus::Logger::getInstance(loggerName)),
        m_id(std::move(id)),
        m_dax(std::move(dax)),
        m_client(std::move(client)),
        m_nodes(nodes),
        m_period(period.count() < 1 ? std::chrono::milliseconds(1000) : period),
        m_periodic(period.count() >= 1),
        m_reads(util::OpcUaClient::makeReadValueIds(m_nodes)),
        m_timer(m_dax->getIoContext()),
        m_sink(std::move(sink)) {}

  void start() {
    if (m_periodic) boost::asio::post(m_dax->getIoContext(), [self = this->shared_from_this()] { self->periodicPoll(); });
  }

  // No Read starts afterwards; a pending wait is cancelled.
  void stop() {
    m_stopped = true;
    boost::asio::post(m_dax->getIoContext(), [self = this->shared_from_this()] { self->m_timer.cancel(); });
  }

  // From any thread: one Read 1 ms after the last trigger of a burst.
  void postTriggeredPoll() {
    boost::asio::post(m_dax->getIoContext(), [self = this->shared_from_this()] { self->scheduleTriggeredPoll(); });
  }

  const std::string& pollerId() const { return m_id; }

 private:
  void periodicPoll() {
    if (m_stopped) return;
    poll();
    if (m_stopped) return;
    m_timer.expires_after(m_period);
    m_timer.async_wait(
        [self = this->shared_from_this()](const boost::system::error_code& ec) { self->onPeriodicPollTimer(ec); });
  }

  void onPeriodicPollTimer(const boost::system::error_code& ec) {
    if (ec != boost::asio::error::operation_aborted) periodicPoll();
  }

  // A new expiry cancels the wait still pending, so a burst of triggers gives one Read.
  void scheduleTriggeredPoll() {
    if (m_stopped) return;
    m_timer.expires_after(std::chrono::milliseconds(1));
    m_timer.async_wait(
        [self = this->shared_from_this()](const boost::system::error_code& ec) { self->onTriggerPollTimer(ec); });
  }

  void onTriggerPollTimer(const boost::system::error_code& ec) {
    if (ec != boost::asio::error::operation_aborted && !m_stopped) poll();
  }

  void poll() {
    try {
      const auto deadline = std::chrono::steady_clock::now() + m_period;
      auto future = m_client->readValuesAsync(m_reads.data(), m_reads.size(), deadline);
      const auto left = deadline - std::chrono::steady_clock::now();
      if (future.wait_for(boost::chrono::nanoseconds(left.count())) != boost::future_status::ready) {
        if (m_sink->warnsOfTimeouts()) LOG4CPLUS_WARN(m_logger, "Msg:" << m_id << ": read timed out");
        m_sink->failed(true, true);
        return;
      }
      const auto r = future.get();
      if (r->responseHeader.serviceResult != UA_STATUSCODE_GOOD) {
        LOG4CPLUS_ERROR(m_logger, "Msg:" << m_id << ": read returned "
                                         << UA_StatusCode_name(r->responseHeader.serviceResult));
        m_sink->failed(false, true);
        return;
      }
      if (r->resultsSize != m_nodes.size()) {
        LOG4CPLUS_ERROR(m_logger, "Msg:" << m_id << ": read returned " << r->resultsSize << " values, "
                                         << "expected " << m_nodes.size());
        m_sink->failed(false, true);
        return;
      }
      for (std::size_t i = 0; i < r->resultsSize; ++i) {
        const UA_DataValue& v = r->results[i];
        const UA_StatusCode status = v.hasStatus ? v.status : UA_STATUSCODE_GOOD;
        if (status != UA_STATUSCODE_GOOD) {
          LOG4CPLUS_ERROR(m_logger, "Msg:" << m_id << ": failed to read node " << util::nodeIdToString(*m_nodes[i])
                                           << ": " << UA_StatusCode_name(status));
          m_sink->failed(false, true);
          return;
        }
      }
      const double sourceTime = util::maxDataTimestamp(r);
      if (m_newest == 0.0 || m_newest < sourceTime) {
        m_newest = sourceTime;
        auto sample = std::make_unique<ST>();
        sample->setOpcUaDataValues(r->results);
        m_sink->sample(std::move(sample), sourceTime);
      }
    } catch (...) {
      m_sink->failed(false, false);
    }
  }

  log4cplus::Logger m_logger;
  const std::string m_id;
  const std::shared_ptr<OpcUaDax> m_dax;
  const std::shared_ptr<util::OpcUaClient> m_client;
  const NodeList m_nodes;  // the read descriptions refer to these
  const std::chrono::milliseconds m_period;
  const bool m_periodic;
  const std::vector<UA_ReadValueId> m_reads;
  double m_newest = 0.0;  // I/O thread only
  boost::asio::steady_timer m_timer;
  std::atomic<bool> m_stopped{false};
  const std::shared_ptr<Sink> m_sink;
};

// The monitor of a subscriber's kind (OpcUaDataMonitor, OpcUaMrvDataMonitor): the monitored
// items of a topic's nodes, whose change triggers the poller's Read or, for a topic of one node
// (no poller), gives the sample itself; and the connection, when the sink watches it.
//
// A handler may run while its monitor is destroyed from inside it (a user's callback closing the
// subscriber: the registration then does not wait), so it touches no member after handing on.
template <class ST, class Sink>
class MonitoredItems {
 public:
  using DataPoller = Poller<ST, Sink>;

  // Raises when the server refuses an item while the client is connected.
  MonitoredItems(const char* loggerName, util::OpcUaClient& client, const NodeList& nodes,
                 std::chrono::milliseconds samplingInterval, const std::shared_ptr<DataPoller>& poller,
                 std::shared_ptr<Sink> sink)
      : m_logger(log4cplus::Logger::getInstance(loggerName)),
        m_poller(poller),
        m_hasPoller(poller != nullptr),
        m_sink(std::move(sink)) {
    if (m_sink->watchesConnection()) {
      m_connection = client.addConnectionCallback([this](bool connected) { onConnectionStatusChange(connected); });
    }
    for (const auto& node : nodes) {
      m_items.push_back(
          client.monitor(*node, samplingInterval, [this](UA_DataValue* value) { onMonitoredDataChange(value); }));
    }
    if (client.isConnected()) awaitCreation();
  }

  MonitoredItems(const MonitoredItems&) = delete;
  MonitoredItems& operator=(const MonitoredItems&) = delete;

 private:
  void onMonitoredDataChange(UA_DataValue* value) {
    if (m_hasPoller) {
      if (auto poller = m_poller.lock()) poller->postTriggeredPoll();
      return;
    }
    auto sink = m_sink;
    auto logger = m_logger;
    sink->value(value, logger);
  }

  void onConnectionStatusChange(bool connected) {
    if (connected) return;
    auto sink = m_sink;
    sink->lost();
  }

  // Bounded: an item the server has not answered for by then is left to the client.
  void awaitCreation() {
    const auto until = boost::chrono::steady_clock::now() + boost::chrono::seconds(10);
    for (const auto& item : m_items) {
      auto created = item.get()->created;
      if (created.valid() && created.wait_until(until) == boost::future_status::ready) created.get();
    }
  }

  log4cplus::Logger m_logger;  // the monitor's, named for configuration; a single-node subscriber logs to it
  const std::weak_ptr<DataPoller> m_poller;
  const bool m_hasPoller;
  const std::shared_ptr<Sink> m_sink;
  // Destroyed first: no handler runs once these are gone.
  util::OpcUaClient::ConnectionHandle m_connection;
  std::vector<util::OpcUaClient::MonitorHandle> m_items;
};

}  // namespace orv::dax::ps::opcua
