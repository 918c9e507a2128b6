// Typed reading of the middleware properties that tune the OPC UA binding's entities; read
// once, when an entity is constructed.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

namespace orv::dax::util {

namespace detail {

// [+]0*[01] or -0*0.
inline bool parseDaxBool(const std::string& text, bool& out) {
  if (text.empty()) return false;
  const char last = text.back();
  if (last != '0' && last != '1') return false;
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    if (text[0] == '-' && last != '0') return false;
    i = 1;
  }
  if (i == text.size()) return false;
  for (std::size_t k = i; k + 1 < text.size(); ++k) {
    if (text[k] != '0') return false;
  }
  out = last == '1';
  return true;
}

// [+-]?[0-9]+ within the 32-bit signed range.
inline bool parseDaxInt(const std::string& text, int& out) {
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return false;
  const bool negative = text[0] == '-';
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return false;
  out = static_cast<int>(value);
  return true;
}

inline bool parseDaxProperty(const std::string& text, bool& out) { return parseDaxBool(text, out); }
inline bool parseDaxProperty(const std::string& text, int& out) { return parseDaxInt(text, out); }

}  // namespace detail

// The value of `key`, or `defaultValue` when the key is absent. A value that does not convert
// throws std::runtime_error: invalid value for DAX property "<key>": <value>.
template <class T>
T getDaxProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                 const T& defaultValue) {
  const auto found = properties.find(key);
  if (found == properties.end()) return defaultValue;
  T value{};
  if (!detail::parseDaxProperty(found->second, value)) {
    throw std::runtime_error("invalid value for DAX property \"" + key + "\": " + found->second);
  }
  return value;
}

}  // namespace orv::dax::util
