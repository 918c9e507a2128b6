// Zero-copy views of protobuf repeated fields as shared_vector values.
#pragma once

#include <google/protobuf/repeated_field.h>

#include <memory>

#include "dax/utility/shared_vector"

namespace orv {
namespace dax {
namespace util {
namespace list {

// Leaves the storage to its real owner.
template <class P>
struct NoopDeleter {
  void operator()(P) const noexcept {}
};

// A view onto the field's own storage: it does not keep the message alive and
// is invalid once the message dies or the field reallocates.
template <class E>
shared_vector<const E> createSharedVector(const google::protobuf::RepeatedField<E>& field) {
  // Without allocated storage the field's data pointer is not an element pointer.
  E* elements = field.Capacity() > 0 ? const_cast<E*>(field.data()) : nullptr;
  std::shared_ptr<E> owner(elements, NoopDeleter<E*>());
  if (!elements) return shared_vector<const E>(std::shared_ptr<const E>(std::move(owner)), 0, 0, 0);
  shared_vector<E> view(std::move(owner), 0, static_cast<std::size_t>(field.size()),
                        static_cast<std::size_t>(field.Capacity()));
  return freeze(view);
}

}  // namespace list
}  // namespace util
}  // namespace dax
}  // namespace orv
