// The abstract middleware object. A back-end (ZPB, OPC UA, DDS) implements it; users reach
// it through QapFactory. Entities are created from the type's two trait strings
// (DaxTypeTraits<T>::libraryName and ::name); the back-end finds the plug-in
// "libdax-{word}-{libraryName}.so.0.2" and calls its export "generated_{word}_{role}_{name}".
//
// Type erasure: every create* method returns the exact pointer value the plug-in factory
// returned (a T* of the requested interface type, e.g. ps::Publisher<X>* or
// brixlcsif::SaCmdsSync*) as void*. Cast it back with static_cast<T*> only to that T, and
// take ownership at once (QapFactory's typed accessors do both).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/uri.hpp"

namespace orv {
namespace dax {

using Uri = network::uri;

namespace ps {
namespace qos {
class QoS;
}
}  // namespace ps
namespace rr {
class RrEntity;
class Server;
namespace qos {
class QoS;
}
}  // namespace rr

class Dax : public std::enable_shared_from_this<Dax> {
 public:
  using Properties = std::map<std::string, std::string>;
  using PsQoSList = std::vector<std::shared_ptr<ps::qos::QoS>>;
  using RrQoSList = std::vector<std::shared_ptr<rr::qos::QoS>>;

  virtual ~Dax() = default;

  // The middleware word used in plug-in file and symbol names ("zpb", "opcua", "dds").
  virtual std::string getWord() const = 0;

  // Publish/subscribe roles. Raise DaxException when the URI does not suit the middleware
  // or the plug-in or its export is missing; plug-in exceptions pass through.
  virtual void* createPublisher(const std::string& libraryName, const std::string& name, const Uri& uri,
                                const PsQoSList& qos, const Properties& properties) = 0;
  virtual void* createSubscriber(const std::string& libraryName, const std::string& name, const Uri& uri,
                                 const PsQoSList& qos, const Properties& properties) = 0;
  virtual void* createMrvSubscriber(const std::string& libraryName, const std::string& name, const Uri& uri,
                                    const PsQoSList& qos, const Properties& properties) = 0;
  // A new empty sample of the topic type (export taking no argument).
  virtual void* createDataEntity(const std::string& libraryName, const std::string& name) = 0;

  // Request/reply client of a client type (e.g. "brixlcsif_SaCmdsSync").
  virtual void* createClient(const std::string& libraryName, const std::string& name, const Uri& uri,
                             const RrQoSList& qos, const Properties& properties) = 0;

  // A request/reply server for the URI's address; services are registered on it.
  // The default refuses: not every middleware serves requests.
  virtual std::shared_ptr<rr::Server> createServer(const Uri& uri, const Properties& properties);
};

}  // namespace dax
}  // namespace orv
