#pragma once

#include <stdexcept>
#include <string>

#include <open62541/types.h>

namespace orv::dax::opcua::codec {

// A message that cannot be encoded or decoded; carries the status code to report.
class CodecError : public std::runtime_error {
 public:
  CodecError(UA_StatusCode code, const std::string& what) : std::runtime_error(what), m_code(code) {}
  UA_StatusCode code() const { return m_code; }

 private:
  UA_StatusCode m_code;
};

}  // namespace orv::dax::opcua::codec
