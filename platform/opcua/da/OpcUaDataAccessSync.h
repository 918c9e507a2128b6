// The OPC UA implementation of the synchronous data-access client (see DataAccessSync.h):
// one Read or Write request of the URI's nodes per call, on the middleware's shared client
// of the server.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <dax/Dax.h>
#include <dax/rr/da/DataAccessSync.h>
#include <dax/util/OpcUaClient.h>

namespace orv::dax {
class OpcUaDax;
}

namespace orv::dax::rr::da {

class OpcUaDataAccessSync : public DataAccessSync {
 public:
  // Raises std::invalid_argument for a URI that is not an "opc.rr" URI with a host, a port
  // and at least one node; errors of the middleware's client creation pass through.
  OpcUaDataAccessSync(const Uri& uri, const Dax::RrQoSList& qos, const Dax::Properties& properties,
                      const std::shared_ptr<OpcUaDax>& middleware);

  void* createDataEntity(const std::string& libraryName, const std::string& name) override;
  bool read(ps::DataEntityBase& entity, SampleInfo& info) override;
  void write(const ps::DataEntityBase& entity) override;

 private:
  template <class Response>
  Response wait(boost::future<Response> reply, const char* what) const;
  std::chrono::steady_clock::time_point submitDeadline() const;

  std::shared_ptr<OpcUaDax> m_middleware;
  std::vector<util::OpcUaClient::NodeIdHolder> m_nodes;
  std::vector<UA_ReadValueId> m_readIds;  // refer to m_nodes
  std::optional<std::int64_t> m_replyTimeMs;  // none: no limit
  std::shared_ptr<util::OpcUaClient> m_client;
};

}  // namespace orv::dax::rr::da
