// The contract between the middleware core, its back-ends and the interface plug-ins: the
// names of the files and exports the core looks up, and the one signature of each export.
//
// A back-end is libdax-{word}.so.0.2 exporting dax_create_middleware (MiddlewareFactory).
// A plug-in is libdax-{word}-{libraryName}.so.0.2 exporting generated_{word}_{role}_{name}
// for each role below. Every factory that takes arguments takes the URI, the QoS list, the
// properties and the middleware object, typed as the back-end's own class (e.g.
// std::shared_ptr<ZpbDax>), in this order; a back-end that declares MiddlewareFirst (DDS, whose
// plug-ins are built apart against that order) takes the middleware object first. Factories
// return a new object owned by the caller, as a pointer to the interface type the role names.
//
// Exports are C symbols: a signature that differs from the one the back-end calls through
// would go unnoticed by the linker. Each export is therefore checked where it is defined:
//   DAX_EXPORT ps::Publisher<T>* generated_zpb_Publisher_pkg_T(...) { ... }
//   DAX_CHECK_FACTORY(generated_zpb_Publisher_pkg_T, plugin::PublisherFactory<T, ZpbDax>);
// and back-ends call them only through these types (findFactoryAs in dax/DaxLoader.h).
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "dax/Dax.h"

// Makes a definition a plug-in or back-end export (unmangled, visible).
#define DAX_EXPORT extern "C" __attribute__((visibility("default")))

// Fails the build when export `symbol` does not have the contract's type (the second
// argument, which may contain commas).
#define DAX_CHECK_FACTORY(symbol, ...)                                   \
  static_assert(std::is_same<decltype(&symbol), __VA_ARGS__>::value, \
                #symbol " does not have the signature of the plug-in contract")

namespace orv {
namespace dax {

namespace ps {
template <class T>
class Publisher;
template <class T>
class Subscriber;
template <class T>
class MrvSubscriber;
}  // namespace ps

namespace plugin {

// Roles, as they appear in export names.
namespace role {
constexpr const char* kPublisher = "Publisher";
constexpr const char* kSubscriber = "Subscriber";
constexpr const char* kMrvSubscriber = "MrvSubscriber";
constexpr const char* kDataEntity = "DataEntity";
constexpr const char* kClient = "Client";
constexpr const char* kServiceRegistration = "Server_registerService";
}  // namespace role

// The back-end's export.
constexpr const char* kMiddlewareSymbol = "dax_create_middleware";
using MiddlewareFactory = Dax* (*)(const Dax::Properties& properties);

// Specialised as true by a back-end whose entity factories take the middleware object first.
template <class M>
struct MiddlewareFirst : std::false_type {};

// Factory of an entity that talks through middleware M, returning an R* (the loaders call
// it with R = void and cast the result back to the interface type the caller asked for).
template <class R, class QoSList, class M>
using EntityFactory = std::conditional_t<
    MiddlewareFirst<M>::value,
    R* (*)(const std::shared_ptr<M>& middleware, const Uri& uri, const QoSList& qos, const Dax::Properties& properties),
    R* (*)(const Uri& uri, const QoSList& qos, const Dax::Properties& properties, const std::shared_ptr<M>& middleware)>;

template <class T, class M>
using PublisherFactory = EntityFactory<ps::Publisher<T>, Dax::PsQoSList, M>;
template <class T, class M>
using SubscriberFactory = EntityFactory<ps::Subscriber<T>, Dax::PsQoSList, M>;
template <class T, class M>
using MrvSubscriberFactory = EntityFactory<ps::MrvSubscriber<T>, Dax::PsQoSList, M>;
// T is the client type, e.g. brixlcsif::SaCmdsSync.
template <class T, class M>
using ClientFactory = EntityFactory<T, Dax::RrQoSList, M>;
// A new empty sample of topic type T.
template <class T>
using DataEntityFactory = T* (*)();
// Registers `service` under `name` on `server` (the server type S of the back-end); the
// fourth argument is unused and null; the middleware object is the server's.
template <class S>
using ServiceRegistration = void (*)(S* server, std::shared_ptr<rr::RrEntity>& service, const std::string& name,
                                     void* unused, std::shared_ptr<Dax>& middleware);

// File and export names.
inline std::string backEndFile(const std::string& word) { return "libdax-" + word + ".so.0.2"; }
inline std::string pluginFile(const std::string& word, const std::string& libraryName) {
  return "libdax-" + word + "-" + libraryName + ".so.0.2";
}
inline std::string factorySymbol(const std::string& word, const std::string& role, const std::string& name) {
  return "generated_" + word + "_" + role + "_" + name;
}

// OPC UA is registered under the name that begins its URI schemes ("opc.tcp", "opc.rr") and
// loaded as the word "opcua"; every other middleware's name is its word.
constexpr const char* kOpcUaName = "opc";
constexpr const char* kOpcUaWord = "opcua";
inline std::string wordOfMiddleware(const std::string& name) { return name == kOpcUaName ? kOpcUaWord : name; }

}  // namespace plugin
}  // namespace dax
}  // namespace orv
