// The middleware's exception family as Python classes under RuntimeError. Translators are
// registered base first: pybind11 tries the last registered first, so the most derived wins.
#include <pybind11/pybind11.h>

#include "Registration.h"
#include "dax/DaxException.h"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

void bindExceptions(py::module_& m) {
  const auto& base = py::register_exception<DaxException>(m, "DaxException", PyExc_RuntimeError);
  py::register_exception<TimeoutException>(m, "TimeoutException", base);
  py::register_exception<IllegalStateException>(m, "IllegalStateException", base);
  py::register_exception<HashMismatchException>(m, "HashMismatchException", base);
  py::register_exception<DataEntityNullException>(m, "DataEntityNullException", base);
  py::register_exception<UnhandledRemoteException>(m, "UnhandledRemoteException", base);
}

}  // namespace orv::dax::bindings::detail
