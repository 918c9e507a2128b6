// Predicates of poll: the scan of queued events, and the listener that collects new ones while poll waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "dax/ps/Subscriber.h"
#include "dax/ps/queue/detail/DataEventPredicate.h"
#include "dax/ps/queue/detail/SubscriptionTable.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

// Runs the first matching synchronous subscription's callback on the polling thread.
template <class T, class ST>
class DataEventPredicatePoll : public DataEventPredicate<T, ST> {
 public:
  DataEventPredicatePoll(size_t n, std::atomic<uint64_t>* counter, const SubscriptionTable<T>* subscriptions,
                         Subscriber<T>& subscriber)
      : m_n(n), m_counter(counter), m_subscriptions(subscriptions), m_subscriber(subscriber) {}

  int matchAndProcess(const std::shared_ptr<DataEvent<T>>& event) override {
    const auto* subscription = firstMatch(*event);
    if (subscription == nullptr) return NOT_TAKEN;
    // A copy: the callback may close its own subscription, which destroys the stored one.
    auto callback = std::get<2>(subscription->second);
    try {
      callback(m_subscriber, *event);
    } catch (...) {
      // a failing callback counts as run
    }
    const uint64_t count = ++*m_counter;
    return (m_n != 0 && count == m_n) ? CONSUMED_STOP : CONSUMED;
  }

 protected:
  const typename SubscriptionTable<T>::value_type* firstMatch(const DataEvent<T>& event) const {
    for (const auto& entry : *m_subscriptions) {
      if (this->matches(event, std::get<1>(entry.second))) return &entry;
    }
    return nullptr;
  }

  size_t m_n;
  std::atomic<uint64_t>* m_counter;
  const SubscriptionTable<T>* m_subscriptions;
  Subscriber<T>& m_subscriber;
};

// What a waiting poll shares with its listener on the delivering thread.
template <class T>
struct PollWait {
  using Entry = std::pair<typename Subscriber<T>::Listener, std::shared_ptr<DataEvent<T>>>;
  std::mutex mutex;
  std::condition_variable condition;
  std::list<Entry> pending;
  std::atomic<uint64_t> taken{0};
};

// Takes matching new events for a waiting poll; poll runs their callbacks on its own thread.
template <class T, class ST>
class DataEventPredicatePollListener : public DataEventPredicatePoll<T, ST> {
 public:
  DataEventPredicatePollListener(size_t n, const SubscriptionTable<T>* subscriptions, Subscriber<T>& subscriber,
                                 std::shared_ptr<PollWait<T>> wait)
      : DataEventPredicatePoll<T, ST>(n, &wait->taken, subscriptions, subscriber), m_wait(std::move(wait)) {}

  int matchAndProcess(const std::shared_ptr<DataEvent<T>>& event) override {
    const auto* subscription = this->firstMatch(*event);
    if (subscription == nullptr) return NOT_TAKEN;
    const uint64_t count = ++*this->m_counter;
    {
      std::lock_guard<std::mutex> lock(m_wait->mutex);
      m_wait->pending.emplace_back(std::get<2>(subscription->second), event);
      m_wait->condition.notify_all();
    }
    return (this->m_n != 0 && count >= this->m_n) ? CONSUMED_DONE : CONSUMED;
  }

 private:
  std::shared_ptr<PollWait<T>> m_wait;
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
