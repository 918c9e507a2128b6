// Turns a Python exception raised by a Python service into the native exception the
// middleware reports to the remote client.
//
// An exception whose class has `_cpp_exception_factory` (the pydaxcpp exception family)
// becomes the native exception its factory describes; any other one becomes a DaxException
// "Type: message" (no traceback, no source paths). Errors of the bridge itself read alike.
// DaxException rather than a plain std::runtime_error: a synchronous ZPB service reports
// only a middleware exception's text, any other one as "std::exception". The thrown
// exception holds no Python object, so it may be read and destroyed on any thread without
// the GIL.
//
// Threads: call with the GIL held.
#pragma once

#include <memory>
#include <stdexcept>
#include <utility>

#include <boost/exception_ptr.hpp>
#include <pybind11/pybind11.h>

#include "dax/bindings/DaxPythonExceptionObject.h"
#include "dax/bindings/PythonCallback.h"

namespace orv {
namespace dax {
namespace bindings {

[[noreturn]] inline void throwNativeFor(const pybind11::error_already_set& error) {
  namespace py = pybind11;
  std::unique_ptr<DaxPythonExceptionObject> object;
  try {
    const py::object exception = error.value();
    if (!py::hasattr(exception, "_cpp_exception_factory")) {
      orv::dax::throw_exception(DaxException(pythonErrorText(error)));
    }
    py::list args = py::hasattr(exception, "args") ? py::list(exception.attr("args")) : py::list();
    py::object made = exception.attr("_cpp_exception_factory")(std::move(args));
    // Moving out is refused when anything else still refers to the pointer object.
    object = py::cast<DaxPythonExceptionObjectPtr>(std::move(made)).release();
  } catch (const py::error_already_set& inner) {
    orv::dax::throw_exception(DaxException(pythonErrorText(inner)));
  }
  if (object) object->raise();
  orv::dax::throw_exception(DaxException("Python implementation exception handler - unknown error"));
}

// The same exception, caught, for a promise.
inline boost::exception_ptr nativeExceptionFor(const pybind11::error_already_set& error) {
  try {
    throwNativeFor(error);
  } catch (...) {
    return boost::current_exception();
  }
}

}  // namespace bindings
}  // namespace dax
}  // namespace orv
