#pragma once

#include <memory>

#include <dax/util/UaCpp.h>

namespace orv::dax::opcua {

// Owning pointer to a heap value of the value layer.
template <class T>
using UaPtr = std::unique_ptr<T, util::UaDeleter<T>>;

template <class T>
UaPtr<T> makeUa() {
  auto* p = static_cast<T*>(UA_new(util::UaTypeOf<T>::type()));
  if (!p) throw std::bad_alloc();
  return UaPtr<T>(p);
}

}  // namespace orv::dax::opcua
