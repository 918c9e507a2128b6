// Immutable shared vectors of the array fields and array arguments, one Python class per
// element type. Built from any iterable (each element converted as a scalar argument would
// be); no implicit conversion from a list, so functions that take a vector take only its class.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "Registration.h"
#include "dax/utility/shared_vector"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

namespace {

// The elements are collected first so that the buffer can be allocated at its final size, which
// also accepts one-shot iterables such as generators. Each element is loaded with conversion
// enabled, as for a scalar argument. A failure names the index and repr, e.g. "SharedVectorInt32:
// element 2 ('x') is not an int32", and raises TypeError.
template <class E>
shared_vector<const E> fromIterable(const py::iterable& items, const char* className, const char* element) {
  std::vector<py::object> objects;
  for (py::handle item : items) objects.push_back(py::reinterpret_borrow<py::object>(item));
  shared_vector<E> values(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    py::detail::make_caster<E> caster;
    if (!caster.load(objects[i], true))
      throw py::type_error(std::string(className) + ": element " + std::to_string(i) + " (" +
                           std::string(py::repr(objects[i])) + ") is not " + element);
    values.data()[i] = py::detail::cast_op<E>(caster);
  }
  // Freezes the filled buffer into the const-element vector the class holds, so Python never gets
  // a writable view.
  return freeze(values);
}

// Copies count elements from start, stepping by step. For example, size 8 and slice 1:7:2 give
// start 1, step 2, count 3, so indices 1, 3 and 5 are copied.
template <class E>
py::list toList(const shared_vector<const E>& v, std::size_t start, std::size_t step, std::size_t count) {
  py::list result(count);
  for (std::size_t i = 0; i < count; ++i) result[i] = py::cast(v[start + i * step]);
  return result;
}

template <class E>
void bindSharedVector(py::module_& m, const char* className, const char* element) {
  using V = shared_vector<const E>;
  // The index overload is registered first; a slice cannot load as ssize_t, so it falls through to
  // the slice overload. __iter__ keeps the vector alive while the iterator lives. __eq__ compares
  // lengths as well as elements.
  py::class_<V>(m, className)
      .def(py::init([className, element](const py::iterable& items) { return fromIterable<E>(items, className, element); }))
      .def("__len__", [](const V& v) { return v.size(); })
      .def("__getitem__",
           [className](const V& v, py::ssize_t index) {
             const auto size = static_cast<py::ssize_t>(v.size());
             // Negative indices count from the end: with size 5, -1 becomes 4 and -6 becomes -1,
             // which is rejected.
             if (index < 0) index += size;
             if (index < 0 || index >= size) throw py::index_error(std::string(className) + " index out of range");
             return v[static_cast<std::size_t>(index)];
           })
      .def("__getitem__",
           [](const V& v, const py::slice& slice) {
             std::size_t start = 0, stop = 0, step = 0, count = 0;
             // compute returns false with a Python error already set, for example for a zero step.
             if (!slice.compute(v.size(), &start, &stop, &step, &count)) throw py::error_already_set();
             return toList(v, start, step, count);
           })
      .def("__iter__", [](const V& v) { return py::make_iterator(v.begin(), v.end()); }, py::keep_alive<0, 1>())
      .def("__eq__", [](const V& a, const V& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); },
           py::is_operator())
      .def("tolist", [](const V& v) { return toList(v, 0, 1, v.size()); })
      .def("__repr__", [className](const V& v) {
        return std::string(className) + "(" + std::string(py::repr(toList(v, 0, 1, v.size()))) + ")";
      });
}

}  // namespace

void bindSharedVectors(py::module_& m) {
  bindSharedVector<bool>(m, "SharedVectorBool", "a bool");
  bindSharedVector<std::uint16_t>(m, "SharedVectorUInt16", "a uint16");
  bindSharedVector<std::int32_t>(m, "SharedVectorInt32", "an int32");
  bindSharedVector<std::uint32_t>(m, "SharedVectorUInt32", "a uint32");
  bindSharedVector<float>(m, "SharedVectorFloat", "a float");
  // Both float and double report "a float", because Python has a single float type.
  bindSharedVector<double>(m, "SharedVectorDouble", "a float");
}

}  // namespace orv::dax::bindings::detail
