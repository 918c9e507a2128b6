// The clock and identifier source of the queue; tests replace them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dax/util/DaxUtil.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

struct Services {
  // Wall-clock milliseconds since 1970, the clock source timestamps use.
  std::function<int64_t()> currentTimeMillis = [] { return orv::dax::util::currentTimeMillis(); };
  // Keys of the subscription and predicate tables; their order is the order events are offered.
  std::function<std::string()> newUUID = [] { return orv::dax::util::newUUID(); };
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
