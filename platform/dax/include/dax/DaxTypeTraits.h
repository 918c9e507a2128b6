#pragma once

namespace orv {
namespace dax {

// Type-name strings of an interface type, by which the core finds plug-in factories.
// Only the interface base libraries define members, so a missing row fails at link time.
template <class T, bool B>
struct DaxTypeTraits {
  static const char* libraryName;
  static const char* name;
};

}  // namespace dax
}  // namespace orv
