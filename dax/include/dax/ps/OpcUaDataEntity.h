// A topic sample as OPC UA node values: field i is the value of node i of the topic URI.
//
// An entity has no lock: one thread at a time uses it. getOpcUaDataValues rebuilds the
// entity's own record array as views of its fields; the records are valid until a field
// changes or the entity goes.
#pragma once

#include <cstddef>
#include <memory>

#include <open62541/types.h>

#include "dax/ps/DataEntity.h"

namespace orv::dax::ps {

// The conversions, for code that holds an entity without knowing its topic type.
class OpcUaSerializer : public virtual DataEntityBase {
 public:
  ~OpcUaSerializer() override = default;
  virtual std::size_t getDataValueCount() const = 0;
  // Reads getDataValueCount() records, record i into field i; a value of the wrong type
  // throws std::runtime_error and leaves that field and the later ones unchanged.
  virtual void setOpcUaDataValues(UA_DataValue const* values) = 0;
  virtual const UA_DataValue* getOpcUaDataValues() const = 0;
};

// Convert an entity to T or to this class, never to DataEntity<T>: the generated classes hold two.
template <class T>
class OpcUaDataEntity : public virtual DataEntity<T>, public virtual OpcUaSerializer {
 public:
  ~OpcUaDataEntity() override = default;
  // Every field from any implementation of T, through its getters.
  virtual void copy(const T& other) = 0;
};

}  // namespace orv::dax::ps

namespace orv::dax::icd::opcua {

// Specialised, and exported, by the plug-in of each topic type.
template <class T>
struct DaxOpcUaTraits;

}  // namespace orv::dax::icd::opcua
