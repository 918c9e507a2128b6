#pragma once

#include <cstdint>

namespace orv {
namespace dax {
namespace ps {

// What happened to an instance: first sample, further sample, or gone.
enum InstanceEvent : int32_t { CREATED = 0, UPDATED = 1, REMOVED = 2 };

}  // namespace ps
}  // namespace dax
}  // namespace orv
