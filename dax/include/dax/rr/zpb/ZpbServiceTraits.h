// What a ZPB client engine needs to know of its service: defined per service interface.
#pragma once

#include <cstdint>

namespace orv {
namespace dax {
namespace rr {
namespace zpb {

// Specialised for each asynchronous client interface with
//   static constexpr uint32_t typeHash;   // stamped on every request
//   static constexpr const char* name;    // the service's name
template <class Intf>
struct ZpbServiceTraits;

}  // namespace zpb
}  // namespace rr
}  // namespace dax
}  // namespace orv
