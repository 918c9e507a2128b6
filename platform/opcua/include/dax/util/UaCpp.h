// Owning holders of value-layer structures.
#pragma once

#include <memory>
#include <utility>

#include <open62541/types.h>

namespace orv {
namespace dax {
namespace util {

template <class T>
struct UaTypeOf;

#define ORV_UA_TYPE_OF(T, INDEX)                                          \
  template <>                                                             \
  struct UaTypeOf<T> {                                                    \
    static const UA_DataType* type() { return &UA_TYPES[INDEX]; }         \
  };
ORV_UA_TYPE_OF(UA_String, UA_TYPES_STRING)
ORV_UA_TYPE_OF(UA_NodeId, UA_TYPES_NODEID)
ORV_UA_TYPE_OF(UA_Variant, UA_TYPES_VARIANT)
ORV_UA_TYPE_OF(UA_DataValue, UA_TYPES_DATAVALUE)
UA_STRUCTURE_TYPES(ORV_UA_TYPE_OF)
#undef ORV_UA_TYPE_OF

// Clears and frees a heap value.
template <class T>
struct UaDeleter {
  void operator()(T* p) const noexcept { UA_delete(p, UaTypeOf<T>::type()); }
};

// Holds a value-layer structure through a smart pointer: shared for node ids,
// unique with UaDeleter for responses.
template <class T, class Ptr = std::unique_ptr<T, UaDeleter<T>>>
class UaCpp {
 public:
  UaCpp() = default;
  explicit UaCpp(Ptr p) : m_ptr(std::move(p)) {}

  // Takes ownership of a heap value created with UA_new (or a *_new function).
  static UaCpp adopt(T* p) { return UaCpp(Ptr(p, UaDeleter<T>())); }
  // Deep copy of a value into a new heap value.
  static UaCpp copyOf(const T& value) {
    T* p = static_cast<T*>(UA_new(UaTypeOf<T>::type()));
    if (!p) throw std::bad_alloc();
    if (UA_copy(&value, p, UaTypeOf<T>::type()) != UA_STATUSCODE_GOOD) {
      UA_delete(p, UaTypeOf<T>::type());
      throw std::bad_alloc();
    }
    return adopt(p);
  }

  T* get() const { return m_ptr.get(); }
  T* operator->() const { return m_ptr.get(); }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return static_cast<bool>(m_ptr); }
  const Ptr& ptr() const { return m_ptr; }
  Ptr release() { return std::move(m_ptr); }

 private:
  Ptr m_ptr;
};

}  // namespace util
}  // namespace dax
}  // namespace orv
