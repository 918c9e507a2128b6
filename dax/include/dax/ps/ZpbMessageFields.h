// Field and byte access shared by the generated ZPB data entities.
#pragma once

#include <google/protobuf/message_lite.h>
#include <google/protobuf/repeated_field.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <zmq.hpp>

#include "dax/utility/createSharedVector.h"
#include "dax/utility/shared_vector"

namespace orv {
namespace dax {
namespace ps {
namespace zpbfields {

// The field's own storage, without copying: valid while the field is unchanged.
template <class E>
shared_vector<const E> view(const google::protobuf::RepeatedField<E>& field) {
  return util::list::createSharedVector(field);
}

// An owned copy, each stored value narrowed to E (uint16_t keeps the low 16 bits).
template <class E, class S>
shared_vector<const E> copyAs(const google::protobuf::RepeatedField<S>& field) {
  const std::size_t n = static_cast<std::size_t>(field.size());
  if (n == 0) return {};
  shared_vector<E> copy(n);
  for (std::size_t i = 0; i < n; ++i) copy[i] = static_cast<E>(field.Get(static_cast<int>(i)));
  return freeze(copy);
}

// Replaces the field's elements by the visible elements of v, keeping its storage.
// v may be a view of this very field (self-assignment): its count never exceeds the
// kept capacity, and element i is read before slot i is written, so every value survives.
template <class S, class E>
void assign(google::protobuf::RepeatedField<S>& field, const shared_vector<const E>& v) {
  if (v.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("array field longer than INT_MAX");
  const int n = static_cast<int>(v.size());
  field.Clear();
  field.Reserve(n);
  for (int i = 0; i < n; ++i) field.AddAlreadyReserved(static_cast<S>(v[static_cast<std::size_t>(i)]));
}

// Only complete messages are encoded: receivers reject one with a required value missing.
inline bool encode(const google::protobuf::MessageLite& message, std::string& bytes) {
  return message.IsInitialized() && message.SerializeToString(&bytes);
}

inline bool encode(const google::protobuf::MessageLite& message, zmq::message_t& bytes) {
  if (!message.IsInitialized()) return false;
  const std::size_t size = message.ByteSizeLong();
  if (size > static_cast<std::size_t>(INT_MAX)) return false;
  bytes.rebuild(size);
  // ByteSizeLong cached every size; writing with them skips a second sizing pass.
  auto* begin = static_cast<std::uint8_t*>(bytes.data());
  return message.SerializeWithCachedSizesToArray(begin) == begin + size;
}

// The parser counts in int: larger inputs and null data are refused, never wrapped.
// Required fields are checked here rather than by ParseFromArray, which writes a line to the
// error output for every such message: a peer could flood it.
inline bool decode(google::protobuf::MessageLite& message, const void* data, std::size_t size) {
  message.Clear();
  if (size > static_cast<std::size_t>(INT_MAX) || (data == nullptr && size > 0)) return false;
  return message.ParsePartialFromArray(data, static_cast<int>(size)) && message.IsInitialized();
}

}  // namespace zpbfields
}  // namespace ps
}  // namespace dax
}  // namespace orv
