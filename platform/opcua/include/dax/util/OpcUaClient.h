// Asynchronous OPC UA client of one server endpoint (binary protocol, security policy None,
// anonymous). Thread-safe. It connects in the background and reconnects after a loss.
//
// Threads: futures are completed on the client's completion thread; monitored-item and
// connection callbacks run on its notification thread; sockets run on its I/O thread.
// A pending Read, Write or Call keeps the connection and these threads after the client is
// destroyed, until it completes or its time runs out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/thread/future.hpp>

#include <open62541/types.h>
#include <dax/util/NotificationQueue.h>
#include <dax/util/UaCpp.h>

namespace orv {
namespace dax {
namespace opcua {
namespace client {
class ClientCore;
}
}  // namespace opcua

namespace util {

// A failed request or connection: the status code says why.
class OpcUaException : public std::runtime_error {
 public:
  OpcUaException(UA_StatusCode status, const std::string& what) : std::runtime_error(what), m_status(status) {}
  UA_StatusCode status() const { return m_status; }

 private:
  UA_StatusCode m_status;
};

// No response came within the request's time-out (a Call's reply time, or "opc.requestTimeoutMs").
class OpcUaResponseTimeout : public OpcUaException {
 public:
  using OpcUaException::OpcUaException;
};

class OpcUaClient {
 public:
  using Properties = std::map<std::string, std::string>;
  using NodeIdHolder = UaCpp<UA_NodeId, std::shared_ptr<UA_NodeId>>;

  struct MonitoredNode {
    NodeIdHolder nodeId;  // own copy
    std::chrono::milliseconds samplingInterval;
    std::function<void(UA_DataValue*)> callback;
    std::uint32_t clientHandle;
    // Ready once the server has created the item; holds an OpcUaException with the
    // server's status when it refused the item. Pending while the client is not connected.
    boost::shared_future<void> created;
    std::shared_ptr<boost::promise<void>> creation;  // the client's side of `created`
  };
  using ConnectionCallback = std::function<void(bool)>;
  using MonitorHandle = NotificationQueue<MonitoredNode>::Handle;
  using ConnectionHandle = NotificationQueue<ConnectionCallback>::Handle;

  // Waits of the engine that no property sets; tests shorten them.
  struct Timing {
    std::chrono::milliseconds keepAliveInterval{5000};  // longest pause before a keep-alive Read
    std::chrono::milliseconds keepAliveTimeout{5000};   // how long a keep-alive waits for its answer
  };

  // Properties read: opcua::properties::clientTable (dax/OpcUaProperties.h). Throws
  // std::invalid_argument for a malformed endpoint, DaxException for a bad property value.
  explicit OpcUaClient(const std::string& endpoint, const Properties& properties = {});
  OpcUaClient(const std::string& endpoint, const Properties& properties, Timing timing);
  ~OpcUaClient();
  OpcUaClient(const OpcUaClient&) = delete;
  OpcUaClient& operator=(const OpcUaClient&) = delete;

  const std::string& endpoint() const { return m_endpoint; }
  bool isConnected() const;

  // Ready once the client is connected (at once when it already is).
  boost::future<void> asyncConnect();

  // One request each. The request is encoded before the call returns. The deadline bounds
  // the wait for a connection: a request that cannot be sent by then fails with BadTimeout.
  // A server's refusal of the whole request (a service fault) is a response: its
  // responseHeader.serviceResult holds the status, it has no results. The future holds an
  // OpcUaException only when no response came (not connected in time, time-out, lost
  // connection, shutdown, a request or response that cannot be encoded or decoded); for the
  // time-out it is an OpcUaResponseTimeout.
  boost::future<UaCpp<UA_WriteResponse>> writeValuesAsync(const UA_WriteValue* values, std::size_t count,
                                                          std::chrono::steady_clock::time_point deadline);
  // Source and server timestamps are requested.
  boost::future<UaCpp<UA_ReadResponse>> readValuesAsync(const UA_ReadValueId* nodes, std::size_t count,
                                                        std::chrono::steady_clock::time_point deadline);
  // replyTimeMs > 0 bounds the wait for the response; 0 uses the client's request time-out;
  // below 0 the time has run out already: nothing is sent, the future holds OpcUaResponseTimeout.
  boost::future<UaCpp<UA_CallResponse>> callMethodsAsync(const UA_CallMethodRequest* calls, std::size_t count,
                                                         std::chrono::steady_clock::time_point submitDeadline,
                                                         std::int64_t replyTimeMs);

  // Value attribute of each node, same order. The node ids refer to the holders' storage.
  static std::vector<UA_ReadValueId> makeReadValueIds(const std::vector<NodeIdHolder>& nodes);

  // A monitored item on the node's value; the callback gets each new value (valid during
  // the call) on the notification thread until the handle is destroyed. The outcome of its
  // first creation on the server: `handle.get()->created` (later re-creations after a
  // reconnection that the server refuses are logged at WARN).
  MonitorHandle monitor(UA_NodeId node, std::chrono::milliseconds samplingInterval,
                        std::function<void(UA_DataValue*)> callback);
  // Called with true on (re)connection and false on loss; with true at once if connected.
  ConnectionHandle addConnectionCallback(ConnectionCallback callback);

 private:
  std::string m_endpoint;
  std::shared_ptr<opcua::client::ClientCore> m_core;
  std::shared_ptr<const void> m_running;  // shared with pending requests; the last owner shuts down
};

}  // namespace util
}  // namespace dax
}  // namespace orv
