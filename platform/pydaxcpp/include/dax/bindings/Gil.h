// The interpreter lock around native calls that may wait for a middleware thread.
//
// Python callbacks run on middleware threads (pollers, listeners, server sockets) and take the
// GIL there. A thread that keeps the GIL while it waits for such a thread, or for a lock such a
// thread holds during a callback, deadlocks. So every bound call that can wait converts its
// arguments with the GIL, releases it for the native call (GilRelease) and takes it back before
// it converts the result or an exception; every native entity whose destruction can wait is
// destroyed through GilReleasingDelete.
//
// GilRelease releases only when this thread holds the GIL and the interpreter is initialised
// (PyGILState_Check() answers 1 when there is no interpreter); otherwise it does nothing, so it
// is safe on any thread, in destructors and during interpreter finalisation. A thread whose
// native call ends while the interpreter finalises (a daemon thread at exit) cannot take the
// GIL back: CPython 3.11 ends it with pthread_exit, a forced unwind that this noexcept
// destructor (and the middlewares' catch (...) blocks) would turn into std::terminate. Such a
// thread is parked until the process ends instead, as later CPython releases do.
#pragma once

#include <cxxabi.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include <pybind11/pybind11.h>

namespace orv::dax::bindings {

// True when this thread holds the GIL of a running interpreter.
inline bool holdsGil() { return Py_IsInitialized() && PyGILState_Check(); }

class GilRelease {
 public:
  GilRelease() : m_state(holdsGil() ? PyEval_SaveThread() : nullptr) {}
  ~GilRelease() {
    if (m_state == nullptr) return;
    try {
      if (!_Py_IsFinalizing()) {
        PyEval_RestoreThread(m_state);  // finalisation may begin while it waits
        return;
      }
    } catch (abi::__forced_unwind&) {
      park();  // ending this handler without rethrowing would abort the process
    }
    park();
  }
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;

 private:
  [[noreturn]] static void park() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }

  PyThreadState* m_state;
};

// Deleter for holders (std::unique_ptr<X, GilReleasingDelete>) and shared_ptr deleters.
struct GilReleasingDelete {
  template <class X>
  void operator()(X* p) const {
    GilRelease release;
    delete p;
  }
};

template <class T>
using GilFreeUnique = std::unique_ptr<T, GilReleasingDelete>;

// A reference to what `inner` owns whose last drop releases the GIL while `inner` goes, for
// shared objects handed to Python (middleware objects, servers) whose destruction may wait.
template <class T>
std::shared_ptr<T> gilFreeShared(std::shared_ptr<T> inner) {
  if (!inner) return {};
  T* raw = inner.get();
  return std::shared_ptr<T>(raw, [inner = std::move(inner)](T*) mutable {
    GilRelease release;
    inner.reset();
  });
}

}  // namespace orv::dax::bindings
