// Whether native threads may still call into Python.
//
// At interpreter exit CPython 3.11 ends a thread that takes the GIL during finalisation with
// pthread_exit, a forced unwind that the middlewares' catch (...) blocks turn into
// std::terminate; after finalisation the C API must not be used at all. Middleware objects may
// outlive the interpreter or deliver while it stops, so:
// - pydaxcpp registers an atexit hook (atexit runs before finalisation, every thread can still
//   take the GIL). The hook marks Python as stopping, then waits with the GIL released, at most
//   kExitWait, for threads that entered Python through PythonEntry to leave.
// - From then on PythonEntry refuses: callbacks return without calling Python, and native
//   objects leak the Python references they hold instead of dropping them (PythonCallback.h).
//
// One state serves every module of the process: pydaxcpp creates it and publishes it in
// pybind11's shared-data registry, where the other modules find it. The first call of
// pythonLife() in a module must hold the GIL (PythonObject's constructor makes that call);
// later calls are lock-free and allowed on any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <pybind11/pybind11.h>

namespace orv::dax::bindings {

struct PythonLife {
  std::atomic<bool> stopping{false};
  std::atomic<int> inside{0};  // threads between PythonEntry's construction and destruction
  std::mutex mutex;
  std::condition_variable left;
};

// Key of the state in pybind11's shared-data registry.
constexpr const char* PYTHON_LIFE_KEY = "orv.dax.bindings.PythonLife";

// Longest wait of the atexit hook for threads inside Python.
constexpr std::chrono::milliseconds kExitWait{3000};

inline PythonLife& pythonLife() {
  static PythonLife* const life = [] {
    auto* shared = static_cast<PythonLife*>(pybind11::get_shared_data(PYTHON_LIFE_KEY));
    if (shared != nullptr) return shared;
    static PythonLife alone;  // pydaxcpp not imported: nothing will ever mark the exit
    return &alone;
  }();
  return *life;
}

// True until the atexit hook has run.
inline bool pythonAlive() { return !pythonLife().stopping.load(); }

// Counts this thread in before it takes the GIL; false (and not counted) once Python is
// stopping. Entering first and checking second pairs with the hook's mark-then-wait.
class PythonEntry {
 public:
  PythonEntry() : m_life(pythonLife()) {
    m_life.inside.fetch_add(1);
    m_entered = !m_life.stopping.load();
    if (!m_entered) leave();
  }
  ~PythonEntry() {
    if (m_entered) leave();
  }
  PythonEntry(const PythonEntry&) = delete;
  PythonEntry& operator=(const PythonEntry&) = delete;

  explicit operator bool() const { return m_entered; }

 private:
  void leave() {
    if (m_life.inside.fetch_sub(1) == 1 && m_life.stopping.load()) {
      std::lock_guard<std::mutex> lock(m_life.mutex);
      m_life.left.notify_all();
    }
  }

  PythonLife& m_life;
  bool m_entered = false;
};

}  // namespace orv::dax::bindings
