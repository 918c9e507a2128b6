// The base of the native service objects that call a Python implementation (the generated
// <Service>Impl / Async<Service>Impl classes add one override per command).
//
// Threads: the server calls the commands on its own threads, possibly several at once; each
// call takes the GIL from the attribute look-up until the result is converted (Python
// serialises them). The object holds one strong reference to the implementation, taken with
// the GIL by the constructor and dropped with the GIL by the destructor on whichever thread
// the server drops it (leaked once interpreter exit has begun). Once exit has begun, calls
// fail with IllegalStateException instead of entering Python.
// Failures: a Python exception leaves as the native exception of ExceptionBridge.h; a
// synchronous result that does not convert to bool as pybind11's cast error.
#pragma once

#include <utility>

#include <boost/thread/future.hpp>
#include <pybind11/pybind11.h>

#include "dax/DaxException.h"
#include "dax/bindings/PythonCallback.h"
#include "dax/bindings/rr/ExceptionBridge.h"
#include "dax/bindings/rr/PyFutToDax.h"

namespace orv {
namespace dax {
namespace bindings {
namespace rr {

class PythonService {
 public:
  // With the GIL held.
  explicit PythonService(const pybind11::object& implementation) : m_implementation(implementation) {}

 protected:
  template <class... A>
  bool callSync(const char* command, const A&... args) const {
    bool result = false;
    run([&] {
      pybind11::object answer = m_implementation.get().attr(command)(args...);
      result = pybind11::cast<bool>(answer);
    });
    return result;
  }

  template <class... A>
  boost::future<bool> callAsync(const char* command, const A&... args) const {
    boost::future<bool> result;
    run([&] {
      pybind11::object future = m_implementation.get().attr(command)(args...);
      result = pyFutToDax<bool>(future);
    });
    return result;
  }

 private:
  template <class F>
  void run(F&& body) const {
    const bool entered = withPython([&] {
      keepThreadState();
      try {
        body();
      } catch (const pybind11::error_already_set& e) {
        throwNativeFor(e);
      }
    });
    if (!entered) orv::dax::throw_exception(IllegalStateException("Python interpreter is shutting down"));
  }

  // A server thread keeps its Python thread state from its first call on: making and
  // clearing one per call (pybind11 does when the count drops to zero) maps and unmaps the
  // frame stack each time, which costs more than the call itself. GIL held.
  static void keepThreadState() {
    thread_local bool kept = false;
    if (kept) return;
    pybind11::gil_scoped_acquire hold;
    hold.inc_ref();
    kept = true;
  }

  PythonObject m_implementation;
};

}  // namespace rr
}  // namespace bindings
}  // namespace dax
}  // namespace orv
