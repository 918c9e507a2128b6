// A native future completed by a Python future (anything with add_done_callback and
// result(), e.g. concurrent.futures.Future) that an asynchronous Python service returns.
//
// Threads: call with the GIL held. The completion runs on whichever thread completes the
// Python future (with the GIL), or at once inside add_done_callback when it is already done.
// A failed Python future stores the exception the bridge makes of it (ExceptionBridge.h); a
// Python future dropped unfinished leaves boost's broken-promise error; a second completion
// raises promise_already_satisfied to its Python caller.
#pragma once

#include <memory>

#include <boost/thread/future.hpp>
#include <pybind11/pybind11.h>

#include "dax/bindings/rr/ExceptionBridge.h"

namespace orv {
namespace dax {
namespace bindings {

template <class T>
void completeFromPython(boost::promise<T>& promise, const pybind11::object& done) {
  namespace py = pybind11;
  T value;
  try {
    value = py::cast<T>(done.attr("result")());
  } catch (const py::error_already_set& e) {
    promise.set_exception(nativeExceptionFor(e));
    return;
  } catch (...) {
    promise.set_exception(boost::current_exception());
    return;
  }
  promise.set_value(value);
}

template <class T>
boost::future<T> pyFutToDax(pybind11::object& future) {
  namespace py = pybind11;
  py::object addDoneCallback = future.attr("add_done_callback");
  auto promise = std::make_shared<boost::promise<T>>();
  addDoneCallback(py::cpp_function([promise](py::object done) { completeFromPython(*promise, done); }));
  return promise->get_future();
}

}  // namespace bindings
}  // namespace dax
}  // namespace orv
