// Members of the subscriber and most-recent-value subscriber classes of a topic type.
//
// Threads: every call that reaches the middleware (reads, loans, readDataEvents, poll,
// readMostRecent, close) releases the GIL for it, since the middleware may wait or lock against
// a thread that runs Python callbacks; createDataEntity keeps it. Results are converted with the
// GIL held. Ownership: a subscriber is shared; a most-recent-value subscriber is owned by its
// Python object; both are destroyed with the GIL released.
#pragma once

#include <pybind11/chrono.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "dax/bindings/Gil.h"
#include "dax/bindings/topic/Loans.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Subscriber.h"

namespace orv::dax::bindings::topic {

template <class T>
using SubscriberClass = pybind11::class_<ps::Subscriber<T>, std::shared_ptr<ps::Subscriber<T>>>;
template <class T>
using MrvSubscriberClass = pybind11::class_<ps::MrvSubscriber<T>, GilFreeUnique<ps::MrvSubscriber<T>>>;

// Runs fn with the GIL released and returns its result.
template <class F>
auto unlocked(F&& fn) {
  GilRelease released;
  return fn();
}

template <class T>
void bindSubscriber(SubscriberClass<T>& cls) {
  using S = ps::Subscriber<T>;
  using Timeout = std::chrono::milliseconds;
  using Events = std::vector<std::shared_ptr<ps::DataEvent<T>>>;
  cls.def("close", [](S& self) { unlocked([&] { self.close(); }); })
      .def("createDataEntity", [](S& self) { return self.createDataEntity(); }, "Create new data entity")
      .def(
          "read", [](S& self, std::size_t maxCount) { return unlocked([&] { return self.read(maxCount); }); },
          "read up to given number of samples, 0 = read all")
      .def(
          "readInstance",
          [](S& self, const T& instance) { return unlocked([&] { return self.readInstance(instance); }); },
          "read instance")
      .def(
          "readInstanceValue",
          [](S& self, const T& instance, T& value) {
            return unlocked([&] { return self.readInstance(instance, value); });
          },
          "read instance value")
      .def(
          "loanedRead", [](S& self) { return shareLoan<T>(unlocked([&] { return self.loanedRead(); })); },
          "loaned read")
      .def(
          "loanedReadInstance",
          [](S& self, const T& instance) {
            return shareLoan<T>(unlocked([&] { return self.loanedReadInstance(instance); }));
          },
          "loaned read instance")
      .def(
          "readDataEvents",
          [](S& self, const ps::DataEventFilter<T>& filter, std::size_t maxCount, const Timeout& timeout) {
            Events events;
            unlocked([&] { return self.readDataEvents(filter, events, maxCount, timeout); });
            return events;
          },
          "read data events")
      .def(
          "poll",
          [](S& self, std::size_t maxCount, const Timeout& timeout) {
            return unlocked([&] { return self.poll(maxCount, timeout); });
          },
          "synchronous poll for events");
}

template <class T>
void bindMrvSubscriber(MrvSubscriberClass<T>& cls) {
  using M = ps::MrvSubscriber<T>;
  cls.def(
         "readMostRecent",
         [](M& self, const std::chrono::milliseconds& timeout) {
           return unlocked([&] { return self.readMostRecent(timeout); });
         },
         "read most recent values")
      .def("close", [](M& self) { unlocked([&] { self.close(); }); }, "close MRV subscriber and release all resources");
}

}  // namespace orv::dax::bindings::topic
