// Holder types under which pydaxcpp registers the middleware types that other modules return.
// A module that returns one of these objects to Python must return exactly this holder.
//   orv::dax::Dax                      std::shared_ptr (make it with gilFreeShared)
//   orv::dax::rr::Server               std::shared_ptr (make it with gilFreeShared)
//   orv::dax::QapFactory               std::unique_ptr<QapFactory, pybind11::nodelete>
//   network::uri                       std::unique_ptr (default)
//   ps::qos::QoS, rr::qos::QoS         std::shared_ptr
//   shared_vector<const E>             std::unique_ptr (default)
//   rr::da::SampleInfo                 std::unique_ptr (default)
//   ps::Subscription                   SubscriptionHolder
//   rr::da::DataAccessSync             DataAccessHolder
#pragma once

#include "dax/bindings/Gil.h"

namespace orv::dax {
namespace ps {
class Subscription;
}
namespace rr::da {
class DataAccessSync;
}
}  // namespace orv::dax

namespace orv::dax::bindings {

using SubscriptionHolder = GilFreeUnique<ps::Subscription>;
using DataAccessHolder = GilFreeUnique<rr::da::DataAccessSync>;

}  // namespace orv::dax::bindings
