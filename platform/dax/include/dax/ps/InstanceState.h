#pragma once

#include <cstdint>

namespace orv {
namespace dax {
namespace ps {

// State of an instance as an event reports it; ANY only appears in filters.
enum InstanceState : int32_t { ALIVE = 0, NOT_ALIVE = 1, ANY = 2 };

}  // namespace ps
}  // namespace dax
}  // namespace orv
