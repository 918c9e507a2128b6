// Publish/subscribe types shared by every topic type: instance states and events (hashable,
// for the event sets of filters) and the subscription handle the subscribe functions return.
#include <pybind11/pybind11.h>

#include "Registration.h"
#include "dax/bindings/Holders.h"
#include "dax/ps/InstanceEvent.h"
#include "dax/ps/InstanceState.h"
#include "dax/ps/Subscription.h"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

void bindPubSub(py::module_& ps) {
  py::enum_<ps::InstanceState>(ps, "InstanceState", "State of an instance; ANY only in filters")
      .value("ALIVE", ps::ALIVE)
      .value("NOT_ALIVE", ps::NOT_ALIVE)
      .value("ANY", ps::ANY)
      .export_values();
  py::enum_<ps::InstanceEvent>(ps, "InstanceEvent", "What happened to an instance")
      .value("CREATED", ps::CREATED)
      .value("UPDATED", ps::UPDATED)
      .value("REMOVED", ps::REMOVED)
      .export_values();
  // Closing and dropping wait for a running callback, which may need the GIL.
  py::class_<ps::Subscription, SubscriptionHolder>(ps, "Subscription",
                                                   "A registered callback; close() or dropping it ends it")
      .def("close", &ps::Subscription::close, py::call_guard<GilRelease>());
}

}  // namespace orv::dax::bindings::detail
