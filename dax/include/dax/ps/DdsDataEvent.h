// A DDS sample as a data event, and the rules that turn DDS sample information into instance
// events and match it against a filter. No topic type has a key, so a filter's instance is never
// compared with a sample.
#pragma once

#include <memory>
#include <utility>

#include <fastdds/dds/subscriber/InstanceState.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/ViewState.hpp>

#include "dax/DaxException.h"
#include "dax/ps/DataEvent.h"
#include "dax/ps/DataEventFilter.h"
#include "dax/ps/dds/detail/DdsTime.h"

namespace orv::dax::ps {

template <class T>
class DdsDataEvent : public DataEvent<T> {
 public:
  DdsDataEvent(double sourceTimestamp, bool valid, std::shared_ptr<T> data, InstanceState state, InstanceEvent event)
      : m_sourceTimestamp(sourceTimestamp), m_valid(valid), m_data(std::move(data)), m_state(state), m_event(event) {}

  bool hasValidData() const override { return m_valid; }
  const std::shared_ptr<T>& getData() const override { return m_data; }
  InstanceState getInstanceState() const override { return m_state; }
  InstanceEvent getInstanceEvent() const override { return m_event; }
  double getSourceTimestamp() const override { return m_sourceTimestamp; }

 private:
  double m_sourceTimestamp;
  bool m_valid;
  std::shared_ptr<T> m_data;
  InstanceState m_state;
  InstanceEvent m_event;
};

namespace dds {

inline bool isNotAlive(const eprosima::fastdds::dds::SampleInfo& info) {
  const auto state = info.instance_state;
  return state == 2 || state == 4 || state == 6;
}

inline InstanceEvent createInstanceEventFrom(const eprosima::fastdds::dds::SampleInfo& info) {
  if (isNotAlive(info)) return REMOVED;
  if (info.view_state == eprosima::fastdds::dds::NEW_VIEW_STATE) return CREATED;
  if (info.view_state == 2 || info.view_state == 3) return UPDATED;
  throw_exception(DaxException("Dax InstanceEvent can not be deduced from sampleInfo"));
}

template <class T>
bool matchInstanceEvent(const eprosima::fastdds::dds::SampleInfo& info, const DataEventFilter<T>& filter) {
  const auto& events = filter.getInstanceEvents();
  if (events.empty()) return true;
  for (const InstanceEvent event : events) {
    if (event == CREATED && info.view_state == eprosima::fastdds::dds::NEW_VIEW_STATE) return true;
    if (event == UPDATED && info.view_state == eprosima::fastdds::dds::NOT_NEW_VIEW_STATE) return true;
    if (event == REMOVED && isNotAlive(info)) return true;
  }
  return false;
}

template <class T>
bool matchInstanceState(const eprosima::fastdds::dds::SampleInfo& info, const DataEventFilter<T>& filter) {
  switch (filter.getInstanceState()) {
    case ANY:
      return true;
    case ALIVE:
      return info.instance_state == eprosima::fastdds::dds::ALIVE_INSTANCE_STATE;
    case NOT_ALIVE:
      return info.instance_state == eprosima::fastdds::dds::NOT_ALIVE_DISPOSED_INSTANCE_STATE;
    default:
      return false;
  }
}

// Reads: a filter naming no instance passes every sample; one naming an instance passes on state OR event.
template <class T>
bool matchesReadFilter(const eprosima::fastdds::dds::SampleInfo& info, const DataEventFilter<T>& filter) {
  if (!filter.getInstance()) return true;
  return matchInstanceState(info, filter) || matchInstanceEvent(info, filter);
}

// Subscriptions: a filter naming an instance passes nothing; otherwise state AND event.
template <class T>
bool matchesSubscriptionFilter(const eprosima::fastdds::dds::SampleInfo& info, const DataEventFilter<T>& filter) {
  if (filter.getInstance()) return false;
  return matchInstanceState(info, filter) && matchInstanceEvent(info, filter);
}

}  // namespace dds
}  // namespace orv::dax::ps
