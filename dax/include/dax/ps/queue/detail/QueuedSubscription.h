// Handles of subscriptions on the queued subscriber; they keep the engine alive.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "dax/ps/Subscription.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

template <class T, class ST>
class QueuedSubscriberImpl;

template <class T, class ST>
class QueuedSubscription : public Subscription {
 public:
  QueuedSubscription(std::string id, std::shared_ptr<QueuedSubscriberImpl<T, ST>> engine)
      : m_id(std::move(id)), m_engine(std::move(engine)) {}
  QueuedSubscription(const QueuedSubscription&) = delete;
  QueuedSubscription& operator=(const QueuedSubscription&) = delete;

 protected:
  std::string m_id;
  std::shared_ptr<QueuedSubscriberImpl<T, ST>> m_engine;
  std::atomic<bool> m_closed{false};
};

// Returned by subscribe.
template <class T, class ST>
class SyncQueuedSubscription : public QueuedSubscription<T, ST> {
 public:
  using QueuedSubscription<T, ST>::QueuedSubscription;

  void close() override {
    if (this->m_closed.exchange(true)) return;
    this->m_engine->removeSubscription(this->m_id);
  }

  ~SyncQueuedSubscription() override {
    try {
      close();
    } catch (...) {
      // destruction must not throw
    }
  }
};

// Returned by both subscribeAsync.
template <class T, class ST>
class AsyncQueuedSubscription : public QueuedSubscription<T, ST> {
 public:
  using QueuedSubscription<T, ST>::QueuedSubscription;

  void close() override {
    if (this->m_closed.exchange(true)) return;
    this->m_engine->removePredicate(this->m_id);
  }

  ~AsyncQueuedSubscription() override {
    try {
      close();
    } catch (...) {
      // destruction must not throw
    }
  }
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
