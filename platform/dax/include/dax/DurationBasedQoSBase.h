// The duration-based base that both QoS families share (ps::qos and rr::qos): one duration,
// given at construction and read back. Each family names its own class over it
// (ps::qos::DurationBasedQoS, rr::qos::DurationBasedQoS), so a binding's dynamic_cast to one
// family never matches an object of the other. Immutable; any thread may read it.
#pragma once

#include <chrono>

namespace orv {
namespace dax {

// Root: the family's polymorphic QoS class, a virtual base as in every QoS class.
template <class Root>
class DurationBasedQoSBase : public virtual Root {
 public:
  explicit DurationBasedQoSBase(std::chrono::milliseconds duration) : m_duration(duration) {}
  std::chrono::milliseconds getDuration() const { return m_duration; }

 private:
  std::chrono::milliseconds m_duration;
};

}  // namespace dax
}  // namespace orv
