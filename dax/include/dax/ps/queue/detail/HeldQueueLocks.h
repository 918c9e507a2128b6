// Which queue locks the current thread holds, so that a callback calling back into its own
// subscriber is refused instead of deadlocking on a non-recursive mutex.
#pragma once

#include <algorithm>
#include <vector>

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

class HeldQueueLocks {
 public:
  static bool holds(const void* engine) {
    const auto& held = list();
    return std::find(held.begin(), held.end(), engine) != held.end();
  }
  static bool any() { return !list().empty(); }
  static void add(const void* engine) { list().push_back(engine); }
  static void remove(const void* engine) {
    auto& held = list();
    auto it = std::find(held.rbegin(), held.rend(), engine);
    if (it != held.rend()) held.erase(std::next(it).base());
  }

 private:
  static std::vector<const void*>& list() {
    static thread_local std::vector<const void*> held;
    return held;
  }
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
