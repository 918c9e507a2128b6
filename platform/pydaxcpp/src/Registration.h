// The registration functions of pydaxcpp, one per source file, in the order Module.cpp calls
// them (a type must be registered before a signature that names it is made).
#pragma once

#include <pybind11/pybind11.h>

namespace orv::dax::bindings::detail {

void bindLogging(pybind11::module_& m);
void bindPythonLife(pybind11::module_& m);
void bindExceptions(pybind11::module_& m);
void bindUri(pybind11::module_& m);
void bindSharedVectors(pybind11::module_& m);
void bindQoS(pybind11::module_& ps, pybind11::module_& rr);
void bindPubSub(pybind11::module_& ps);
void bindDataAccess(pybind11::module_& da);
void bindMiddleware(pybind11::module_& m, pybind11::module_& rr);

}  // namespace orv::dax::bindings::detail
