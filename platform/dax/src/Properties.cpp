/*
 * Reads typed properties described by PropertySpec entries, looking each key up first in the given
 * map, then in the spec's environment variable, then in its default text. Integers and booleans
 * share one strict decimal grammar, so "+01" is the boolean true and "true" is rejected. A bad
 * value throws a DaxException naming the key and, when the value came from the environment, the
 * variable. checkAll validates a whole table, overlay merges middleware and entity maps,
 * differingKeys compares maps after normalizing each value, and markdownList renders a table as
 * text.
 */
#include "dax/util/Properties.h"

#include <cstdlib>
#include <sstream>

#include "dax/DaxException.h"
#include "dax/util/DaxUtil.h"

namespace orv {
namespace dax {
namespace util {

namespace {

// Builds the message invalid value for DAX property "k": v, and appends " (from VAR)" only when
// the value came from an environment variable.
[[noreturn]] void invalid(const std::string& key, const std::string& value, const char* source = nullptr) {
  std::string text = "invalid value for DAX property \"" + key + "\": " + value;
  if (source) text += std::string(" (from ") + source + ")";
  throw_exception(DaxException(text));
}

// [+-]?[0-9]+ within [min, max].
bool parseInteger(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out) {
  // i skips one leading sign; an empty text or a lone sign leaves i at the end and is rejected.
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return false;
  const bool negative = text[0] == '-';
  // Accumulated as a negative number, which reaches the int64 minimum.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const int digit = text[i] - '0';
    // Checks that value * 10 - digit stays at or above the minimum, with integer division
    // truncating toward zero. For "-9223372036854775809" the value is -922337203685477580 before
    // the final 9, and (lowest + 9) / 10 is -922337203685477579, so the text is rejected. A final
    // 8 passes, because the bound is then exactly -922337203685477580.
    if (value < (lowest + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so "9223372036854775808" parses this far and fails
    // here.
    if (value == lowest) return false;
    value = -value;
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

// Only the integers 0 and 1 are booleans, in any spelling the integer grammar allows, such as
// "01", "+0", "-0" or "000".
bool parseBool(const std::string& text, bool& out) {
  std::int64_t number = 0;
  if (!parseInteger(text, 0, 1, number)) return false;
  out = number == 1;
  return true;
}

// Used by checkAll to test a value without keeping it; a type value outside the three cases gives
// false.
bool valid(const PropertySpec& spec, const std::string& text) {
  std::int64_t number = 0;
  bool flag = false;
  switch (spec.type) {
    case PropertyType::Bool: return parseBool(text, flag);
    case PropertyType::Integer: return parseInteger(text, spec.min, spec.max, number);
    case PropertyType::Text: return true;
  }
  return false;
}

// The text that stands for the key (property, else environment variable, else default),
// checked against the grammar; `source` names the variable it came from, if any.
std::optional<std::string> lookUp(const PropertyMap& properties, const PropertySpec& spec,
                                  const char** source) {
  *source = nullptr;
  // A key found in the map wins even when its value is empty, which bool and integer parsing then
  // reject; an environment value counts only when it is non-empty.
  const auto it = properties.find(spec.key);
  if (it != properties.end()) return it->second;
  if (spec.environment) {
    const char* env = std::getenv(spec.environment);
    if (env && *env) {
      *source = spec.environment;
      return std::string(env);
    }
  }
  if (spec.defaultValue) return std::string(spec.defaultValue);
  return std::nullopt;
}

// The value as read, in one spelling ("1" and "01" alike), so that only real differences count.
std::optional<std::string> valueText(const PropertyMap& properties, const PropertySpec& spec);

// Stops a reader from interpreting a spec of another type, such as readInteger on a Text spec.
void requireType(const PropertySpec& spec, PropertyType type) {
  if (spec.type != type) throw_exception(DaxException(std::string("DAX property \"") + spec.key + "\" is read as another type"));
}

const char* typeWord(const PropertySpec& spec) {
  switch (spec.type) {
    case PropertyType::Bool: return "bool";
    case PropertyType::Integer: return "integer";
    case PropertyType::Text: return "text";
  }
  return "";
}

const char* scopeWord(PropertyScope scope) {
  switch (scope) {
    case PropertyScope::Middleware: return "middleware";
    case PropertyScope::Shared: return "shared";
    case PropertyScope::Entity: return "entity";
  }
  return "";
}

// Goes through the typed readers so that different spellings compare equal: booleans become "true"
// or "false" and integers become plain decimal. An invalid value throws here.
std::optional<std::string> valueText(const PropertyMap& properties, const PropertySpec& spec) {
  switch (spec.type) {
    case PropertyType::Bool: return std::string(readBool(properties, spec) ? "true" : "false");
    case PropertyType::Integer: return std::to_string(readInteger(properties, spec));
    case PropertyType::Text: return readText(properties, spec);
  }
  return std::nullopt;
}

}  // namespace

// With no map entry, no usable environment value and no default, the result is false; readInteger
// likewise returns 0 in that case.
bool readBool(const PropertyMap& properties, const PropertySpec& spec) {
  requireType(spec, PropertyType::Bool);
  const char* source = nullptr;
  const auto text = lookUp(properties, spec, &source);
  bool value = false;
  if (text && !parseBool(*text, value)) invalid(spec.key, *text, source);
  return value;
}

std::int64_t readInteger(const PropertyMap& properties, const PropertySpec& spec) {
  requireType(spec, PropertyType::Integer);
  const char* source = nullptr;
  const auto text = lookUp(properties, spec, &source);
  std::int64_t value = 0;
  if (text && !parseInteger(*text, spec.min, spec.max, value)) invalid(spec.key, *text, source);
  return value;
}

// Text is not parsed at all, so any value is accepted, and nullopt means the key is absent
// everywhere.
std::optional<std::string> readText(const PropertyMap& properties, const PropertySpec& spec) {
  requireType(spec, PropertyType::Text);
  const char* source = nullptr;
  return lookUp(properties, spec, &source);
}

// Throws for the first spec in table order whose value fails, not the first key in map order; keys
// that no spec names are ignored.
void checkAll(const PropertyMap& properties, const std::vector<PropertySpec>& table) {
  for (const PropertySpec& spec : table) {
    const char* source = nullptr;
    const auto text = lookUp(properties, spec, &source);
    if (text && !valid(spec, *text)) invalid(spec.key, *text, source);
  }
}

// Because std::map insert never overwrites a key, {a:m, b:m} over {b:e, c:e} gives {a:m, b:e,
// c:e}.
PropertyMap overlay(const PropertyMap& middleware, const PropertyMap& entity) {
  PropertyMap all = entity;
  all.insert(middleware.begin(), middleware.end());  // keeps the entity's values
  return all;
}

// A key compares through defaults too, so a flag of "1" against "+1" matches, and a count absent
// on one side matches "7" when the default is 7.
std::vector<std::string> differingKeys(const std::vector<PropertySpec>& table, const PropertyMap& used,
                                       const PropertyMap& asked) {
  std::vector<std::string> keys;
  for (const PropertySpec& spec : table) {
    if (valueText(used, spec) != valueText(asked, spec)) keys.emplace_back(spec.key);
  }
  return keys;
}

// An integer range is printed only when it is narrower than the full int64 range. A boolean
// default is shown as "1 (true)" or "0 (false)", obtained by reading an empty map through
// readBool.
std::string markdownList(const std::vector<PropertySpec>& table) {
  std::ostringstream out;
  for (const PropertySpec& spec : table) {
    out << "- \"" << spec.key << "\" (" << typeWord(spec);
    if (spec.type == PropertyType::Integer &&
        (spec.min != std::numeric_limits<std::int64_t>::min() || spec.max != std::numeric_limits<std::int64_t>::max())) {
      out << " " << spec.min << " to " << spec.max;
    }
    out << ", " << scopeWord(spec.scope) << ", default ";
    if (spec.environment) out << "$" << spec.environment << ", else ";
    std::string fallback = spec.defaultValue ? spec.defaultValue : "absent";
    if (spec.type == PropertyType::Bool && spec.defaultValue) fallback = readBool({}, spec) ? "1 (true)" : "0 (false)";
    out << fallback << "): " << spec.meaning
        << "\n";
  }
  return out.str();
}

// The readers the Parts name, over the same grammar with the 64-bit range.
long getLongProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                     long defaultValue) {
  // The default goes in as decimal text so that it passes through the same parser. The spec holds
  // c_str pointers into key and fallback, which stay alive until readInteger returns.
  const std::string fallback = std::to_string(defaultValue);
  return readInteger(properties, PropertySpec{key.c_str(), PropertyType::Integer, fallback.c_str(),
                                              PropertyScope::Entity, ""});
}

bool getDaxBoolProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                        bool defaultValue) {
  // The boolean default is encoded as "1" or "0" for the same parser.
  return readBool(properties, PropertySpec{key.c_str(), PropertyType::Bool, defaultValue ? "1" : "0",
                                           PropertyScope::Entity, ""});
}

}  // namespace util
}  // namespace dax
}  // namespace orv
