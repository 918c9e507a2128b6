// The middleware properties' one reader. Each back-end declares the keys it reads in a
// table of PropertySpec entries (dax/ZpbProperties.h, dax/OpcUaProperties.h,
// dax/DdsProperties.h); every read goes through one entry, so a key's type, default and
// range live in one place, and the README's property list is printed from the same tables.
//
// Grammar of a value, whole text, no blanks:
//   integer  [+-]?[0-9]+ within the entry's range (leading zeros allowed)
//   bool     an integer equal to 1 (true) or 0 (false): 1, 01, +1 are true; 0, 00, -0, +0
//            are false; words (true, yes, on) are refused, as the OPC UA plug-in's readers
//            always did
//   text     any value, the empty one included
// A value outside the grammar or range raises DaxException (through throw_exception):
//   invalid value for DAX property "<key>": <value>
// An absent key gives the entry's environment variable when it names one that is set and
// not empty (a bad one raises the same text with " (from <variable>)" appended), else
// the entry's default. Keys are compared as whole, case-sensitive strings.
//
// Precedence: an entity reads the middleware's properties (given to loadDax) overlaid by
// its own (given to its factory): the entity's value wins (overlay()).
//
// All functions only read their arguments and keep nothing: any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace dax {
namespace util {

using PropertyMap = std::map<std::string, std::string>;

enum class PropertyType { Bool, Integer, Text };

// One key a back-end reads. `defaultValue` is in the key's own grammar (null for a text key
// whose absence means something of its own); `scope` says where the value is taken:
//   Middleware  once, from the properties given to loadDax
//   Shared      when a resource shared by entities is made (an OPC UA client, a DDS
//               participant), from the first entity's effective properties
//   Entity      at each entity's construction, from its effective properties
enum class PropertyScope { Middleware, Shared, Entity };

struct PropertySpec {
  const char* key;
  PropertyType type;
  const char* defaultValue;
  PropertyScope scope;
  const char* meaning;  // one line for the README
  std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const char* environment = nullptr;  // consulted when the key is absent
};

inline constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The value of `spec` in `properties`; see the grammar above. readBool and readInteger
// raise DaxException for a key of another type.
bool readBool(const PropertyMap& properties, const PropertySpec& spec);
std::int64_t readInteger(const PropertyMap& properties, const PropertySpec& spec);
// nullopt when the key is absent and the entry has no default.
std::optional<std::string> readText(const PropertyMap& properties, const PropertySpec& spec);

// Checks every present key of `table` in `properties` (e.g. when a middleware is loaded, so
// that a bad value fails the loading rather than the first entity).
void checkAll(const PropertyMap& properties, const std::vector<PropertySpec>& table);

// The middleware's properties overlaid by the entity's: the entity's value wins.
PropertyMap overlay(const PropertyMap& middleware, const PropertyMap& entity);

// Keys of `table` whose values, as read, differ between two effective property maps (so "1"
// and "true" agree, and so do an absent key and its default), in table order: what a later
// user of a shared resource asked for in vain. Both maps must pass checkAll.
std::vector<std::string> differingKeys(const std::vector<PropertySpec>& table, const PropertyMap& used,
                                       const PropertyMap& asked);

// The Markdown list of a table, one item per key, for the README.
std::string markdownList(const std::vector<PropertySpec>& table);

}  // namespace util
}  // namespace dax
}  // namespace orv
