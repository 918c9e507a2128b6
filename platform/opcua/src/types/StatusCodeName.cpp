#include <open62541/types.h>

#include "types/StatusCodeTable.h"

using orv::dax::opcua::kStatusCodeNameCount;
using orv::dax::opcua::kStatusCodeNames;

const char* UA_StatusCode_name(UA_StatusCode code) {
  for (std::size_t i = 0; i < kStatusCodeNameCount; ++i) {
    if (kStatusCodeNames[i].code == code) return kStatusCodeNames[i].name;
  }
  // Info bits in the low half do not change which code it is.
  const UA_StatusCode symbolic = code & 0xFFFF0000u;
  if (symbolic != code) {
    for (std::size_t i = 0; i < kStatusCodeNameCount; ++i) {
      if (kStatusCodeNames[i].code == symbolic) return kStatusCodeNames[i].name;
    }
  }
  return "Unknown StatusCode";
}
