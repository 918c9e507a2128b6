// Registers the nine Python classes of one topic type T in a module, in this order: the
// vector class ("Vector" + library + type), the topic class (field accessors, then the entity
// members), the instance publisher, the publisher, the data event, the filter, the loaned
// entity, the subscriber and the most-recent-value subscriber. Every class exists before any
// member is added, so each signature names the registered Python classes.
//
// fields(binder) adds the field accessors through binder.scalar(...) and binder.array(...)
// (Fields.h), in the declaration order of the interface description.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl_bind.h>

#include <memory>
#include <string>
#include <vector>

#include "dax/bindings/topic/EntityMembers.h"
#include "dax/bindings/topic/Events.h"
#include "dax/bindings/topic/Fields.h"
#include "dax/bindings/topic/Loans.h"
#include "dax/bindings/topic/Publishers.h"
#include "dax/bindings/topic/Subscribers.h"

namespace orv::dax::bindings::topic {

template <class T, class Fields>
void bindTopic(pybind11::module_& m, const std::string& library, const std::string& type, Fields fields) {
  namespace py = pybind11;
  using Vector = std::vector<std::shared_ptr<T>>;
  TopicClass<T> topic(m, type.c_str());
  py::bind_vector<Vector, std::unique_ptr<Vector>>(m, "Vector" + library + type);
  // The vector class precedes the topic class in the module.
  py::delattr(m, type.c_str());
  py::setattr(m, type.c_str(), topic);

  InstancePublisherClass<T> instancePublisher(m, (type + "InstancePublisher").c_str());
  PublisherClass<T> publisher(m, (type + "Publisher").c_str(), py::multiple_inheritance());
  DataEventClass<T> event(m, (type + "DataEvent").c_str());
  FilterClass<T> filter(m, (type + "DataEventFilter").c_str());
  LoanClass<T> loan(m, (type + "LoanedDataEntity").c_str());
  SubscriberClass<T> subscriber(m, (type + "Subscriber").c_str());
  MrvSubscriberClass<T> mrvSubscriber(m, (type + "MrvSubscriber").c_str());

  FieldBinder<T, TopicClass<T>> binder(topic);
  fields(binder);
  bindEntityMembers<T>(topic);
  bindPublishers<T>(instancePublisher, publisher, type);
  bindDataEvent<T>(event);
  bindFilter<T>(filter);
  bindLoan<T>(loan);
  bindSubscriber<T>(subscriber);
  bindMrvSubscriber<T>(mrvSubscriber);
}

}  // namespace orv::dax::bindings::topic
