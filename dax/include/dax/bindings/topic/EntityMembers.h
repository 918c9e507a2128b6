// Members of a topic class after its field accessors: clone and keys, the data-access read and
// write, the entity factories and the subscribe functions.
//
// Threads: clone, keys, the filter and vector factories keep the GIL; the URI factories, the
// data-entity factories, the data-access read and write and the subscribe functions release it
// once their arguments are converted (the middleware may wait for, or lock against, a thread
// that runs Python callbacks). Ownership: samples are shared; publishers and most-recent-value
// subscribers are owned by their Python object, subscribers shared; every native entity is
// destroyed with the GIL released.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dax/Dax.h"
#include "dax/DaxTypeTraits.h"
#include "dax/QapFactory.h"
#include "dax/bindings/Gil.h"
#include "dax/bindings/Holders.h"
#include "dax/bindings/topic/Callbacks.h"
#include "dax/bindings/topic/Subscribers.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/qos/QoS.h"
#include "dax/rr/da/DataAccessSync.h"

namespace orv::dax::bindings::topic {

template <class T>
using TopicClass = pybind11::class_<T, std::shared_ptr<T>>;

// The client behind a data-access wrapper: the result of its "ref" attribute called without
// arguments. wrapperResult keeps that result alive while the client is used.
inline rr::da::DataAccess& dataAccessOf(const pybind11::object& wrapper, pybind11::object& wrapperResult) {
  wrapperResult = wrapper.attr("ref")();
  return wrapperResult.cast<rr::da::DataAccessSync&>();
}

// Creation by the middleware that serves the URI; the pointer is exactly the role's type.
template <class T, class Role, class Create>
Role* createForUri(QapFactory& factory, const network::uri& uri, const Dax::PsQoSList& qos,
                   const Dax::Properties& properties, Create create) {
  GilRelease unlocked;
  std::shared_ptr<Dax> dax = factory.getDax(uri);
  return static_cast<Role*>(((*dax).*create)(DaxTypeTraits<T, true>::libraryName, DaxTypeTraits<T, true>::name,
                                              uri, qos, properties));
}

// Subscribes (subscribe(subscriber, callback)) with the GIL released: the subscriber's lock is
// the one its delivering thread holds while it runs Python callbacks.
template <class T, class Callback, class Subscribe>
SubscriptionHolder subscribed(const std::shared_ptr<ps::Subscriber<T>>& subscriber, Callback callback,
                              Subscribe subscribe) {
  if (!subscriber) throw pybind11::reference_cast_error();
  return SubscriptionHolder(unlocked([&] { return subscribe(*subscriber, std::move(callback)); }).release());
}

template <class T>
void bindEntityMembers(TopicClass<T>& cls) {
  namespace py = pybind11;
  using Traits = DaxTypeTraits<T, true>;
  using QoSList = Dax::PsQoSList;
  using Properties = Dax::Properties;
  cls.def("clone", [](const T& self) { return std::shared_ptr<T>(self.clone()); }, "Create clone of this instance")
      .def(
          "cloneKey", [](const T& self) { return std::shared_ptr<T>(self.cloneKey()); },
          "Create clone of this instance, only key fields are copied")
      .def(
          "keyEquals", [](const T& self, const T& other) { return self.keyEquals(other); },
          "Test equality of key with another instance and return boolean result")
      .def("hasKey", [](const T& self) { return self.hasKey(); }, "Check whether entity has a key")
      .def(
          "_internalReadDa",
          [](T& self, py::object wrapper, rr::da::SampleInfo& info) {
            py::object client;
            rr::da::DataAccess& da = dataAccessOf(wrapper, client);
            GilRelease unlocked;
            return da.read(self, info);
          },
          "read instance value trough DataAccess client")
      .def(
          "_internalWriteDa",
          [](T& self, py::object wrapper) {
            py::object client;
            rr::da::DataAccess& da = dataAccessOf(wrapper, client);
            GilRelease unlocked;
            da.write(self);
          },
          "write instance value trough DataAccess client")
      .def_static(
          "staticGetSubscriber",
          [](QapFactory& factory, const network::uri& uri, QoSList qos, Properties properties) {
            auto* raw = createForUri<T, ps::Subscriber<T>>(factory, uri, qos, properties, &Dax::createSubscriber);
            return std::shared_ptr<ps::Subscriber<T>>(raw, GilReleasingDelete());
          },
          "Factory method, returning new instance of the Subscriber")
      .def_static(
          "staticGetPublisher",
          [](QapFactory& factory, const network::uri& uri, QoSList qos, Properties properties) {
            return GilFreeUnique<ps::Publisher<T>>(
                createForUri<T, ps::Publisher<T>>(factory, uri, qos, properties, &Dax::createPublisher));
          },
          "Factory method, returning new instance of the Publisher")
      .def_static(
          "staticGetMrvSubscriber",
          [](QapFactory& factory, const network::uri& uri, QoSList qos, Properties properties) {
            return GilFreeUnique<ps::MrvSubscriber<T>>(
                createForUri<T, ps::MrvSubscriber<T>>(factory, uri, qos, properties, &Dax::createMrvSubscriber));
          },
          "Factory method, returning new instance of the MrvSubscriber")
      .def_static(
          "staticGetDataEventFilter", []() { return std::make_unique<ps::DataEventFilter<T>>(); },
          "Factory method, returning new instance of DataEventFilter")
      .def_static(
          "staticCreateDataEntity",
          [](Dax& dax) {
            GilRelease unlocked;
            return std::shared_ptr<T>(static_cast<T*>(dax.createDataEntity(Traits::libraryName, Traits::name)));
          },
          "Create new instance of the DataEntity")
      .def_static(
          "staticCreateDataEntityDa",
          [](py::object wrapper) {
            py::object client;
            rr::da::DataAccess& da = dataAccessOf(wrapper, client);
            GilRelease unlocked;
            return std::shared_ptr<T>(static_cast<T*>(da.createDataEntity(Traits::libraryName, Traits::name)));
          },
          "Create new instance of the DataEntity trough DataAccess client")
      .def_static(
          "staticMakeVector", []() { return std::vector<std::shared_ptr<T>>(); },
          "Return new empty vector container for DataEntity")
      .def_static(
          "staticSubscribe",
          [](std::shared_ptr<ps::Subscriber<T>> subscriber, const ps::DataEventFilter<T>& filter,
             const ListenerArgument<T>& callback) {
            return subscribed(subscriber, makeListener<T>(subscriber, callback),
                              [&](auto& s, auto listener) { return s.subscribe(filter, std::move(listener)); });
          },
          "Subscribe to events to be polled")
      .def_static(
          "staticSubscribeAsync",
          [](std::shared_ptr<ps::Subscriber<T>> subscriber, const ps::DataEventFilter<T>& filter,
             const ListenerArgument<T>& callback) {
            return subscribed(subscriber, makeListener<T>(subscriber, callback),
                              [&](auto& s, auto listener) { return s.subscribeAsync(filter, std::move(listener)); });
          },
          "Subscribe to events asynchronously")
      .def_static(
          "staticSubscribeAsyncNotifier",
          [](std::shared_ptr<ps::Subscriber<T>> subscriber, const ps::DataEventFilter<T>& filter,
             const NotifierArgument<T>& callback) {
            return subscribed(subscriber, makeNotifier<T>(subscriber, callback),
                              [&](auto& s, auto notifier) { return s.subscribeAsync(filter, std::move(notifier)); });
          },
          "Subscribe to new data events asynchronously");
}

}  // namespace orv::dax::bindings::topic
