// A topic sample's conversions to and from OPC UA node values, for code that holds an entity
// without knowing its topic type (the data-access client): field i is the value of node i.
//
// An entity has no lock: one thread at a time uses it. getOpcUaDataValues rebuilds the
// entity's own record array as views of its fields; the records are valid until a field
// changes or the entity goes.
#pragma once

#include <cstddef>

#include <open62541/types.h>

#include "dax/ps/DataEntity.h"

namespace orv::dax::ps {

class OpcUaSerializer : public virtual DataEntityBase {
 public:
  ~OpcUaSerializer() override = default;
  virtual std::size_t getDataValueCount() const = 0;
  // Reads getDataValueCount() records, record i into field i; a value of the wrong type
  // throws std::runtime_error and leaves that field and the later ones unchanged.
  virtual void setOpcUaDataValues(UA_DataValue const* values) = 0;
  virtual const UA_DataValue* getOpcUaDataValues() const = 0;
};

}  // namespace orv::dax::ps
