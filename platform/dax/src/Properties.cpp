#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "dax/DaxException.h"
#include "dax/util/DaxUtil.h"

namespace orv {
namespace dax {
namespace util {

namespace {

[[noreturn]] void invalid(const std::string& key, const std::string& value) {
  throw_exception(DaxException("Invalid value of property " + key + ": '" + value + "'"));
}

}  // namespace

long getLongProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                     long defaultValue) {
  const auto it = properties.find(key);
  if (it == properties.end()) return defaultValue;
  const std::string& text = it->second;
  // strtol alone accepts leading blanks and trailing garbage; refuse both.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) invalid(key, text);
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno == ERANGE || end != text.c_str() + text.size()) invalid(key, text);
  return value;
}

bool getDaxBoolProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                        bool defaultValue) {
  const auto it = properties.find(key);
  if (it == properties.end()) return defaultValue;
  std::string lower = it->second;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "true" || lower == "1") return true;
  if (lower == "false" || lower == "0") return false;
  invalid(key, it->second);
}

}  // namespace util
}  // namespace dax
}  // namespace orv
