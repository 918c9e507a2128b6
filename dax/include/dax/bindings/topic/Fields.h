// Field accessors of a topic class, one call per field of the interface description; the
// names are formed from the declared field name f: "get"/"set"/"swap" + F and "get" + F +
// "Shape", F being f with its first letter upper-cased; docstrings "Return f", "Set f",
// "Swap f".
//
// Threads: every accessor keeps the GIL (one virtual call on the sample). Ownership: an
// array getter returns a new vector that owns a copy of the elements, because the vectors an
// implementation returns may view the sample's own storage and die with it.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "dax/utility/shared_vector"

namespace orv::dax::bindings::topic {

template <class E>
shared_vector<const E> ownedCopy(const shared_vector<const E>& view) {
  shared_vector<E> copy(view.size());
  std::copy(view.begin(), view.end(), copy.begin());
  return freeze(copy);
}

inline std::string accessorName(const char* prefix, const std::string& field, const char* suffix = "") {
  std::string upper = field;
  if (!upper.empty()) upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
  return prefix + upper + suffix;
}

// Class: the pybind11 class of T.
template <class T, class Class>
class FieldBinder {
 public:
  explicit FieldBinder(Class& cls) : m_cls(cls) {}

  template <class V>
  void scalar(const std::string& field, V (T::*get)() const, void (T::*set)(V)) {
    m_cls.def(accessorName("get", field).c_str(), [get](const T& self) { return (self.*get)(); },
              ("Return " + field).c_str());
    m_cls.def(accessorName("set", field).c_str(), [set](T& self, V value) { (self.*set)(value); },
              ("Set " + field).c_str());
  }

  template <class E>
  void array(const std::string& field, shared_vector<const E> (T::*get)() const,
             void (T::*set)(const shared_vector<const E>&), void (T::*swap)(shared_vector<const E>&),
             std::initializer_list<int> shape) {
    using Vector = shared_vector<const E>;
    m_cls.def(accessorName("get", field).c_str(), [get](const T& self) { return ownedCopy((self.*get)()); },
              ("Return " + field).c_str());
    m_cls.def(accessorName("set", field).c_str(), [set](T& self, const Vector& value) { (self.*set)(value); },
              ("Set " + field).c_str());
    m_cls.def(accessorName("swap", field).c_str(), [swap](T& self, Vector& value) { (self.*swap)(value); },
              ("Swap " + field).c_str());
    const std::string shapeName = accessorName("get", field, "Shape");
    const char* doc = "Return dimensions of the array";
    const std::vector<int> dims(shape);
    if (dims.size() == 1) {
      m_cls.def_static(shapeName.c_str(), [n = dims[0]]() { return std::make_tuple(n); }, doc);
    } else {
      m_cls.def_static(shapeName.c_str(), [r = dims[0], c = dims[1]]() { return std::make_tuple(r, c); }, doc);
    }
  }

 private:
  Class& m_cls;
};

}  // namespace orv::dax::bindings::topic
