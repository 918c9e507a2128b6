/*
 * Reads and writes a fixed list of OPC UA node values, one request each, filling or draining a
 * data entity whose first fields match those nodes. The constructor takes node ids and endpoint
 * from the URI, builds the read ids once and gets a client from the middleware. read() and write()
 * send an async request, wait up to the reply time in wait(), check the service result and each
 * node's status, and map values by index to the entity's fields. The exported factory at the end
 * lets the middleware create this class by type name.
 */
#include "OpcUaDataAccessSync.h"

#include <limits>
#include <stdexcept>
#include <string>

#include <dax/DaxException.h>
#include <dax/OpcUaDax.h>
#include <dax/OpcUaUriHelper.h>
#include <dax/PluginContract.h>
#include <dax/ps/OpcUaSerializer.h>
#include <dax/util/DaxUtil.h>
#include <dax/util/OpcUaUtil.h>

namespace orv::dax {
// Library and type name under which this DataAccessSync client type is found.
template <>
const char* DaxTypeTraits<rr::da::DataAccessSync, true>::libraryName = "da";
template <>
const char* DaxTypeTraits<rr::da::DataAccessSync, true>::name = "DataAccessSync";
}  // namespace orv::dax

namespace orv::dax::rr::da {

namespace {

// The OPC UA attribute id of a node's Value.
constexpr UA_UInt32 kValueAttribute = 13;
// Stands for "no limit" where the client wants a point in time.
constexpr std::chrono::hours kNoLimit{24 * 365};

// Data values that this code owns, cleared when it goes.
class DataValues {
 public:
  // Each value starts initialised, so the destructor can clear every one, filled or not.
  explicit DataValues(std::size_t count) : m_values(count) {
    for (auto& v : m_values) UA_DataValue_init(&v);
  }
  ~DataValues() {
    for (auto& v : m_values) UA_DataValue_clear(&v);
  }
  DataValues(const DataValues&) = delete;
  DataValues& operator=(const DataValues&) = delete;
  UA_DataValue& operator[](std::size_t i) { return m_values[i]; }
  const UA_DataValue* data() const { return m_values.data(); }

 private:
  std::vector<UA_DataValue> m_values;
};

// The const_cast lets read and write share this check; write binds the result to a const
// reference.
ps::OpcUaSerializer& serializerOf(const ps::DataEntityBase& entity, std::size_t nodes) {
  auto* serializer = dynamic_cast<ps::OpcUaSerializer*>(const_cast<ps::DataEntityBase*>(&entity));
  if (serializer == nullptr) throw std::invalid_argument("data access needs a data entity of the OPC UA middleware");
  const std::size_t fields = serializer->getDataValueCount();
  // The entity may have more fields than the URI names nodes: read keeps the extra fields as they
  // are and write does not send them.
  if (fields < nodes) {
    throw std::invalid_argument("data-access URI names " + std::to_string(nodes) + " nodes, but the data entity has " +
                                std::to_string(fields) + " fields");
  }
  return *serializer;
}

[[noreturn]] void raise(UA_StatusCode status, const std::string& what) {
  throw util::OpcUaException(status, what + ": " + UA_StatusCode_name(status));
}

void checkService(const UA_ResponseHeader& header, std::size_t results, std::size_t expected, const char* what) {
  // A bad service result fails the whole call before any per-node result is looked at; a count
  // mismatch is a plain runtime_error.
  if (UA_StatusCode_isBad(header.serviceResult)) raise(header.serviceResult, std::string("data access ") + what + " failed");
  if (results != expected) {
    throw std::runtime_error(std::string("data access ") + what + ": " + std::to_string(expected) + " results expected, " +
                             std::to_string(results) + " received");
  }
}

}  // namespace

OpcUaDataAccessSync::OpcUaDataAccessSync(const Uri& uri, const Dax::RrQoSList& qos, const Dax::Properties& properties,
                                         const std::shared_ptr<OpcUaDax>& middleware)
    : m_middleware(middleware) {
  if (!m_middleware) throw std::invalid_argument("data access needs the OPC UA middleware");
  if (!OpcUaUriHelper::isReqResUri(uri)) {
    throw std::invalid_argument("URI is not a data-access URI. Uri:" + uri.string());
  }
  const std::string endpoint = util::checkUri(uri, false, true);
  m_nodes = util::getNodeIds(uri);
  m_readIds = util::OpcUaClient::makeReadValueIds(m_nodes);
  const std::int64_t replyTime = util::getReplyTimeQoS(qos);
  // INT32_MAX from getReplyTimeQoS means no reply time: m_replyTimeMs stays empty and wait() then
  // blocks without limit.
  if (replyTime != std::numeric_limits<std::int32_t>::max()) m_replyTimeMs = replyTime;
  // Asked for last, once every URI check has passed.
  m_client = m_middleware->getClient(endpoint, properties);
}

void* OpcUaDataAccessSync::createDataEntity(const std::string& libraryName, const std::string& name) {
  return m_middleware->createDataEntity(libraryName, name);
}

std::chrono::steady_clock::time_point OpcUaDataAccessSync::submitDeadline() const {
  const auto now = std::chrono::steady_clock::now();
  // Without a reply time the client still gets a deadline, one year ahead.
  return m_replyTimeMs ? now + std::chrono::milliseconds(*m_replyTimeMs) : now + kNoLimit;
}

template <class Response>
Response OpcUaDataAccessSync::wait(boost::future<Response> reply, const char* what) const {
  // Waits only when a reply time is set, e.g. a future not ready after 500 ms becomes a
  // TimeoutException; otherwise get() below blocks until the reply.
  if (m_replyTimeMs &&
      reply.wait_for(boost::chrono::milliseconds(*m_replyTimeMs)) != boost::future_status::ready) {
    throw_exception(TimeoutException("timeout when waiting for data"));
  }
  Response response = reply.get();
  // An empty response handle means the client produced no response.
  if (!response) throw std::runtime_error(std::string("data access ") + what + ": no response");
  return response;
}

bool OpcUaDataAccessSync::read(ps::DataEntityBase& entity, SampleInfo& info) {
  const std::size_t n = m_nodes.size();
  ps::OpcUaSerializer& serializer = serializerOf(entity, n);
  // One read of all n nodes; its results follow the order of m_readIds, built from m_nodes.
  auto response = wait(m_client->readValuesAsync(m_readIds.data(), n, submitDeadline()), "read");
  checkService(response->responseHeader, response->resultsSize, n, "read");
  bool allGood = true;
  for (std::size_t i = 0; i < n; ++i) {
    const UA_DataValue& value = response->results[i];
    // A value without a status counts as good.
    if (!value.hasStatus) continue;
    // A bad status on any node throws and leaves the entity untouched; an uncertain one only makes
    // the result false.
    if (UA_StatusCode_isBad(value.status)) raise(value.status, "data access read of " + util::nodeIdToString(*m_nodes[i]) + " failed");
    allGood = allGood && UA_StatusCode_isGood(value.status);
  }

  // The entity takes all its fields at once: the named ones from the response when the
  // value has the field's type, every other one from a copy of its own value (never from a
  // view of the field it refills).
  const std::size_t fields = serializer.getDataValueCount();
  DataValues values(fields);
  const UA_DataValue* current = serializer.getOpcUaDataValues();
  // Taken before the values are swapped out of the response, which would lose their timestamps.
  const double newest = util::maxDataTimestamp(*response);
  for (std::size_t i = 0; i < fields; ++i) {
    const bool named = i < n;
    // Types are compared by their UA_DataType pointer; a node whose value has another type keeps
    // the field's current value and makes read return false.
    if (named && response->results[i].value.type == current[i].value.type) {
      // The swap moves the value out of the response without a copy, leaving an empty value behind
      // for the response to free.
      std::swap(values[i], response->results[i]);
      continue;
    }
    if (named) allGood = false;
    // A failed copy means out of memory; values already gathered are cleared by DataValues.
    if (UA_DataValue_copy(&current[i], &values[i]) != UA_STATUSCODE_GOOD) throw std::bad_alloc();
  }
  // All fields are set at once, so a throw above leaves the entity as it was.
  serializer.setOpcUaDataValues(values.data());
  info.sourceTimestamp = newest;
  return allGood;
}

void OpcUaDataAccessSync::write(const ps::DataEntityBase& entity) {
  const std::size_t n = m_nodes.size();
  const ps::OpcUaSerializer& serializer = serializerOf(entity, n);
  const UA_DataValue* current = serializer.getOpcUaDataValues();
  // Views of the node ids and of the entity's fields: the request is encoded before the
  // call returns.
  std::vector<UA_WriteValue> request(n);
  for (std::size_t i = 0; i < n; ++i) {
    UA_WriteValue_init(&request[i]);
    // Plain struct assignment shares the node id and value; nothing clears request, so that memory
    // stays owned by m_nodes and the entity.
    request[i].nodeId = *m_nodes[i];
    request[i].attributeId = kValueAttribute;
    request[i].value = current[i];
  }
  auto response = wait(m_client->writeValuesAsync(request.data(), n, submitDeadline()), "write");
  checkService(response->responseHeader, response->resultsSize, n, "write");
  // One status per node; the first bad one throws and names its node, while other nodes may have
  // been written.
  for (std::size_t i = 0; i < n; ++i) {
    const UA_StatusCode status = response->results[i];
    if (UA_StatusCode_isBad(status)) raise(status, "data access write of " + util::nodeIdToString(*m_nodes[i]) + " failed");
  }
}

}  // namespace orv::dax::rr::da

// Found by OpcUaDax::createClient for the type names of DataAccessSync.
DAX_EXPORT orv::dax::rr::da::DataAccessSync* generated_opcua_Client_DataAccessSync(
    const orv::dax::Uri& uri, const orv::dax::Dax::RrQoSList& qos, const orv::dax::Dax::Properties& properties,
    const std::shared_ptr<orv::dax::OpcUaDax>& middleware) {
  // The caller takes ownership of the new object.
  return new orv::dax::rr::da::OpcUaDataAccessSync(uri, qos, properties, middleware);
}
DAX_CHECK_FACTORY(generated_opcua_Client_DataAccessSync,
                  orv::dax::plugin::ClientFactory<orv::dax::rr::da::DataAccessSync, orv::dax::OpcUaDax>);
