// The connection listeners of a client and the removal actions of their registrations.
#pragma once

#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace orv {
namespace dax {
namespace rr {
namespace detail {

template <class T>
class NotificationQueue {
 public:
  struct Storage {
    std::recursive_mutex lock;  // recursive: a listener may drop its own registration while it is called
    std::list<T> listeners;
    typename std::list<T>::iterator current = listeners.end();
    bool removeCurrent = false;
  };

  NotificationQueue() : m_storage(std::make_shared<Storage>()) {}

  // Appends the listener; the returned action removes it and must run at most once.
  // The action keeps the storage alive, so it may run after the queue is gone.
  std::function<void()> add(T listener) {
    std::lock_guard<std::recursive_mutex> guard(m_storage->lock);
    auto it = m_storage->listeners.insert(m_storage->listeners.end(), std::move(listener));
    std::shared_ptr<Storage> storage = m_storage;
    return [storage, it]() {
      std::lock_guard<std::recursive_mutex> g(storage->lock);
      if (it == storage->current) {
        storage->removeCurrent = true;  // removed once its call returns
      } else {
        storage->listeners.erase(it);
      }
    };
  }

  // Calls every listener in registration order; a throwing or empty listener does not stop the others.
  template <class... Args>
  void notify(const Args&... args) {
    Storage& s = *m_storage;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (s.current = s.listeners.begin(); s.current != s.listeners.end();) {
      try {
        (*s.current)(args...);
      } catch (...) {
        // a listener's failure is its own business
      }
      if (s.removeCurrent) {
        s.removeCurrent = false;
        s.current = s.listeners.erase(s.current);
      } else {
        ++s.current;
      }
    }
  }

  std::size_t size() const {
    std::lock_guard<std::recursive_mutex> guard(m_storage->lock);
    return m_storage->listeners.size();
  }

 private:
  std::shared_ptr<Storage> m_storage;
};

}  // namespace detail
}  // namespace rr
}  // namespace dax
}  // namespace orv
