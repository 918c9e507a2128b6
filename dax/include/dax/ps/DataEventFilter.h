#pragma once

#include <memory>
#include <set>
#include <utility>

#include "dax/ps/InstanceEvent.h"
#include "dax/ps/InstanceState.h"

namespace orv {
namespace dax {
namespace ps {

// Selects data events; every field at its default means "any".
template <class T>
class DataEventFilter {
 public:
  DataEventFilter() = default;
  DataEventFilter(const DataEventFilter&) = default;
  DataEventFilter(DataEventFilter&&) = default;
  DataEventFilter& operator=(const DataEventFilter&) = default;
  DataEventFilter& operator=(DataEventFilter&&) = default;
  virtual ~DataEventFilter() = default;

  // Null: every instance; otherwise only samples whose key equals this one's.
  const std::shared_ptr<T>& getInstance() const { return m_instance; }
  DataEventFilter& setInstance(std::shared_ptr<T> instance) {
    m_instance = std::move(instance);
    return *this;
  }

  InstanceState getInstanceState() const { return m_state; }
  DataEventFilter& setInstanceState(InstanceState state) {
    m_state = state;
    return *this;
  }

  // Empty: every event.
  const std::set<InstanceEvent>& getInstanceEvents() const { return m_events; }
  DataEventFilter& setInstanceEvents(std::set<InstanceEvent> events) {
    m_events = std::move(events);
    return *this;
  }

 private:
  std::shared_ptr<T> m_instance;
  InstanceState m_state = ANY;
  std::set<InstanceEvent> m_events;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
