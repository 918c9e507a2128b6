// Members of the instance-publisher and publisher classes of a topic type.
//
// Threads: publish, publishWithTimestamp, close and getDax release the GIL for the middleware
// call (a publish may wait for its time-out, close for the middleware's threads);
// createDataEntity and createInstancePublisher keep it (they do not wait). Ownership: each
// Python object solely owns its native publisher, destroyed with the GIL released.
#pragma once

#include <pybind11/chrono.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <memory>
#include <string>

#include "dax/Dax.h"
#include "dax/bindings/Gil.h"
#include "dax/ps/Publisher.h"

namespace orv::dax::bindings::topic {

template <class T>
using InstancePublisherClass = pybind11::class_<ps::InstancePublisher<T>, GilFreeUnique<ps::InstancePublisher<T>>>;
template <class T>
using PublisherClass =
    pybind11::class_<ps::Publisher<T>, ps::InstancePublisher<T>, GilFreeUnique<ps::Publisher<T>>>;

template <class T>
void bindPublishers(InstancePublisherClass<T>& instancePublisher, PublisherClass<T>& publisher,
                    const std::string& type) {
  using IP = ps::InstancePublisher<T>;
  using Timeout = std::chrono::milliseconds;
  instancePublisher
      .def("createDataEntity", [](IP& self) { return self.createDataEntity(); },
           ("Create new " + type + " instance").c_str())
      .def(
          "close",
          [](IP& self) {
            GilRelease unlocked;
            self.close();
          },
          "Close this instance of the publisher")
      .def(
          "publish",
          [](IP& self, const T& data, const Timeout& timeout) {
            GilRelease unlocked;
            self.publish(data, timeout);
          },
          "Publish data instance or raise TimeoutException on timeout")
      .def(
          "publishWithTimestamp",
          [](IP& self, double sourceTimestamp, const T& data, const Timeout& timeout) {
            GilRelease unlocked;
            self.publish(sourceTimestamp, data, timeout);
          },
          "Publish data instance with user supplied timestamp or raise TimeoutException on timeout")
      .def(
          "getDax",
          [](IP& self) {
            std::shared_ptr<Dax> dax;
            {
              GilRelease unlocked;
              dax = self.getDax();
            }
            return gilFreeShared(std::move(dax));
          },
          "Return reference to the corresponding DAX instance");
  publisher.def(
      "createInstancePublisher",
      [](ps::Publisher<T>& self, const T& instance) {
        return GilFreeUnique<IP>(self.createInstancePublisher(instance).release());
      },
      ("Create new instance of the Instance Publisher for " + type).c_str());
}

}  // namespace orv::dax::bindings::topic
