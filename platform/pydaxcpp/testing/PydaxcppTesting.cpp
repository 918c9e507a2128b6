// _pydaxcpp_testing: test-only module for pydaxcpp's own tests. It throws the middleware's
// exceptions the way the middlewares do, takes the shared-vector classes as arguments, and
// offers an OPC UA entity of Double-array fields to read and write through a data-access
// client (the interface modules read their topic types the same way).
#include <cstdint>
#include <functional>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <open62541/types.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "dax/DaxException.h"
#include "dax/bindings/Gil.h"
#include "dax/bindings/PythonCallback.h"
#include "dax/ps/OpcUaSerializer.h"
#include "dax/rr/da/DataAccessSync.h"
#include "dax/utility/shared_vector"

namespace py = pybind11;
using orv::dax::bindings::GilFreeUnique;
using orv::dax::bindings::GilRelease;
using orv::dax::bindings::PythonCallback;
using orv::dax::bindings::PythonError;
using orv::dax::rr::da::DataAccessSync;
using orv::dax::rr::da::SampleInfo;

namespace {

// Throws the C++ exception with the given name and message as its text. An unknown name makes
// map::at throw std::out_of_range, which pybind11 raises as IndexError, the same as the
// "out_of_range" entry.
void throwNamed(const std::string& kind, const std::string& message) {
  using namespace orv::dax;
  // Built once, on the first call. The middleware family goes through throw_exception as in the
  // middlewares, while the standard exceptions are thrown directly so that pybind11's own
  // translations can be checked.
  static const std::map<std::string, std::function<void(const std::string&)>> throwers = {
      {"DaxException", [](const std::string& m) { throw_exception(DaxException(m)); }},
      {"TimeoutException", [](const std::string& m) { throw_exception(TimeoutException(m)); }},
      {"IllegalStateException", [](const std::string& m) { throw_exception(IllegalStateException(m)); }},
      {"HashMismatchException", [](const std::string& m) { throw_exception(HashMismatchException(m)); }},
      {"DataEntityNullException", [](const std::string& m) { throw_exception(DataEntityNullException(m)); }},
      {"UnhandledRemoteException", [](const std::string& m) { throw_exception(UnhandledRemoteException(m)); }},
      {"runtime_error", [](const std::string& m) { throw std::runtime_error(m); }},
      {"invalid_argument", [](const std::string& m) { throw std::invalid_argument(m); }},
      {"out_of_range", [](const std::string& m) { throw std::out_of_range(m); }},
  };
  throwers.at(kind)(message);
}

template <class E>
void bindIdentity(py::module_& m, const char* name) {
  // Returns its argument unchanged, so a test can check which Python objects convert to each
  // vector class.
  m.def(name, [](const orv::dax::shared_vector<const E>& v) { return v; });
}

// Fields of Double arrays (or a UInt64 scalar), each one data value; refuses a value of
// another type than its field's, as the generated entities do.
class DoubleArrays : public orv::dax::ps::OpcUaSerializer {
 public:
  // Every slot is initialised before set() runs, so that replace() clears a valid empty value.
  // Field i then holds the one-element array [100 + i]; count 3 gives [100.0], [101.0] and
  // [102.0].
  explicit DoubleArrays(std::size_t count) : m_values(count) {
    for (auto& v : m_values) UA_DataValue_init(&v);
    for (std::size_t i = 0; i < count; ++i) set(i, {double(100 + i)});
  }
  ~DoubleArrays() override {
    // Frees each value's heap content; the vector itself holds only the plain structs.
    for (auto& v : m_values) UA_DataValue_clear(&v);
  }
  // A copy would share the values' heap buffers and free them twice.
  DoubleArrays(const DoubleArrays&) = delete;
  DoubleArrays& operator=(const DoubleArrays&) = delete;

  std::size_t getDataValueCount() const override { return m_values.size(); }
  // values must hold getDataValueCount() entries. The type check compares type descriptor
  // addresses, so a Double arriving in a field set by setUInt64 raises "wrong type". Each incoming
  // value is deep-copied before the old one is cleared, so a failed copy leaves that field as it
  // was.
  void setOpcUaDataValues(const UA_DataValue* values) override {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
      if (values[i].value.type != m_values[i].value.type) throw std::runtime_error("wrong type");
      UA_DataValue copy;
      if (UA_DataValue_copy(&values[i], &copy) != UA_STATUSCODE_GOOD) throw std::bad_alloc();
      UA_DataValue_clear(&m_values[i]);
      m_values[i] = copy;
    }
  }
  // Points into m_values and stays valid until the next set, setUInt64 or setOpcUaDataValues.
  const UA_DataValue* getOpcUaDataValues() const override { return m_values.data(); }

  // Copies the array out. A length of 0 returns an empty list without touching data. A field
  // holding a UInt64 raises ValueError, which is how pybind11 raises std::invalid_argument.
  std::vector<double> field(std::size_t i) const {
    const UA_Variant& v = m_values.at(i).value;
    if (v.type != &UA_TYPES[UA_TYPES_DOUBLE]) throw std::invalid_argument("not a Double field");
    const auto* d = static_cast<const double*>(v.data);
    return v.arrayLength == 0 ? std::vector<double>() : std::vector<double>(d, d + v.arrayLength);
  }
  void set(std::size_t i, const std::vector<double>& values) {
    UA_DataValue value;
    UA_DataValue_init(&value);
    // Deep-copies the array, so values can be freed after the call.
    if (UA_Variant_setArrayCopy(&value.value, values.data(), values.size(), &UA_TYPES[UA_TYPES_DOUBLE]) !=
        UA_STATUSCODE_GOOD)
      throw std::bad_alloc();
    value.hasValue = true;
    replace(i, value);
  }
  // Lets a test put a non-Double field into the entity, so that a read delivering a mismatching
  // type can be exercised.
  void setUInt64(std::size_t i, std::uint64_t number) {
    UA_DataValue value;
    UA_DataValue_init(&value);
    const UA_UInt64 n = number;
    if (UA_Variant_setScalarCopy(&value.value, &n, &UA_TYPES[UA_TYPES_UINT64]) != UA_STATUSCODE_GOOD)
      throw std::bad_alloc();
    value.hasValue = true;
    replace(i, value);
  }

 private:
  // at() checks i before the old value is cleared; after that, value's heap content belongs to the
  // entity.
  void replace(std::size_t i, UA_DataValue& value) {
    UA_DataValue_clear(&m_values.at(i));
    m_values[i] = value;
  }

  std::vector<UA_DataValue> m_values;
};

// A native thread that calls a Python callable with the call count, without pause, until
// stopped or destroyed, as a flooding middleware delivers; Python errors are counted.
class Caller {
 public:
  // The callable is checked before the thread starts. m_thread is the last member declared, so
  // every other member is initialised when run() begins.
  explicit Caller(py::object callable) : m_callback(checked(std::move(callable))), m_thread([this] { run(); }) {}
  // Stops and joins the thread. Python holds Caller through GilFreeUnique, so this join happens
  // without the GIL and a running callback can finish.
  ~Caller() { stop(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  // A second call finds the thread no longer joinable and returns.
  void stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  int errors() const { return m_errors; }
  std::string lastError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
  }

 private:
  static py::object checked(py::object callable) {
    orv::dax::bindings::requireCallable(callable, "callback");
    return callable;
  }
  void run() {
    // n counts calls from 0. Only PythonError is counted; anything else thrown by the callback
    // leaves run() uncaught.
    for (int n = 0; !m_stop; ++n) {
      try {
        m_callback(n);
      } catch (const PythonError& e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastError = e.what();
        ++m_errors;
      }
      // Yields between calls so that other threads, the Python main thread among them, can take
      // the GIL.
      std::this_thread::yield();
    }
  }

  PythonCallback m_callback;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_errors{0};
  // Guards m_lastError; it is mutable so that the const lastError() can lock it.
  mutable std::mutex m_mutex;
  std::string m_lastError;
  std::thread m_thread;
};

}  // namespace

PYBIND11_MODULE(_pydaxcpp_testing, m) {
  // Imports pydaxcpp first, so the shared-vector classes and exception translations exist before
  // these signatures name them.
  py::module_::import("pydaxcpp");
  m.def("throwException", &throwNamed, "Throw the named C++ exception (middleware family via throw_exception)");
  bindIdentity<bool>(m, "identitySharedVectorBool");
  bindIdentity<std::uint16_t>(m, "identitySharedVectorUInt16");
  bindIdentity<std::int32_t>(m, "identitySharedVectorInt32");
  bindIdentity<std::uint32_t>(m, "identitySharedVectorUInt32");
  bindIdentity<float>(m, "identitySharedVectorFloat");
  bindIdentity<double>(m, "identitySharedVectorDouble");

  py::class_<DoubleArrays>(m, "DoubleArrays")
      .def(py::init<std::size_t>())
      .def("field", &DoubleArrays::field)
      .def("set", &DoubleArrays::set)
      .def("setUInt64", &DoubleArrays::setUInt64);
  // stop releases the GIL because the join waits for run(), whose callback needs the GIL to
  // return.
  py::class_<Caller, GilFreeUnique<Caller>>(m, "Caller")
      .def(py::init<py::object>())
      .def("stop", &Caller::stop, py::call_guard<GilRelease>())
      .def("errors", &Caller::errors)
      .def("lastError", &Caller::lastError);
  m.def(
      "releasedSleep",
      [](double seconds) {
        GilRelease release;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      },
      "Sleep with the GIL released, as a native call that waits on a middleware does");
  // Accepts any DataAccessSync, including the serialising decorator returned by
  // createDataAccessSync. The GIL is released because a read may wait on the middleware.
  m.def("read", [](DataAccessSync& da, DoubleArrays& entity, SampleInfo& info) {
    GilRelease release;
    return da.read(entity, info);
  });
  // Released for the same reason as read; the entity's values are taken through
  // getOpcUaDataValues.
  m.def("write", [](DataAccessSync& da, const DoubleArrays& entity) {
    GilRelease release;
    da.write(entity);
  });
}
