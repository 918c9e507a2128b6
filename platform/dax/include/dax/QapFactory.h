// The process-wide middleware registry. A program loads a middleware (loadDax) and
// registers it under the name that begins the URI schemes it serves ("zpb", "dds", "opc");
// getDax(uri) then picks the middleware by the scheme's text before the first '.'
// ("opc.rr" -> "opc"). The typed accessors create entities through that middleware.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dax/Dax.h"
#include "dax/DaxTypeTraits.h"
#include "dax/PluginContract.h"  // declares the ps templates

namespace orv {
namespace dax {

class QapFactory {
 public:
  static QapFactory& getInstance();

  // Registers `dax` under `name` ([A-Za-z0-9_]+); an existing registration of that name is
  // replaced. Raises DaxException for a bad name or a null middleware.
  void registerDax(const std::string& name, const std::shared_ptr<Dax>& dax);
  // Removes the registration; an unknown name is ignored.
  void unregisterDax(const std::string& name);
  bool isDaxRegistered(const std::string& name) const;
  // Raises DaxException "No middleware registered under name: <name>" when absent.
  std::shared_ptr<Dax> getDax(const std::string& name) const;
  std::shared_ptr<Dax> getDax(const Uri& uri) const;

  // Name of the middleware that serves a URI: its scheme up to the first '.'.
  static std::string middlewareName(const Uri& uri);

  template <class T, bool B = true>
  std::unique_ptr<ps::Publisher<T>> getPublisher(const Uri& uri, const Dax::PsQoSList& qos,
                                                 const Dax::Properties& properties = {}) const {
    return std::unique_ptr<ps::Publisher<T>>(static_cast<ps::Publisher<T>*>(getDax(uri)->createPublisher(
        DaxTypeTraits<T, B>::libraryName, DaxTypeTraits<T, B>::name, uri, qos, properties)));
  }

  template <class T, bool B = true>
  std::unique_ptr<ps::Subscriber<T>> getSubscriber(const Uri& uri, const Dax::PsQoSList& qos,
                                                   const Dax::Properties& properties = {}) const {
    return std::unique_ptr<ps::Subscriber<T>>(static_cast<ps::Subscriber<T>*>(getDax(uri)->createSubscriber(
        DaxTypeTraits<T, B>::libraryName, DaxTypeTraits<T, B>::name, uri, qos, properties)));
  }

  template <class T, bool B = true>
  std::unique_ptr<ps::MrvSubscriber<T>> getMrvSubscriber(const Uri& uri, const Dax::PsQoSList& qos,
                                                         const Dax::Properties& properties = {}) const {
    return std::unique_ptr<ps::MrvSubscriber<T>>(
        static_cast<ps::MrvSubscriber<T>*>(getDax(uri)->createMrvSubscriber(
            DaxTypeTraits<T, B>::libraryName, DaxTypeTraits<T, B>::name, uri, qos, properties)));
  }

  // A new empty sample of T from the middleware that serves `uri`.
  template <class T, bool B = true>
  std::unique_ptr<T> createDataEntity(const Uri& uri) const {
    return std::unique_ptr<T>(
        static_cast<T*>(getDax(uri)->createDataEntity(DaxTypeTraits<T, B>::libraryName, DaxTypeTraits<T, B>::name)));
  }

  // T is the client type, e.g. brixlcsif::SaCmdsSync.
  template <class T, bool B = true>
  std::unique_ptr<T> getClient(const Uri& uri, const Dax::RrQoSList& qos, const Dax::Properties& properties = {}) const {
    return std::unique_ptr<T>(static_cast<T*>(getDax(uri)->createClient(
        DaxTypeTraits<T, B>::libraryName, DaxTypeTraits<T, B>::name, uri, qos, properties)));
  }

  // Registers `service` (implementing T, e.g. brixlcsif::SaCmds) on `server` under `name`.
  template <class T, bool B = true>
  static void registerService(rr::Server& server, const std::string& name, std::shared_ptr<T> service);

 private:
  QapFactory() = default;
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Dax>> m_daxes;
};

}  // namespace dax
}  // namespace orv

#include "dax/rr/RrEntity.h"
#include "dax/rr/Server.h"

template <class T, bool B>
void orv::dax::QapFactory::registerService(rr::Server& server, const std::string& name, std::shared_ptr<T> service) {
  server.registerService(name, std::static_pointer_cast<rr::RrEntity>(service), DaxTypeTraits<T, B>::libraryName,
                         DaxTypeTraits<T, B>::name);
}
