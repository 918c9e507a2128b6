#pragma once

#include <map>
#include <string>
#include <tuple>

#include "dax/ps/DataEventFilter.h"
#include "dax/ps/Subscriber.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

// Synchronous subscriptions by id: (id, filter, callback run by poll).
template <class T>
using SubscriptionTable =
    std::map<std::string, std::tuple<std::string, DataEventFilter<T>, typename Subscriber<T>::Listener>>;

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
