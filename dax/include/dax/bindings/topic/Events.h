// Members of the data-event and data-event-filter classes of a topic type, and the event
// snapshot handed to callbacks.
//
// Threads: every member keeps the GIL; nothing here calls the middleware. Ownership: events
// are shared with the middleware; a filter is owned by its Python object and shares its
// instance sample.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <set>
#include <string>

#include "dax/ps/DataEvent.h"
#include "dax/ps/DataEventFilter.h"

namespace orv::dax::bindings::topic {

// An event that owns everything it tells, data included (a clone): what the middleware passes
// a callback may borrow a sample it reuses or returns right after the call.
template <class T>
class EventSnapshot : public ps::DataEvent<T> {
 public:
  explicit EventSnapshot(const ps::DataEvent<T>& event)
      : m_sourceTimestamp(event.getSourceTimestamp()),
        m_valid(event.hasValidData()),
        m_data(event.getData() ? std::shared_ptr<T>(event.getData()->clone()) : nullptr),
        m_state(event.getInstanceState()),
        m_event(event.getInstanceEvent()) {}

  bool hasValidData() const override { return m_valid; }
  const std::shared_ptr<T>& getData() const override { return m_data; }
  ps::InstanceState getInstanceState() const override { return m_state; }
  ps::InstanceEvent getInstanceEvent() const override { return m_event; }
  double getSourceTimestamp() const override { return m_sourceTimestamp; }

 private:
  double m_sourceTimestamp;
  bool m_valid;
  std::shared_ptr<T> m_data;
  ps::InstanceState m_state;
  ps::InstanceEvent m_event;
};

template <class T>
using DataEventClass = pybind11::class_<ps::DataEvent<T>, std::shared_ptr<ps::DataEvent<T>>>;
template <class T>
using FilterClass = pybind11::class_<ps::DataEventFilter<T>, std::unique_ptr<ps::DataEventFilter<T>>>;

template <class T>
void bindDataEvent(DataEventClass<T>& cls) {
  using E = ps::DataEvent<T>;
  auto data = [](const E& self) { return self.getData(); };
  auto state = [](const E& self) { return self.getInstanceState(); };
  auto event = [](const E& self) { return self.getInstanceEvent(); };
  auto timestamp = [](const E& self) { return self.getSourceTimestamp(); };
  cls.def("hasValidData", [](const E& self) { return self.hasValidData(); },
          "Return indication whether event instance holds valid data")
      .def("getInstanceState", state, "Return instance state")
      .def("getInstanceEvent", event, "Return instance event")
      .def("getData", data, "Return data instance")
      .def("getSourceTimestamp", timestamp, "Return sample timestamp")
      .def_property_readonly("data", data, "Data property")
      .def_property_readonly("event", event, "Event property")
      .def_property_readonly("state", state, "State property")
      .def_property_readonly("sourceTimestamp", timestamp, "SourceTimestamp property");
}

// The setters store into the filter and return a copy of the whole filter (instance shared);
// the properties only store.
template <class T>
void bindFilter(FilterClass<T>& cls) {
  using F = ps::DataEventFilter<T>;
  using Events = std::set<ps::InstanceEvent>;
  auto copy = [](const F& self) { return std::make_unique<F>(self); };
  auto instance = [](const F& self) { return self.getInstance(); };
  auto state = [](const F& self) { return self.getInstanceState(); };
  auto events = [](const F& self) { return self.getInstanceEvents(); };
  auto storeInstance = [](F& self, std::shared_ptr<T> value) { self.setInstance(std::move(value)); };
  auto storeState = [](F& self, ps::InstanceState value) { self.setInstanceState(value); };
  auto storeEvents = [](F& self, Events value) { self.setInstanceEvents(std::move(value)); };
  cls.def("getInstance", instance, "Return filter instance")
      .def("getInstanceState", state, "Return filter instance state")
      .def("getInstanceEvents", events, "Return Filter instance events")
      .def(
          "setInstance",
          [=](F& self, std::shared_ptr<T> value) {
            storeInstance(self, std::move(value));
            return copy(self);
          },
          "Set filter instance")
      .def(
          "setInstanceState",
          [=](F& self, ps::InstanceState value) {
            storeState(self, value);
            return copy(self);
          },
          "Set filter instance state")
      .def(
          "setInstanceEvents",
          [=](F& self, Events value) {
            storeEvents(self, std::move(value));
            return copy(self);
          },
          "Set filter instance events")
      .def_property("instance", instance, storeInstance, "Topic instance property")
      .def_property("state", state, storeState, "Instance state property")
      .def_property("events", events, storeEvents, "Instance events property");
}

}  // namespace orv::dax::bindings::topic
