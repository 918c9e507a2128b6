// Registrations of callbacks that a client thread invokes (the OPC UA client's monitored items
// and connection callbacks, a ZPB client's connection listeners). Destroying a handle
// unregisters its entry and waits for a running invocation of that entry, unless called from
// inside it; after it returns the callback is not called again. A handle may outlive its queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orv {
namespace dax {
namespace util {

template <class T>
class NotificationQueue {
 public:
  struct Entry {
    explicit Entry(T v) : value(std::move(v)) {}
    T value;
    std::atomic<bool> removed{false};
    bool running = false;        // guarded by the queue mutex
    std::thread::id runner;      // thread of the running invocation
  };

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::list<std::shared_ptr<Entry>> entries;
    bool changed = false;
    std::function<void()> onChange;  // told (outside the mutex) after an add or a removal
  };

 public:
  class Handle {
   public:
    Handle() = default;
    Handle(std::shared_ptr<State> state, std::shared_ptr<Entry> entry)
        : m_state(std::move(state)), m_entry(std::move(entry)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : m_state(std::move(o.m_state)), m_entry(std::move(o.m_entry)) {}
    Handle& operator=(Handle&& o) noexcept {
      if (this != &o) {
        reset();
        m_state = std::move(o.m_state);
        m_entry = std::move(o.m_entry);
      }
      return *this;
    }
    ~Handle() { reset(); }

    // Unregisters now; the callback is not called afterwards.
    void reset() noexcept {
      if (!m_state || !m_entry) return;
      std::function<void()> notify;
      {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->changed = true;
        m_entry->removed = true;
        m_state->entries.remove(m_entry);
        const auto self = std::this_thread::get_id();
        m_state->idle.wait(lock, [&] { return !m_entry->running || m_entry->runner == self; });
        notify = m_state->onChange;
      }
      m_entry.reset();
      m_state.reset();
      if (notify) {
        try {
          notify();
        } catch (...) {
          // unregistration must not throw
        }
      }
    }
    explicit operator bool() const { return static_cast<bool>(m_entry); }
    const T* get() const { return m_entry ? &m_entry->value : nullptr; }

   private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<Entry> m_entry;
  };

  NotificationQueue() : m_state(std::make_shared<State>()) {}

  Handle add(T value) {
    auto entry = std::make_shared<Entry>(std::move(value));
    std::function<void()> notify;
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      m_state->entries.push_back(entry);
      m_state->changed = true;
      notify = m_state->onChange;
    }
    if (notify) notify();
    return Handle(m_state, std::move(entry));
  }

  void setOnChange(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->onChange = std::move(f);
  }

  // Reports whether entries were added or removed since the last call.
  bool takeChanged() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return std::exchange(m_state->changed, false);
  }

  std::vector<std::shared_ptr<Entry>> snapshot() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return {m_state->entries.begin(), m_state->entries.end()};
  }

  // Calls every entry registered when it starts, in registration order, unless removed
  // meanwhile; what an entry raises (an empty std::function too) is dropped and the others
  // are still called.
  template <class... Args>
  void notify(const Args&... args) {
    for (const auto& entry : snapshot()) {
      invoke(entry, [&](T& callback) {
        try {
          callback(args...);
        } catch (...) {
          // a listener's failure is its own business
        }
      });
    }
  }

  // Calls f(entry.value) unless the entry was removed; a removal meanwhile waits for it.
  template <class F>
  bool invoke(const std::shared_ptr<Entry>& entry, F&& f) {
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      if (entry->removed) return false;
      entry->running = true;
      entry->runner = std::this_thread::get_id();
    }
    struct Done {
      State& s;
      Entry& e;
      ~Done() {
        {
          std::lock_guard<std::mutex> lock(s.mutex);
          e.running = false;
        }
        s.idle.notify_all();
      }
    } done{*m_state, *entry};
    f(entry->value);
    return true;
  }

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace util
}  // namespace dax
}  // namespace orv
