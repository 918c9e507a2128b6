/*
 * Registers the request/reply helpers that the interface modules' client bindings build on: future
 * wrappers, the client delegate base, listener registrations, and a factory on each exception
 * class that turns Python exception arguments into a native exception object. bindRr fetches the
 * rr submodule and the exception classes by attribute, so Module.cpp must call it after
 * bindExceptions and after creating rr. FutureBaseDelegate is registered before the FutureDelegate
 * instantiations so they inherit valid, wait and wait_for.
 */
#include "RrBindings.h"

#include <memory>
#include <string>

#include <pybind11/chrono.h>

#include "dax/DaxException.h"
#include "dax/bindings/DaxPythonExceptionObject.h"
#include "dax/bindings/FutureDelegate.h"
#include "dax/bindings/Gil.h"
#include "dax/bindings/rr/ClientRrEntityBaseDelegate.h"
#include "dax/rr/ListenerRegistration.h"

namespace py = pybind11;

namespace orv::dax::bindings::detail {
namespace {

// Each instantiation adds only get; the waiting methods come from the already registered
// FutureBaseDelegate.
template <class R, class T>
void bindFuture(py::module_& m, const char* name) {
  py::class_<FutureDelegate<R, T>, FutureBaseDelegate>(m, name, py::multiple_inheritance())
      .def("get", &FutureDelegate<R, T>::get,
           "Wait for the result and return it, or raise the failure; the result can be taken once");
}

// `_cpp_exception_factory(args)` of the exception class `name`: a fresh pointer object whose
// exception is E with the first argument's text ("" without arguments).
template <class E>
void addExceptionFactory(py::module_& m, const char* name) {
  // The attribute lookup throws if bindExceptions has not registered the class yet.
  py::object cls = m.attr(name);
  cls.attr("_cpp_exception_factory") = py::staticmethod(py::cpp_function(
      [](const py::list& args) {
        // With args ['timed out', 3] the message is 'timed out', and with an empty list it is ''.
        // py::str converts any first argument through Python's str().
        const std::string message = args.empty() ? std::string() : py::str(args[0]).cast<std::string>();
        // E is fixed per instantiation, so each class's factory builds its own C++ exception type
        // rather than the base DaxException.
        return DaxPythonExceptionObjectPtr(std::make_unique<DaxPythonExceptionObjectOf<E>>(message));
      },
      py::name("_cpp_exception_factory"), "Return the native exception for the given exception arguments"));
}

}  // namespace

void bindRr(py::module_& m) {
  py::enum_<boost::future_status>(m, "FutureStatus")
      .value("ready", boost::future_status::ready)
      .value("timeout", boost::future_status::timeout)
      .value("deferred", boost::future_status::deferred);

  py::class_<FutureBaseDelegate>(m, "FutureBaseDelegate")
      .def("valid", &FutureBaseDelegate::valid, "Return whether the future holds a result not yet taken")
      .def("wait", &FutureBaseDelegate::wait, "Wait until the result is there")
      .def("wait_for", &FutureBaseDelegate::wait_for, "Wait until the result is there or the timeout has passed");
  bindFuture<bool, bool>(m, "FutureDelegateBool");
  bindFuture<void, void>(m, "FutureDelegateVoid");

  // This lookup requires the rr submodule that Module.cpp creates before calling bindRr.
  py::module_ rrModule = m.attr("rr");
  py::class_<bindings::rr::ClientRrEntityBaseDelegate>(rrModule, "ClientRrEntityBaseDelegate");
  // Dropping the registration unregisters the listener, which may wait for a running call.
  py::class_<orv::dax::rr::ListenerRegistration, GilFreeUnique<orv::dax::rr::ListenerRegistration>>(
      rrModule, "ListenerRegistration");

  // Registered before the factories so that their return values can be converted.
  py::class_<DaxPythonExceptionObjectPtr>(m, "DaxPythonExceptionObjectPtr");
  addExceptionFactory<DaxException>(m, "DaxException");
  addExceptionFactory<TimeoutException>(m, "TimeoutException");
  addExceptionFactory<IllegalStateException>(m, "IllegalStateException");
  addExceptionFactory<HashMismatchException>(m, "HashMismatchException");
  addExceptionFactory<DataEntityNullException>(m, "DataEntityNullException");
  addExceptionFactory<UnhandledRemoteException>(m, "UnhandledRemoteException");
}

}  // namespace orv::dax::bindings::detail
