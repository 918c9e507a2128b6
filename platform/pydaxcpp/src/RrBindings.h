// Request/reply registrations of pydaxcpp: futures, the client delegate base, the listener
// registration, and the native-exception pointer with each exception class's
// `_cpp_exception_factory`.
#pragma once

#include <pybind11/pybind11.h>

namespace orv::dax::bindings::detail {

// Called last by the module initialisation, with the top-level module (after the exception
// family and the `rr` submodule).
void bindRr(pybind11::module_& m);

}  // namespace orv::dax::bindings::detail
