// The interpreter-exit mark shared by every module (dax/bindings/PythonAlive.h).
#include <pybind11/pybind11.h>

#include "Registration.h"
#include "dax/bindings/Gil.h"
#include "dax/bindings/PythonAlive.h"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

namespace {

PythonLife life;  // lives as long as the process: extension modules are never unloaded

void markStopping() {
  life.stopping.store(true);
  GilRelease release;  // threads inside Python may need the GIL to leave
  std::unique_lock<std::mutex> lock(life.mutex);
  life.left.wait_for(lock, kExitWait, [] { return life.inside.load() == 0; });
}

}  // namespace

void bindPythonLife(py::module_&) {
  py::set_shared_data(PYTHON_LIFE_KEY, &life);
  pythonLife();
  py::module_::import("atexit").attr("register")(py::cpp_function(&markStopping));
}

}  // namespace orv::dax::bindings::detail
