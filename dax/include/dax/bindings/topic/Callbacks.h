// Python callables as the middleware's listeners and notifiers of a topic type.
//
// What a callback receives stays valid and unchanged after it returns: the subscriber object
// the program subscribed with (the listener keeps only a weak reference to it) and an event
// snapshot that owns a clone of the sample. Threads: the listener runs on the middleware's
// thread, takes the GIL for the Python call only, and does nothing once the interpreter is
// stopping. A Python exception leaves as PythonError ("Type: message"), which the middleware
// reports its way.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

#include "dax/bindings/PythonCallback.h"
#include "dax/bindings/topic/Events.h"
#include "dax/ps/Subscriber.h"

namespace orv::dax::bindings::topic {

// A Python callable (or None) taken as argument; shown as Callable[[Args...], None].
template <class... Args>
struct Callable {
  pybind11::object function;
};

template <class T>
using ListenerArgument = Callable<ps::Subscriber<T>&, const ps::DataEvent<T>&>;
template <class T>
using NotifierArgument = Callable<ps::Subscriber<T>&>;

// None gives an empty listener, which the middleware reports as bad_function_call per event.
template <class T>
typename ps::Subscriber<T>::Listener makeListener(const std::shared_ptr<ps::Subscriber<T>>& subscriber,
                                                  const ListenerArgument<T>& callable) {
  if (callable.function.is_none()) return {};
  std::weak_ptr<ps::Subscriber<T>> owner = subscriber;
  PythonCallback function(callable.function);
  return [owner, function](ps::Subscriber<T>&, const ps::DataEvent<T>& event) {
    std::shared_ptr<ps::DataEvent<T>> snapshot = std::make_shared<EventSnapshot<T>>(event);
    function(owner.lock(), std::move(snapshot));
  };
}

template <class T>
typename ps::Subscriber<T>::Notifier makeNotifier(const std::shared_ptr<ps::Subscriber<T>>& subscriber,
                                                  const NotifierArgument<T>& callable) {
  requireCallable(callable.function, "notifier");
  std::weak_ptr<ps::Subscriber<T>> owner = subscriber;
  PythonCallback function(callable.function);
  return [owner, function](ps::Subscriber<T>&) { function(owner.lock()); };
}

}  // namespace orv::dax::bindings::topic

namespace pybind11::detail {

template <class... Args>
struct type_caster<orv::dax::bindings::topic::Callable<Args...>> {
  PYBIND11_TYPE_CASTER(orv::dax::bindings::topic::Callable<Args...>,
                       const_name("Callable[[") + concat(make_caster<Args>::name...) + const_name("], None]"));

  bool load(handle src, bool) {
    if (!src.is_none() && !PyCallable_Check(src.ptr())) return false;
    value.function = reinterpret_borrow<object>(src);
    return true;
  }

  static handle cast(const orv::dax::bindings::topic::Callable<Args...>& src, return_value_policy, handle) {
    return src.function.inc_ref();
  }
};

}  // namespace pybind11::detail
