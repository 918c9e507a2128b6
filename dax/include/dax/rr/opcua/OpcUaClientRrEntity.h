// Request/reply client of one service over OPC UA: each command is one Call of the
// (object node, method node) pair that the URI gives for the command's index.
//
// Threads: the entity starts none and holds no lock. A call's result checks and converter run
// on the thread that completes the OPC UA client's future (or at once in the caller when it is
// already complete). Submission waits at most "opc.asyncCallSubmitTimeoutMs" (default 1000);
// the reply time of the QoS list bounds the Call, else the client's "opc.requestTimeoutMs"; a
// negative reply time has run out before the call: it fails at once, unsent.
// Owns: the node ids of the URI; shares the OPC UA client of the endpoint with other entities.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <network/uri.hpp>
#include <open62541/types.h>

#include "dax/Dax.h"
#include "dax/DaxException.h"
#include "dax/OpcUaDax.h"
#include "dax/OpcUaUriHelper.h"
#include "dax/future.h"
#include "dax/OpcUaProperties.h"
#include "dax/ps/OpcUaDaxProperty.h"
#include "dax/rr/ClientRrEntity.h"
#include "dax/rr/qos/QoS.h"
#include "dax/util/DaxUtil.h"
#include "dax/util/OpcUaClient.h"
#include "dax/util/OpcUaUtil.h"

namespace generated::orv::opcua {

// The number of methods of a service, given by its asynchronous client interface.
template <class I>
struct RrInterfaceTraits;

}  // namespace generated::orv::opcua

namespace orv::dax::rr {

namespace opcua {

constexpr std::int64_t kNoReplyTime = 2147483647;

// The reply time of a QoS list, 0 when it gives none.
inline std::int64_t replyTimeOrZero(const qos::QoSList& qos) {
  const std::int64_t r = util::getReplyTimeQoS(qos);
  return r == kNoReplyTime ? 0 : r;
}

}  // namespace opcua

template <class I>
class OpcUaClientRrEntity : public virtual ClientRrEntity {
 public:
  // Views of the node ids the entity keeps.
  struct Method {
    UA_NodeId objectId;
    UA_NodeId methodId;
  };
  template <class R>
  using Converter = std::function<R(const UA_Variant&)>;

  OpcUaClientRrEntity(const Uri& uri, const qos::QoSList& qos, const Dax::Properties& properties,
                      const std::shared_ptr<OpcUaDax>& dax)
      : m_middleware(dax) {
    if (!OpcUaUriHelper::isReqResUri(uri)) {
      throw std::invalid_argument("URI is not request/response URI. Uri:" + uri.string());
    }
    util::checkUri(uri, false, true);
    m_nodeIds = util::getNodeIds(uri);
    if (m_nodeIds.size() % 2 != 0) {
      throw std::invalid_argument("even number of node IDs expected in URI fragment, n pairs of (objectId, methodId)");
    }
    const std::size_t methodCount = ::generated::orv::opcua::RrInterfaceTraits<I>::methodCount();
    const std::size_t pairs = m_nodeIds.size() / 2;
    if (pairs != methodCount) {
      throw std::invalid_argument("interface has " + std::to_string(methodCount) + " methods, but " +
                                  std::to_string(pairs) + " methods specified in URI");
    }
    for (std::size_t k = 0; k < pairs; ++k) m_methods.push_back({*m_nodeIds[2 * k], *m_nodeIds[2 * k + 1]});
    m_client = dax->getClient("opc.tcp://" + uri.authority() + uri.path(), properties);
    m_asyncCallSubmitTimeoutMs = util::getDaxProperty<int>(dax->effectiveProperties(properties),
                                                       orv::dax::opcua::properties::asyncCallSubmitTimeoutMs);
    m_replyTimeMs = opcua::replyTimeOrZero(qos);
  }
  ~OpcUaClientRrEntity() override = default;

  // One Call of method `index` with `arguments` (used only until this returns); the future
  // holds the converter's result for the first output argument.
  template <class R, std::size_t N>
  boost::future<R> callMethodAsync(std::size_t index, UA_Variant (&arguments)[N], Converter<R> converter) {
    const auto client = liveClient();
    UA_CallMethodRequest request{};
    request.objectId = m_methods[index].objectId;
    request.methodId = m_methods[index].methodId;
    request.inputArgumentsSize = N;
    request.inputArguments = arguments;
    auto response = client->callMethodsAsync(
        &request, 1, std::chrono::steady_clock::now() + std::chrono::milliseconds(m_asyncCallSubmitTimeoutMs),
        m_replyTimeMs);
    return response.then(boost::launch::sync,
                         [converter = std::move(converter)](boost::future<util::UaCpp<UA_CallResponse>> f) {
                           return unpackCallResult<R>(std::move(f), converter);
                         });
  }

  template <class R>
  static R unpackCallResult(boost::future<util::UaCpp<UA_CallResponse>> response, const Converter<R>& converter) {
    const util::UaCpp<UA_CallResponse> r = response.get();
    if (r->resultsSize != 1) {
      throw std::runtime_error("unexpected resultsSize in RPC call: " + std::to_string(r->resultsSize));
    }
    const UA_CallMethodResult& result = r->results[0];
    if (result.statusCode != UA_STATUSCODE_GOOD) {
      throw std::runtime_error(std::string("RPC call failed: ") + UA_StatusCode_name(result.statusCode));
    }
    if (result.outputArgumentsSize == 0) throw std::runtime_error("RPC call returned no output argument");
    return converter(result.outputArguments[0]);
  }

  std::shared_ptr<Dax> getDax() const override { return m_middleware; }

  // Lets the OPC UA client go; pending calls complete as the client decides.
  void close() override { std::atomic_store(&m_client, std::shared_ptr<util::OpcUaClient>()); }

  orv::dax::future<void> asyncConnect() override { return liveClient()->asyncConnect(); }

  // Registered until the returned registration goes.
  ListenerRegistration registerConnectionListener(std::function<void(bool)> listener) override {
    auto handle = std::make_shared<util::OpcUaClient::ConnectionHandle>(
        liveClient()->addConnectionCallback(std::move(listener)));
    return ListenerRegistration(std::function<void()>([handle]() mutable { handle.reset(); }));
  }

 private:
  std::shared_ptr<util::OpcUaClient> liveClient() const {
    auto client = std::atomic_load(&m_client);
    if (!client) orv::dax::throw_exception(IllegalStateException("OPC UA client closed"));
    return client;
  }

  std::shared_ptr<OpcUaDax> m_middleware;
  std::vector<util::UaCpp<UA_NodeId, std::shared_ptr<UA_NodeId>>> m_nodeIds;
  std::vector<Method> m_methods;
  std::shared_ptr<util::OpcUaClient> m_client;
  std::int64_t m_asyncCallSubmitTimeoutMs = 1000;
  std::int64_t m_replyTimeMs = 0;
};

// Base of the synchronous clients: waits for a call's future up to the reply time (a negative
// one as 0: it times out at once).
class OpcUaSyncClientBase : public virtual ClientRrEntity {
 public:
  OpcUaSyncClientBase(const qos::QoSList& qos, const std::shared_ptr<OpcUaDax>& dax) : m_middleware(dax) {
    const std::int64_t r = util::getReplyTimeQoS(qos);
    if (r != opcua::kNoReplyTime) m_replyTimeMs = std::max<std::int64_t>(r, 0);
  }
  ~OpcUaSyncClientBase() override = default;

  std::shared_ptr<Dax> getDax() const override { return m_middleware; }

  // The future's value or exception; TimeoutException "timeout when waiting for data" when
  // the reply time passes first (without one, the client's request time-out bounds the call).
  template <class R>
  R unpackAsync(boost::future<R>&& result) {
    if (!m_replyTimeMs) return result.get();
    if (result.wait_for(boost::chrono::milliseconds(*m_replyTimeMs)) != boost::future_status::ready) {
      orv::dax::throw_exception(TimeoutException("timeout when waiting for data"));
    }
    try {
      return result.get();
    } catch (const util::OpcUaResponseTimeout&) {
      // The OPC UA client bounds the call by the same reply time and may give up first; any
      // other failure (not connected in time, connection lost) passes as it came.
      orv::dax::throw_exception(TimeoutException("timeout when waiting for data"));
    }
  }

 private:
  std::shared_ptr<OpcUaDax> m_middleware;
  std::optional<std::int64_t> m_replyTimeMs;  // empty: none
};

}  // namespace orv::dax::rr
