// The front a binding's subscriber derives from: the Subscriber operations, forwarded to the
// queue engine, and newData for the binding's delivering thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "dax/ps/ForwardingSubscriber.h"
#include "dax/ps/qos/QoS.h"
#include "dax/ps/queue/detail/QueuedSubscriberImpl.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {

template <class T, class ST>
class QueuedSubscriber : public ForwardingSubscriber<T, detail::QueuedSubscriberImpl<T, ST>> {
 public:
  using Engine = detail::QueuedSubscriberImpl<T, ST>;
  using Listener = typename Subscriber<T>::Listener;
  using Notifier = typename Subscriber<T>::Notifier;

  explicit QueuedSubscriber(const std::vector<std::shared_ptr<qos::QoS>>& qosList)
      : QueuedSubscriber(qosList, detail::Services{}) {}
  QueuedSubscriber(const std::vector<std::shared_ptr<qos::QoS>>& qosList, detail::Services services)
      : ForwardingSubscriber<T, Engine>(std::make_shared<Engine>(std::move(services))), m_engine(this->target()) {
    m_engine->initQos(qosList);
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
  // The forwarding target, by the name the bindings use.
  const std::shared_ptr<Engine> m_engine;
};

}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
