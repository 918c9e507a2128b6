// Conversions between the interface type T and the binding's class ST.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "dax/DaxException.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

template <class T, class ST>
const ST& obtainImpl(const T& value) {
  const ST* impl = dynamic_cast<const ST*>(&value);
  if (impl == nullptr) {
    orv::dax::throw_exception(
        orv::dax::IllegalStateException("data type for instance or value is incorrect. Not a Dax supported type"));
  }
  return *impl;
}

template <class ST>
std::unique_ptr<ST> createDataEntityImpl() {
  return std::make_unique<ST>();
}

template <class ST, class T, class = void>
struct HasCopy : std::false_type {};
template <class ST, class T>
struct HasCopy<ST, T, std::void_t<decltype(std::declval<ST&>().copy(std::declval<const T&>()))>> : std::true_type {};

// Copies every field of source into target: the binding's copy when it has one, else the interface's assignment.
template <class T, class ST>
void copyInto(ST& target, const T& source) {
  if constexpr (HasCopy<ST, T>::value) {
    target.copy(source);
  } else {
    static_cast<T&>(target) = source;
  }
}

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
