// Publisher of one LCS topic over OPC UA: each sample is one Write of all the topic's nodes.
//
// Threads: publish waits on the caller's thread for the Write up to its timeout; with timeout
// 0 it returns at once and the response is checked on the client's completion thread (the
// check holds the publisher alive). The publisher starts no thread and keeps no queue.
// Locks: close lock, then list lock, then an instance publisher's lock; an instance publisher
// holds its lock for its whole publish.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <log4cplus/loggingmacros.h>

#include "dax/ps/ForwardingPublisher.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/detail/OpcUaBasePubSub.h"

namespace orv::dax::ps {

template <class T, class ST>
class OpcUaInstancePublisher;

namespace opcua {

// A source time (seconds since 1970) as an OPC UA date-time (100 ns ticks since 1601) and the
// 10 ps intervals below it. DaxException "Invalid source timestamp <s>" when the ticks are no
// 64-bit integer (NaN, infinite, or too far from 1970).
struct SourceStamp {
  UA_DateTime ticks;
  UA_UInt16 picoseconds;
};
inline SourceStamp sourceStamp(double seconds) {
  const double x = seconds * 1e7;
  const double whole = std::floor(x);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(whole >= -kTwoTo63 && whole < kTwoTo63) ||
      static_cast<std::int64_t>(whole) > std::numeric_limits<std::int64_t>::max() - UA_DATETIME_UNIX_EPOCH) {
    std::ostringstream text;
    text.precision(17);
    text << "Invalid source timestamp " << seconds;
    orv::dax::throw_exception(DaxException(text.str()));
  }
  return {static_cast<UA_DateTime>(whole) + UA_DATETIME_UNIX_EPOCH, static_cast<UA_UInt16>((x - whole) * 1e4)};
}

}  // namespace opcua

template <class T, class ST>
class OpcUaPublisher : public internal::OpcUaBasePubSub<T, ST>,
                       public Publisher<T>,
                       public std::enable_shared_from_this<OpcUaPublisher<T, ST>> {
  using Base = internal::OpcUaBasePubSub<T, ST>;

 public:
  OpcUaPublisher(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                 const Dax::Properties& properties, const std::shared_ptr<OpcUaDax>& dax)
      : Base(uri, qos, properties, dax), m_logger(log4cplus::Logger::getInstance("daxOpcuaPublisher")) {
    LOG4CPLUS_TRACE(m_logger, "Publisher for " << uri.string() << " created");
  }

  ~OpcUaPublisher() override {
    if (this->m_state.load() != internal::OPCUA_CLOSED) closeInstances();
  }

  std::shared_ptr<Dax> getDax() const override { return this->m_dax; }

  // The instance publisher shares this publisher.
  std::unique_ptr<InstancePublisher<T>> createInstancePublisher(const T& instance) override;

  void publish(const T& data, const std::chrono::milliseconds& timeout) override {
    internalPublish(data, timeout, boost::none);
  }
  void publish(double sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) override {
    internalPublish(data, timeout, sourceTimestamp);
  }

  std::shared_ptr<T> createDataEntity() override {
    this->checkState();
    return opcua::createDataEntityInternal<T, ST>(m_logger);
  }

  // A second close does nothing.
  void close() override {
    if (this->m_state.load() == internal::OPCUA_CLOSED) return;
    closeInstances();
  }

  // One Write of the sample; a negative timeout is not refused (its wait has already expired).
  void internalPublish(const T& data, const std::chrono::milliseconds& timeout, boost::optional<double> sourceTime) {
    this->checkState();
    const ST& sample = opcua::obtainImpl<T, ST>(data, m_logger);
    const UA_DataValue* records = sample.getOpcUaDataValues();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::size_t n = this->m_nodes.size();
    std::vector<UA_WriteValue> values(n);
    const opcua::SourceStamp stamp = sourceTime ? opcua::sourceStamp(*sourceTime) : opcua::SourceStamp{0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      UA_WriteValue& w = values[i];
      w.nodeId = *this->m_nodes[i];
      w.attributeId = 13;  // Value
      w.value = records[i];
      if (sourceTime) {
        w.value.sourceTimestamp = stamp.ticks;
        w.value.sourcePicoseconds = stamp.picoseconds;
        w.value.hasSourceTimestamp = true;
        w.value.hasSourcePicoseconds = true;
      }
    }
    auto response = this->m_client->writeValuesAsync(values.data(), n, deadline);
    if (timeout.count() != 0) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (response.wait_for(boost::chrono::nanoseconds(left.count())) != boost::future_status::ready) {
        orv::dax::throw_exception(TimeoutException("timeout when publishing"));
      }
      checkWriteResponse(std::move(response));
      return;
    }
    response.then(boost::launch::sync, [self = this->shared_from_this()](WriteFuture f) {
      try {
        self->checkWriteResponse(std::move(f));
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(self->m_logger, e.what());
      } catch (...) {
      }
    });
  }

  // "OpcUaPublisher for nodes" and every node id.
  std::string publisherId() const {
    std::string id = "OpcUaPublisher for nodes";
    for (const auto& node : this->m_nodes) id += " " + util::nodeIdToString(*node);
    return id;
  }

 private:
  using WriteFuture = boost::future<util::UaCpp<UA_WriteResponse>>;
  friend class OpcUaInstancePublisher<T, ST>;

  void checkWriteResponse(WriteFuture response) {
    const auto r = response.get();
    const std::string uri = " Uri:" + this->m_uri.string();
    if (r->responseHeader.serviceResult != UA_STATUSCODE_GOOD) {
      throw std::runtime_error(publisherId() + ": write returned " +
                               UA_StatusCode_name(r->responseHeader.serviceResult) + uri);
    }
    if (r->resultsSize != this->m_nodes.size()) {
      throw std::runtime_error(publisherId() + ": write returned " + std::to_string(r->resultsSize) + " results, " +
                               "expected " + std::to_string(this->m_nodes.size()) + uri);
    }
    for (std::size_t i = 0; i < r->resultsSize; ++i) {
      if (r->results[i] != 0) {
        throw std::runtime_error(publisherId() + ": failed to write to node " +
                                 util::nodeIdToString(*this->m_nodes[i]) + ": " + UA_StatusCode_name(r->results[i]) +
                                 uri);
      }
    }
  }

  void closeInstances();
  void add(OpcUaInstancePublisher<T, ST>* p) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_instances.push_back(p);
  }
  void remove(OpcUaInstancePublisher<T, ST>* p) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_instances.remove(p);
  }

  log4cplus::Logger m_logger;
  std::mutex m_closeMutex;
  std::list<OpcUaInstancePublisher<T, ST>*> m_instances;
  std::mutex m_listMutex;
};

// A publisher bound to one instance; publishes through the shared publisher.
template <class T, class ST>
class OpcUaInstancePublisher : public InstancePublisher<T> {
 public:
  OpcUaInstancePublisher(std::shared_ptr<OpcUaPublisher<T, ST>> publisher, const T& instance)
      : m_logger(log4cplus::Logger::getInstance("daxOpcuaInstancePublisher")), m_publisher(std::move(publisher)) {
    m_instance = opcua::obtainImpl<T, ST>(instance, m_logger);
  }

  ~OpcUaInstancePublisher() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
    }
    m_publisher->remove(this);
  }

  std::shared_ptr<Dax> getDax() const override { return m_publisher->getDax(); }

  void publish(const T& data, const std::chrono::milliseconds& timeout) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    checkState();
    m_publisher->internalPublish(data, timeout, boost::none);
  }
  void publish(double sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    checkState();
    m_publisher->internalPublish(data, timeout, sourceTimestamp);
  }

  std::shared_ptr<T> createDataEntity() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    checkState();
    return std::make_shared<ST>(m_instance);
  }

  void close() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
  }

 private:
  void checkState() {
    if (m_closed.load()) {
      LOG4CPLUS_ERROR(m_logger, "InstanceOpcUaPublisher closed");
      orv::dax::throw_exception(IllegalStateException("InstanceOpcUaPublisher closed"));
    }
  }

  log4cplus::Logger m_logger;
  std::shared_ptr<OpcUaPublisher<T, ST>> m_publisher;
  std::atomic<bool> m_closed{false};
  std::mutex m_mutex;
  ST m_instance;
};

template <class T, class ST>
void OpcUaPublisher<T, ST>::closeInstances() {
  std::lock_guard<std::mutex> closeLock(m_closeMutex);
  {
    std::lock_guard<std::mutex> listLock(m_listMutex);
    for (auto* instance : m_instances) instance->close();
  }
  this->m_state.store(internal::OPCUA_CLOSED);
}

template <class T, class ST>
std::unique_ptr<InstancePublisher<T>> OpcUaPublisher<T, ST>::createInstancePublisher(const T& instance) {
  auto created = std::make_unique<OpcUaInstancePublisher<T, ST>>(this->shared_from_this(), instance);
  add(created.get());
  return created;
}

// What the factory returns: everything is the shared publisher's.
template <class T, class ST>
using OpcUaPublisherDelegator = ForwardingPublisher<T, OpcUaPublisher<T, ST>>;

// What the exported publisher factory of a topic type does.
template <class T, class ST>
Publisher<T>* createOpcUaPublisher(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                                   const Dax::Properties& properties, const std::shared_ptr<OpcUaDax>& dax) {
  auto publisher = std::make_shared<OpcUaPublisher<T, ST>>(uri, qos, properties, dax);
  auto delegator = std::make_unique<OpcUaPublisherDelegator<T, ST>>(publisher);
  publisher->setInitialized();
  return delegator.release();
}

}  // namespace orv::dax::ps
