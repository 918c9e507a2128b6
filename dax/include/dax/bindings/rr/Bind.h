// Python registration of the command clients and Python-implemented services of a service
// (the generated bind_<Pkg>_000N of each service calls these with its own types and names).
//
// Client methods and static functions follow the module's rules: positional arguments, the
// GIL let go around every call that may wait (ClientDelegate.h), released for the whole of
// staticGetClient and registerService after the arguments are converted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "dax/DaxTypeTraits.h"
#include "dax/QapFactory.h"
#include "dax/bindings/Gil.h"
#include "dax/bindings/PythonCallback.h"
#include "dax/bindings/rr/ClientRrEntityBaseDelegate.h"
#include "dax/rr/Server.h"
#include "dax/rr/qos/QoS.h"

namespace orv {
namespace dax {
namespace bindings {
namespace rr {

// A Python connection listener. Each call takes the GIL (skipped once interpreter exit has
// begun); an exception it raises is reported as one line on stderr, since the middleware
// swallows listener failures. None is an empty listener, as for subscriptions.
struct ConnectionListener {
  std::function<void(bool)> function;
};

inline ConnectionListener makeConnectionListener(const pybind11::object& callable) {
  if (callable.is_none()) return {};
  PythonCallback held(callable);
  return {[held](bool connected) {
    try {
      held(connected);
    } catch (const std::exception& e) {
      reportPythonError("Exception occurred in connection listener", e.what());
    }
  }};
}

// The elements per dimension of an array argument, e.g. shape<15> -> (15,).
template <int... D>
std::tuple<decltype(D)...> shape() {
  return std::make_tuple(D...);
}

// "staticGetClient" of a client submodule. The middleware's null becomes None.
template <class Delegate, class Client>
void bindStaticGetClient(pybind11::module_& m) {
  m.def(
      "staticGetClient",
      [](orv::dax::QapFactory& factory, const orv::dax::Uri& uri, const orv::dax::Dax::RrQoSList& qos,
         const orv::dax::Dax::Properties& properties) -> ClientRrEntityBaseDelegate* {
        std::unique_ptr<Delegate> delegate;
        {
          GilRelease release;
          std::unique_ptr<Client> client(static_cast<Client*>(factory.getDax(uri)->createClient(
              DaxTypeTraits<Client, true>::libraryName, DaxTypeTraits<Client, true>::name, uri, qos, properties)));
          if (client) delegate = std::make_unique<Delegate>(std::move(client));
        }
        // A raw pointer, so that pybind11 makes the holder from the most derived pointer.
        return delegate.release();
      },
      pybind11::return_value_policy::take_ownership, "Return new instance of Client Rr Entity delegate");
}

// The client class with the members every client has; the caller adds the commands.
template <class Delegate>
pybind11::class_<Delegate, ClientRrEntityBaseDelegate> bindClientClass(pybind11::module_& m, const char* name) {
  pybind11::class_<Delegate, ClientRrEntityBaseDelegate> cls(m, name, pybind11::multiple_inheritance());
  cls.def("asyncConnect", &Delegate::asyncConnect, "Explicit connect request")
      .def("close", &Delegate::close, "Close this instance and release all resources")
      .def(
          "registerConnectionListener",
          [](Delegate& self, const ConnectionListener& listener) {
            return self.registerConnectionListener(listener.function);
          },
          "Register connection listener")
      .def(
          "getDax", [](const Delegate& self) { return gilFreeShared(self.getDax()); },
          "Return reference to the Dax owning this entity")
      .def("serviceDescription", &Delegate::serviceDescription, "Return description of this service in XML format");
  return cls;
}

// "registerService" of a service submodule: Impl is the native service object around the
// Python implementation, Interface the service interface and B its trait flag.
template <class Impl, class Interface, bool B>
void bindRegisterService(pybind11::module_ m) {
  m.def(
      "registerService",
      [](orv::dax::rr::Server& server, const std::string& name, const pybind11::object& implementation) {
        // The reference to the implementation is taken here, with the GIL.
        std::shared_ptr<Interface> service = std::make_shared<Impl>(implementation);
        GilRelease release;
        orv::dax::QapFactory::registerService<Interface, B>(server, name, std::move(service));
      },
      "Internal registration of the service");
}

}  // namespace rr
}  // namespace bindings
}  // namespace dax
}  // namespace orv

namespace pybind11 {
namespace detail {

template <>
struct type_caster<orv::dax::bindings::rr::ConnectionListener> {
  PYBIND11_TYPE_CASTER(orv::dax::bindings::rr::ConnectionListener, _("Callable[[bool], None]"));

  bool load(handle src, bool convert) {
    if (src.is_none()) {
      if (!convert) return false;
    } else if (!PyCallable_Check(src.ptr())) {
      return false;
    }
    value = orv::dax::bindings::rr::makeConnectionListener(reinterpret_borrow<object>(src));
    return true;
  }
};

}  // namespace detail
}  // namespace pybind11
