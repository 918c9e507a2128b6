// The 32-bit type hash that names a topic or service type on the ZPB wire.
#pragma once

#include <cstdint>
#include <string>

namespace orv {
namespace dax {
namespace ps {

// Specialised per interface type by the generated plug-in code: static constexpr int32_t value.
template <class T>
struct ZpbTypeHash;

// Type hashes appear in log texts as signed decimals.
inline std::string typeHashText(int32_t hash) { return std::to_string(hash); }

}  // namespace ps
}  // namespace dax
}  // namespace orv
