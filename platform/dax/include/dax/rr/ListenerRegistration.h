#pragma once

#include <functional>
#include <utility>

namespace orv {
namespace dax {
namespace rr {

// Keeps a connection listener registered for as long as it lives.
class ListenerRegistration {
 public:
  ListenerRegistration() = default;
  explicit ListenerRegistration(std::function<void()> unregister) : m_unregister(std::move(unregister)) {}
  ListenerRegistration(const ListenerRegistration&) = delete;
  ListenerRegistration& operator=(const ListenerRegistration&) = delete;
  ListenerRegistration(ListenerRegistration&& o) noexcept : m_unregister(std::exchange(o.m_unregister, nullptr)) {}
  ListenerRegistration& operator=(ListenerRegistration&& o) noexcept {
    if (this != &o) {
      release();  // the listener this one held must not leak
      m_unregister = std::exchange(o.m_unregister, nullptr);
    }
    return *this;
  }
  ~ListenerRegistration() { release(); }

 private:
  void release() noexcept {
    auto action = std::exchange(m_unregister, nullptr);
    if (action) {
      try {
        action();
      } catch (...) {
        // destruction must not throw
      }
    }
  }

  std::function<void()> m_unregister;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
