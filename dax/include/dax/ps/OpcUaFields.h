// Storage of one topic field of an OPC UA entity and its conversion to and from OPC UA values.
// Arrays share their storage with every vector handed out or taken in; a refill writes only
// storage that no other vector shares, so vectors handed out earlier keep their elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <open62541/types.h>

#include "dax/utility/shared_vector"

namespace orv::dax::icd::opcua {

// The OPC UA built-in type whose in-memory form an element type has.
template <class E>
struct UaElementType;

#define ORV_OPCUA_ELEMENT_TYPE(E, INDEX)                              \
  template <>                                                         \
  struct UaElementType<E> {                                           \
    static const UA_DataType* type() { return &UA_TYPES[INDEX]; }     \
  };
ORV_OPCUA_ELEMENT_TYPE(bool, UA_TYPES_BOOLEAN)
ORV_OPCUA_ELEMENT_TYPE(std::uint8_t, UA_TYPES_BYTE)
ORV_OPCUA_ELEMENT_TYPE(std::uint16_t, UA_TYPES_UINT16)
ORV_OPCUA_ELEMENT_TYPE(std::int32_t, UA_TYPES_INT32)
ORV_OPCUA_ELEMENT_TYPE(std::uint32_t, UA_TYPES_UINT32)
ORV_OPCUA_ELEMENT_TYPE(std::uint64_t, UA_TYPES_UINT64)
ORV_OPCUA_ELEMENT_TYPE(float, UA_TYPES_FLOAT)
ORV_OPCUA_ELEMENT_TYPE(double, UA_TYPES_DOUBLE)
#undef ORV_OPCUA_ELEMENT_TYPE

// Returns when the value has the expected type (same table entry); throws std::runtime_error
// "field <label>: expected data type <name>, received <name>" otherwise. A value without any
// type is refused too.
inline void ensureCorrectType(const char* label, const UA_Variant& value, const UA_DataType* expected) {
  if (value.type == expected) return;
  const char* received = value.type != nullptr ? value.type->typeName : "(none)";
  throw std::runtime_error(std::string("field ") + label + ": expected data type " + expected->typeName +
                           ", received " + received);
}

namespace detail {

inline bool holdsElements(const UA_Variant& value) { return value.data > UA_EMPTY_ARRAY_SENTINEL; }

// Elements of a record: the value's data, or the empty-array sentinel when there is none.
inline void* recordData(const void* data, std::size_t count) {
  return count == 0 ? UA_EMPTY_ARRAY_SENTINEL : const_cast<void*>(data);
}

inline UA_DataValue* fillRecord(UA_DataValue* record, const UA_DataType* type, std::size_t length, void* data) {
  *record = UA_DataValue{};
  record->value.type = type;
  record->value.storageType = UA_VARIANT_DATA_NODELETE;
  record->value.arrayLength = length;
  record->value.data = data;
  record->hasValue = true;
  return record + 1;
}

}  // namespace detail

// One scalar field at its natural width; zero until set.
template <class E>
class Scalar {
 public:
  E get() const { return m_value; }
  void set(E value) { m_value = value; }

  // The value, or the first element of an array of the type; an empty value is refused.
  void assignFromVariant(const char* label, const UA_Variant* value) {
    ensureCorrectType(label, *value, UaElementType<E>::type());
    if (!detail::holdsElements(*value)) {
      throw std::runtime_error(std::string("field ") + label + ": expected a value of data type " +
                               UaElementType<E>::type()->typeName + ", received an empty array");
    }
    std::memcpy(&m_value, value->data, sizeof(E));
  }

  // A view of the value in `record`; returns the next record.
  UA_DataValue* assignToDataValue(UA_DataValue* record) const {
    return detail::fillRecord(record, UaElementType<E>::type(), 0, const_cast<E*>(&m_value));
  }

 private:
  E m_value{};
};

// One array field of any length over a shared vector.
template <class E>
class FlexibleSharedArray {
 public:
  using Vector = orv::dax::shared_vector<const E>;

  Vector get() const { return m_vector; }
  void set(const Vector& value) { m_vector = value; }
  void swap(Vector& value) {
    if (&value != &m_vector) m_vector.swap(value);
  }
  void take(Vector&& value) { m_vector = std::move(value); }

  // Refills the field with the value's elements (none for a scalar value).
  void assignFromVariant(const char* label, const UA_Variant* value) {
    ensureCorrectType(label, *value, UaElementType<E>::type());
    const std::size_t n = value->arrayLength;
    if (n > 0 && !detail::holdsElements(*value)) {
      throw std::runtime_error(std::string("field ") + label + ": array of " + std::to_string(n) +
                               " elements without data");
    }
    E* target = writableStorage(n);
    if (n > 0) std::memcpy(target, value->data, n * sizeof(E));
  }

  UA_DataValue* assignToDataValue(UA_DataValue* record) const {
    return detail::fillRecord(record, UaElementType<E>::type(), m_vector.size(),
                              detail::recordData(m_vector.data(), m_vector.size()));
  }

 private:
  // Storage of n elements that this field holds alone; shared storage is never written.
  E* writableStorage(std::size_t n) {
    const std::size_t total = m_vector.total();
    if (m_vector.unique() && m_vector.owner() && total >= n) {
      if (n != m_vector.size()) m_vector = Vector(m_vector.owner(), m_vector.offset(), n, total);
      return const_cast<E*>(m_vector.data());
    }
    if (n == 0) {
      m_vector = Vector();
      return nullptr;
    }
    const std::size_t size = total > n ? total : n;
    E* storage = new E[size]();
    m_vector = Vector(std::shared_ptr<const E>(storage, [](const E* p) { delete[] p; }), 0, n, size);
    return storage;
  }

  Vector m_vector;
};

}  // namespace orv::dax::icd::opcua
