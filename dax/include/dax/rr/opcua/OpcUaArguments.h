// Command arguments as OPC UA input arguments that refer to the caller's values (nothing is
// copied or owned), and the converter of a Boolean command result.
#pragma once

#include <functional>

#include <open62541/types.h>

#include "dax/ps/OpcUaFields.h"
#include "dax/utility/shared_vector"

namespace orv::dax::rr::opcua {

// A scalar of the value's OPC UA type, pointing at the value.
template <class E>
UA_Variant scalarArgument(const E& value) {
  UA_Variant v{};
  v.type = icd::opcua::UaElementType<E>::type();
  v.storageType = UA_VARIANT_DATA_NODELETE;
  v.data = const_cast<E*>(&value);
  return v;
}

// An array of the vector's elements in place; an empty vector gives an empty array.
template <class E>
UA_Variant arrayArgument(const orv::dax::shared_vector<const E>& values) {
  UA_Variant v{};
  v.type = icd::opcua::UaElementType<E>::type();
  v.storageType = UA_VARIANT_DATA_NODELETE;
  v.arrayLength = values.size();
  v.data = values.empty() ? UA_EMPTY_ARRAY_SENTINEL : const_cast<E*>(values.data());
  return v;
}

// Reads a command's result; `label` names it in the type-mismatch message.
template <class E>
std::function<E(const UA_Variant&)> resultConverter(const char* label) {
  return [label](const UA_Variant& value) {
    icd::opcua::Scalar<E> result;
    result.assignFromVariant(label, &value);
    return result.get();
  };
}

}  // namespace orv::dax::rr::opcua
