// Typed reading of a middleware property by key, default and type, over the one grammar and
// error of dax/util/Properties.h. The binding reads its own keys by their entries of
// dax/OpcUaProperties.h, so each key's default and range live in that table only.
#pragma once

#include <map>
#include <string>
#include <type_traits>

#include "dax/util/Properties.h"

namespace orv::dax::util {

// The value of `entry` in `properties` (its default when the key is absent). An int entry's
// range lies within 32 bits.
template <class T>
T getDaxProperty(const std::map<std::string, std::string>& properties, const PropertySpec& entry) {
  static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int>, "a DAX property is read as bool or int");
  if constexpr (std::is_same_v<T, bool>) {
    return readBool(properties, entry);
  } else {
    return static_cast<int>(readInteger(properties, entry));
  }
}

// The value of `key`, or `defaultValue` when the key is absent; int takes the 32-bit range.
// A value that does not convert raises DaxException (a std::runtime_error):
// invalid value for DAX property "<key>": <value>.
template <class T>
T getDaxProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                 const T& defaultValue);

template <>
inline bool getDaxProperty<bool>(const std::map<std::string, std::string>& properties, const std::string& key,
                                 const bool& defaultValue) {
  return getDaxProperty<bool>(properties,
                              {key.c_str(), PropertyType::Bool, defaultValue ? "1" : "0", PropertyScope::Entity, ""});
}

template <>
inline int getDaxProperty<int>(const std::map<std::string, std::string>& properties, const std::string& key,
                               const int& defaultValue) {
  const std::string fallback = std::to_string(defaultValue);
  return getDaxProperty<int>(
      properties, {key.c_str(), PropertyType::Integer, fallback.c_str(), PropertyScope::Entity, "", kInt32Min, kInt32Max});
}

}  // namespace orv::dax::util
