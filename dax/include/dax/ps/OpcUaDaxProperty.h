// Typed reading of a middleware property by key, default and type, over the one grammar and
// error of dax/util/Properties.h (the binding itself reads its keys through the table of
// dax/OpcUaProperties.h).
#pragma once

#include <map>
#include <string>

#include "dax/util/Properties.h"

namespace orv::dax::util {

// The value of `key`, or `defaultValue` when the key is absent; int takes the 32-bit range.
// A value that does not convert raises DaxException (a std::runtime_error):
// invalid value for DAX property "<key>": <value>.
template <class T>
T getDaxProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                 const T& defaultValue);

template <>
inline bool getDaxProperty<bool>(const std::map<std::string, std::string>& properties, const std::string& key,
                                 const bool& defaultValue) {
  return readBool(properties, {key.c_str(), PropertyType::Bool, defaultValue ? "1" : "0", PropertyScope::Entity, ""});
}

template <>
inline int getDaxProperty<int>(const std::map<std::string, std::string>& properties, const std::string& key,
                               const int& defaultValue) {
  const std::string fallback = std::to_string(defaultValue);
  return static_cast<int>(readInteger(
      properties, {key.c_str(), PropertyType::Integer, fallback.c_str(), PropertyScope::Entity, "", kInt32Min, kInt32Max}));
}

}  // namespace orv::dax::util
