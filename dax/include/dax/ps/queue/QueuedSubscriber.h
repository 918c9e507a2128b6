// The front a binding's subscriber derives from: the Subscriber operations of the queue engine,
// and newData for the binding's delivering thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "dax/ps/Subscriber.h"
#include "dax/ps/qos/QoS.h"
#include "dax/ps/queue/detail/QueuedSubscriberImpl.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {

template <class T, class ST>
class QueuedSubscriber : public Subscriber<T> {
 public:
  using Engine = detail::QueuedSubscriberImpl<T, ST>;
  using Listener = typename Subscriber<T>::Listener;
  using Notifier = typename Subscriber<T>::Notifier;

  explicit QueuedSubscriber(const std::vector<std::shared_ptr<qos::QoS>>& qosList)
      : QueuedSubscriber(qosList, detail::Services{}) {}
  QueuedSubscriber(const std::vector<std::shared_ptr<qos::QoS>>& qosList, detail::Services services)
      : m_engine(std::make_shared<Engine>(std::move(services))) {
    m_engine->initQos(qosList);
  }

  std::shared_ptr<T> createDataEntity() override { return m_engine->createDataEntity(); }
  void close() override { m_engine->close(); }
  std::vector<std::shared_ptr<T>> read(size_t maxCount) override { return m_engine->read(maxCount); }
  std::shared_ptr<T> readInstance(const T& instance) override { return m_engine->readInstance(instance); }
  bool readInstance(const T& instance, T& out) override { return m_engine->readInstance(instance, out); }
  std::shared_ptr<LoanedDataEntity<T>> loanedRead() override { return m_engine->loanedRead(); }
  std::shared_ptr<LoanedDataEntity<T>> loanedReadInstance(const T& instance) override {
    return m_engine->loanedReadInstance(instance);
  }
  size_t readDataEvents(const DataEventFilter<T>& filter, std::vector<std::shared_ptr<DataEvent<T>>>& events,
                        size_t maxCount, const std::chrono::milliseconds& timeout) override {
    return m_engine->readDataEvents(filter, events, maxCount, timeout);
  }
  std::unique_ptr<Subscription> subscribe(const DataEventFilter<T>& filter, Listener listener) override {
    return m_engine->subscribe(filter, std::move(listener));
  }
  size_t poll(size_t maxCount, const std::chrono::milliseconds& timeout) override {
    return m_engine->poll(maxCount, timeout);
  }
  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Listener listener) override {
    return m_engine->subscribeAsync(filter, std::move(listener));
  }
  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Notifier notifier) override {
    return m_engine->subscribeAsync(filter, std::move(notifier));
  }

  // Called by the binding's delivering thread; stamps the receive time.
  void newData(std::shared_ptr<T> sample, double sourceTimestamp, long alive) {
    m_engine->newData(std::move(sample), sourceTimestamp, alive, static_cast<long>(m_engine->currentTimeMillis()));
  }
  // Samples received together: one hold of the queue lock for all; failed(const std::exception&)
  // hears of each sample lost to an exception.
  template <class Failed>
  void newData(std::vector<typename Engine::Incoming>& samples, long alive, Failed&& failed) {
    m_engine->newData(samples, alive, static_cast<long>(m_engine->currentTimeMillis()), std::forward<Failed>(failed));
  }

 protected:
  std::shared_ptr<Engine> m_engine;
};

}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
