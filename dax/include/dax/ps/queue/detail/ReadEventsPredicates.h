// Predicates of readDataEvents: the scan of queued events, and the listener that collects new ones.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dax/ps/queue/detail/DataEventPredicate.h"
#include "dax/ps/queue/detail/HeldQueueLocks.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

template <class T, class ST>
class DataEventPredicateReadEvents : public DataEventPredicate<T, ST> {
 public:
  DataEventPredicateReadEvents(const DataEventFilter<T>* filter, std::vector<std::shared_ptr<DataEvent<T>>>* out,
                               size_t n, std::atomic<uint64_t>* counter)
      : m_filter(filter), m_out(out), m_n(n), m_counter(counter) {}

  int matchAndProcess(const std::shared_ptr<DataEvent<T>>& event) override {
    if (!this->matches(*event, *m_filter)) return NOT_TAKEN;
    m_out->push_back(event);
    const uint64_t count = ++*m_counter;
    return (m_n != 0 && count == m_n) ? CONSUMED_STOP : CONSUMED;
  }

 protected:
  const DataEventFilter<T>* m_filter;
  std::vector<std::shared_ptr<DataEvent<T>>>* m_out;
  size_t m_n;
  std::atomic<uint64_t>* m_counter;
};

// What a waiting readDataEvents shares with its listener on the delivering thread.
struct ReadEventsWait {
  std::mutex mutex;
  std::condition_variable condition;
  bool done = false;  // guarded by mutex
  std::atomic<uint64_t> counter{0};
};

// Wake-ups of waiting reads that the delivering thread sends once it has let go of its queue
// locks: a reader woken while the rest of a batch still holds the lock would at once block on it
// (to remove its listener), costing a second sleep and wake-up per batch.
class PendingWakeUps {
 public:
  // Wakes the waiter now when this thread holds no queue lock, else when it releases the last.
  static void post(std::shared_ptr<ReadEventsWait> wait) {
    if (!HeldQueueLocks::any()) {
      wait->condition.notify_all();
      return;
    }
    list().push_back(std::move(wait));
  }
  // Called after a queue lock was released.
  static void flush() {
    auto& pending = list();
    if (pending.empty() || HeldQueueLocks::any()) return;
    while (!pending.empty()) {
      const std::shared_ptr<ReadEventsWait> wait = std::move(pending.back());
      pending.pop_back();
      wait->condition.notify_all();
    }
  }

 private:
  static std::vector<std::shared_ptr<ReadEventsWait>>& list() {
    static thread_local std::vector<std::shared_ptr<ReadEventsWait>> pending;
    return pending;
  }
};

template <class T, class ST>
class DataEventPredicateReadEventsListener : public DataEventPredicateReadEvents<T, ST> {
 public:
  DataEventPredicateReadEventsListener(const DataEventFilter<T>* filter,
                                       std::vector<std::shared_ptr<DataEvent<T>>>* out, size_t n,
                                       std::shared_ptr<ReadEventsWait> wait)
      : DataEventPredicateReadEvents<T, ST>(filter, out, n, &wait->counter), m_wait(std::move(wait)) {}

  int matchAndProcess(const std::shared_ptr<DataEvent<T>>& event) override {
    if (!this->matches(*event, *this->m_filter)) return NOT_TAKEN;
    this->m_out->push_back(event);
    const uint64_t count = ++*this->m_counter;
    if (this->m_n != 0 && count >= this->m_n) {
      {
        // Under the waiter's mutex, so the wake-up cannot fall between its check and its wait.
        std::lock_guard<std::mutex> lock(m_wait->mutex);
        m_wait->done = true;
      }
      PendingWakeUps::post(m_wait);
      return CONSUMED_DONE;
    }
    return CONSUMED;
  }

 private:
  std::shared_ptr<ReadEventsWait> m_wait;
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
