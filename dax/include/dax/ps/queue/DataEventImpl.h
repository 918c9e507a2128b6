// One received sample or notification, as the queue keeps it.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "dax/ps/DataEvent.h"
#include "dax/ps/queue/InstanceQueue.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {

template <class T, class ST>
class DataEventImpl : public DataEvent<T> {
 public:
  using Instance = InstanceQueue<T, ST>;
  using EventList = std::list<std::shared_ptr<DataEventImpl>>;

  // `instance` may already be empty; `state`, when given, is what getInstanceState reports once no
  // instance can be locked.
  DataEventImpl(std::weak_ptr<Instance> instance, double sourceTimestamp, std::shared_ptr<T> data, bool valid,
                std::optional<InstanceState> state, InstanceEvent event)
      : m_instance(std::move(instance)),
        m_sourceTimestamp(sourceTimestamp),
        m_data(std::move(data)),
        m_valid(valid),
        m_state(state),
        m_event(event) {}

  // A sample flagged valid but carrying no data still counts as having no valid data.
  bool hasValidData() const override { return m_valid && m_data != nullptr; }
  const std::shared_ptr<T>& getData() const override { return m_data; }

  InstanceState getInstanceState() const override {
    // While the instance lives, the state follows its current alive count rather than the one at
    // creation: any nonzero count reads as ALIVE.
    if (auto instance = m_instance.lock()) return instance->alive() != 0 ? ALIVE : NOT_ALIVE;
    // With no instance, the state frozen at construction or removal applies, and NOT_ALIVE when
    // none was recorded.
    return m_state ? *m_state : NOT_ALIVE;
  }

  InstanceEvent getInstanceEvent() const override { return m_event; }
  double getSourceTimestamp() const override { return m_sourceTimestamp; }

  // The following are used by the engine under its queue mutex.

  const std::optional<typename EventList::iterator>& queuePosition() const { return m_queuePosition; }
  void setQueuePosition(typename EventList::iterator position) { m_queuePosition = position; }
  void clearQueuePosition() { m_queuePosition.reset(); }

  // The iterator kept from the append lets removeFromInstanceQueue erase this event from the
  // instance's list without searching it.
  void attachToInstance(const std::shared_ptr<Instance>& instance, const std::shared_ptr<DataEventImpl>& self) {
    m_instance = instance;
    auto& events = instance->events();
    m_instancePosition = events.insert(events.end(), self);
  }

  // Unlinks the event from its instance and freezes the state it reports from now on.
  void removeFromInstanceQueue() {
    auto instance = m_instance.lock();
    if (!instance) return;
    if (m_instancePosition) {
      instance->events().erase(*m_instancePosition);
      m_instancePosition.reset();
    }
    // A state given at construction wins; otherwise the instance's alive count at this moment is
    // frozen.
    if (!m_state) m_state = instance->alive() != 0 ? ALIVE : NOT_ALIVE;
    // From here on getInstanceState no longer follows the instance.
    m_instance.reset();
  }

 private:
  std::weak_ptr<Instance> m_instance;
  // Position in the instance's own event list, set only by attachToInstance.
  std::optional<typename EventList::iterator> m_instancePosition;
  std::optional<typename EventList::iterator> m_queuePosition;
  double m_sourceTimestamp;
  std::shared_ptr<T> m_data;
  bool m_valid;
  std::optional<InstanceState> m_state;
  InstanceEvent m_event;
};

}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
