// The middleware core's Python module: registry, middleware objects, URIs, QoS, shared
// vectors, subscriptions, data access and the exception family, in the pybind11 registry
// that the interface modules share.
#include <pybind11/pybind11.h>

#include "Registration.h"
#include "RrBindings.h"

namespace py = pybind11;
using namespace orv::dax::bindings::detail;

PYBIND11_MODULE(pydaxcpp, m) {
  m.doc() = "Middleware core: registry, middleware objects, URIs, QoS, shared vectors";
  bindLogging(m);  // first: anything below may log
  bindPythonLife(m);
  bindExceptions(m);
  py::module_ ps = m.def_submodule("ps", "Publish/subscribe: QoS, instance states and events, subscriptions");
  py::module_ rr = m.def_submodule("rr", "Request/reply: QoS, servers");
  py::module_ da = rr.def_submodule("da", "Data access");
  bindUri(m);
  bindSharedVectors(m);
  bindQoS(ps, rr);
  bindPubSub(ps);
  bindDataAccess(da);
  bindMiddleware(m, rr);
  bindRr(m);
}
