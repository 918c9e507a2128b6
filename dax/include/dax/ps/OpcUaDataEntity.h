// A topic sample as OPC UA node values: field i is the value of node i of the topic URI.
// The conversions, their threads and the life of their records: dax/ps/OpcUaSerializer.h.
#pragma once

#include "dax/ps/DataEntity.h"
#include "dax/ps/OpcUaSerializer.h"

namespace orv::dax::ps {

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
