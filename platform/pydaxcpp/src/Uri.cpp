// network::uri as pydaxcpp.Uri; a malformed text raises ValueError (uri_syntax_error is an
// invalid_argument).
#include <functional>
#include <string>

#include <pybind11/pybind11.h>

#include "Registration.h"
#include "network/uri.hpp"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

// Registered before bindQoS and bindMiddleware, whose createServer, createDataAccessSync and
// getDax signatures take a Uri.
void bindUri(py::module_& m) {
  using network::uri;
  py::class_<uri>(m, "Uri", "A middleware address, e.g. Uri(\"zpb.ps://127.0.0.1:5555/topic\")")
      .def(py::init<const std::string&>())
      .def("string", &uri::string)
      .def("scheme", &uri::scheme)
      .def("authority", &uri::authority)
      .def("host", &uri::host)
      .def("port", &uri::port)
      .def("path", &uri::path)
      .def("query", &uri::query)
      .def("fragment", &uri::fragment)
      .def("__str__", &uri::string)
      .def("__repr__", [](const uri& u) { return "Uri(" + py::repr(py::str(u.string())).cast<std::string>() + ")"; })
      .def("__eq__", [](const uri& a, const uri& b) { return a == b; }, py::is_operator())
      .def("__hash__", [](const uri& u) { return std::hash<std::string>()(u.string()); });
}

}  // namespace orv::dax::bindings::detail
