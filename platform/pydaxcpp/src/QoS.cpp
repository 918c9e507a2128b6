// Both QoS families, each in its own submodule (both C++ classes are called QoS). Durations
// are time-outs: a datetime.timedelta or a float of seconds, truncated to whole milliseconds.
// The duration classes derive virtually, hence py::multiple_inheritance (pybind11 must then
// adjust pointers through the registered casts instead of reinterpreting them).
#include <memory>

#include <pybind11/chrono.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Registration.h"
#include "dax/ps/qos/QoS.h"
#include "dax/rr/qos/QoS.h"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

namespace {

template <class Q>
void bindDuration(py::module_& m, const char* name, const char* doc) {
  using Base = typename Q::QoS;
  py::class_<Q, Base, std::shared_ptr<Q>>(m, name, doc, py::multiple_inheritance())
      .def(py::init<std::chrono::milliseconds>())
      .def("getDuration", [](const Q& q) { return q.getDuration(); });
}

}  // namespace

void bindQoS(py::module_& ps, py::module_& rr) {
  py::class_<ps::qos::QoS, std::shared_ptr<ps::qos::QoS>> psQoS(ps, "QoS", "Publish/subscribe QoS");
  bindDuration<ps::qos::Latency>(ps, "Latency", "Longest delay between a sample's source time and its arrival");
  bindDuration<ps::qos::Deadline>(ps, "Deadline", "How long after its source time a sample is still delivered");
  psQoS.attr("DEFAULT") = py::cast(ps::qos::QoS::DEFAULT);

  py::class_<rr::qos::QoS, std::shared_ptr<rr::qos::QoS>> rrQoS(rr, "QoS", "Request/reply QoS");
  bindDuration<rr::qos::ReplyTime>(rr, "ReplyTime", "Longest wait of a client for one reply");
  rrQoS.attr("DEFAULT") = py::cast(rr::qos::QoS::DEFAULT);
}

}  // namespace orv::dax::bindings::detail
