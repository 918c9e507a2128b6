// A Subscriber that forwards every operation to a shared subscriber (the object a binding's
// factory hands out while readers hold the shared one).
//
// Threads and waits: each call runs on the caller's thread and takes no lock of its own; it
// waits, throws and may be called concurrently exactly as the target's.
// Ownership: the caller owns the forwarding subscriber; what the target hands out may share the
// target too (the binding's header says what). Destroying it does not close the target, which
// closes itself when its last owner lets go.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "dax/ps/Subscriber.h"

namespace orv::dax::ps {

template <class T, class Target>
class ForwardingSubscriber : public Subscriber<T> {
 public:
  using typename Subscriber<T>::Listener;
  using typename Subscriber<T>::Notifier;

  explicit ForwardingSubscriber(std::shared_ptr<Target> target) : m_target(std::move(target)) {}

  std::shared_ptr<T> createDataEntity() override { return m_target->createDataEntity(); }
  void close() override { m_target->close(); }
  std::vector<std::shared_ptr<T>> read(size_t maxCount) override { return m_target->read(maxCount); }
  std::shared_ptr<T> readInstance(const T& instance) override { return m_target->readInstance(instance); }
  bool readInstance(const T& instance, T& out) override { return m_target->readInstance(instance, out); }
  std::shared_ptr<LoanedDataEntity<T>> loanedRead() override { return m_target->loanedRead(); }
  std::shared_ptr<LoanedDataEntity<T>> loanedReadInstance(const T& instance) override {
    return m_target->loanedReadInstance(instance);
  }
  size_t readDataEvents(const DataEventFilter<T>& filter, std::vector<std::shared_ptr<DataEvent<T>>>& events,
                        size_t maxCount, const std::chrono::milliseconds& timeout) override {
    return m_target->readDataEvents(filter, events, maxCount, timeout);
  }
  std::unique_ptr<Subscription> subscribe(const DataEventFilter<T>& filter, Listener listener) override {
    return m_target->subscribe(filter, std::move(listener));
  }
  size_t poll(size_t maxCount, const std::chrono::milliseconds& timeout) override {
    return m_target->poll(maxCount, timeout);
  }
  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Listener listener) override {
    return m_target->subscribeAsync(filter, std::move(listener));
  }
  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Notifier notifier) override {
    return m_target->subscribeAsync(filter, std::move(notifier));
  }

 protected:
  const std::shared_ptr<Target>& target() const { return m_target; }

 private:
  std::shared_ptr<Target> m_target;
};

}  // namespace orv::dax::ps
