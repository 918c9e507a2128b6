// The queued events of one instance of a keyed topic type.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <utility>

namespace orv {
namespace dax {
namespace ps {
namespace queue {

template <class T, class ST>
class DataEventImpl;

template <class T, class ST>
class InstanceQueue : public std::enable_shared_from_this<InstanceQueue<T, ST>> {
 public:
  using EventList = std::list<std::shared_ptr<DataEventImpl<T, ST>>>;

  InstanceQueue(int64_t capacity, long alive, std::unique_ptr<T> key)
      : m_capacity(capacity), m_alive(alive), m_key(std::move(key)) {}

  // Guarded by the engine's queue mutex.
  EventList& events() { return m_events; }
  int64_t capacity() const { return m_capacity; }
  const T& key() const { return *m_key; }
  int64_t expiryTime() const { return m_expiryTime; }
  void setExpiryTime(int64_t millis) { m_expiryTime = millis; }

  // Read by data events on any thread.
  long alive() const { return static_cast<long>(m_alive.load()); }
  void setAlive(long alive) { m_alive.store(alive); }

 private:
  EventList m_events;
  int64_t m_capacity;
  std::atomic<int64_t> m_alive;
  std::unique_ptr<T> m_key;
  int64_t m_expiryTime = 0;
};

}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
