// A request/reply server of a middleware, obtained from Dax::createServer.
#pragma once

#include <memory>
#include <string>

namespace orv {
namespace dax {
namespace rr {

class RrEntity;

class Server {
 public:
  virtual ~Server() = default;
  // Serves `service` under `name` (for ZPB: the path of the request/reply URI, e.g.
  // "/SaCmds"); libraryName and typeName are the trait strings of the service interface
  // (e.g. "brixlcsif", "brixlcsif_SaCmds") that select the plug-in's registration export.
  // The server keeps a shared reference to the service. Raises DaxException on refusal.
  virtual void registerService(const std::string& name, std::shared_ptr<RrEntity> service,
                               const std::string& libraryName, const std::string& typeName) = 0;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
