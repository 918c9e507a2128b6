// What every OPC UA publisher and subscriber of a topic keeps: its creation arguments, the
// nodes of the topic URI (node i carries field i), the OPC UA client of the server and the
// entity state; plus the helpers that accept and make samples of the binding's class.
//
// Threads: construction on the factory's caller; the nodes and the client never change
// afterwards, so any thread may read them. The state is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <network/uri.hpp>
#include <open62541/types.h>

#include "dax/Dax.h"
#include "dax/DaxException.h"
#include "dax/OpcUaDax.h"
#include "dax/OpcUaUriHelper.h"
#include "dax/ps/qos/QoS.h"
#include "dax/util/OpcUaClient.h"
#include "dax/util/OpcUaUtil.h"

namespace orv::dax::ps::opcua {

// The sample as the OPC UA class; a sample of another implementation is refused.
template <class T, class ST>
const ST& obtainImpl(const T& value, log4cplus::Logger& logger) {
  const ST* impl = dynamic_cast<const ST*>(&value);
  if (impl == nullptr) {
    static const char* const kText = "data type for instance or value is incorrect. Not a OpcUa supported type";
    LOG4CPLUS_ERROR(logger, kText);
    orv::dax::throw_exception(IllegalStateException(kText));
  }
  return *impl;
}

// A new zeroed sample in one allocation, as the topic type.
template <class T, class ST>
std::shared_ptr<T> createDataEntityInternal(log4cplus::Logger&) {
  return std::make_shared<ST>();
}

// A new zeroed sample under unique ownership.
template <class ST>
std::unique_ptr<ST> createDataEntityImpl(log4cplus::Logger&) {
  return std::make_unique<ST>();
}

}  // namespace orv::dax::ps::opcua

namespace orv::dax::ps::internal {

enum OpcUaEntityState : std::int32_t { OPCUA_INITIALIZING = 0, OPCUA_INITIALIZED = 1, OPCUA_CLOSED = 2 };

template <class T, class ST>
class OpcUaBasePubSub {
 public:
  using NodeList = std::vector<util::UaCpp<UA_NodeId, std::shared_ptr<UA_NodeId>>>;

  OpcUaBasePubSub(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos,
                  const Dax::Properties& properties, const std::shared_ptr<OpcUaDax>& dax)
      : m_baseLogger(log4cplus::Logger::getInstance("daxOpcuaBasePubSub")),
        m_uri(uri),
        m_qos(qos),
        m_properties(properties),
        m_dax(dax) {
    if (!OpcUaUriHelper::isPubSubUri(uri)) {
      throw std::invalid_argument("URI is not publish/subscribe URI uri:" + uri.string());
    }
    util::checkUri(uri, false, true);
    m_nodes = util::getNodeIds(uri);
    const std::size_t fields = ST().getDataValueCount();
    if (m_nodes.size() != fields) {
      throw std::invalid_argument("number of OPC-UA nodes in the URI (" + std::to_string(m_nodes.size()) + ") " +
                                  "does not match the number of fields in the data type " + "(" +
                                  std::to_string(fields) + ")" + " Uri:" + uri.string());
    }
    m_client = dax->getClient("opc.tcp://" + uri.authority() + uri.path(), properties);
  }
  virtual ~OpcUaBasePubSub() = default;
  OpcUaBasePubSub(const OpcUaBasePubSub&) = delete;
  OpcUaBasePubSub& operator=(const OpcUaBasePubSub&) = delete;

  void checkState() const {
    switch (m_state.load()) {
      case OPCUA_INITIALIZED:
        return;
      case OPCUA_CLOSED:
        fail("Entity closed.");
      default:
        fail("Entity is not INITIALIZED.");
    }
  }

  void setInitialized() { m_state.store(OPCUA_INITIALIZED); }

 protected:
  log4cplus::Logger m_baseLogger;
  std::atomic<std::int32_t> m_state{OPCUA_INITIALIZING};
  Uri m_uri;
  std::vector<std::shared_ptr<qos::QoS>> m_qos;
  Dax::Properties m_properties;
  std::shared_ptr<OpcUaDax> m_dax;
  NodeList m_nodes;
  std::shared_ptr<util::OpcUaClient> m_client;

 private:
  [[noreturn]] void fail(const char* text) const {
    const std::string message = std::string(text) + " Uri:" + m_uri.string();
    LOG4CPLUS_ERROR(m_baseLogger, message);
    orv::dax::throw_exception(IllegalStateException(message));
  }
};

}  // namespace orv::dax::ps::internal
