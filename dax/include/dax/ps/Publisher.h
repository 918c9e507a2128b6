#pragma once

#include <memory>

#include "dax/ps/InstancePublisher.h"

namespace orv {
namespace dax {
namespace ps {

template <class T>
class Publisher : public virtual InstancePublisher<T> {
 public:
  // A publisher bound to the key values of instance, sharing this publisher's transport.
  virtual std::unique_ptr<InstancePublisher<T>> createInstancePublisher(const T& instance) = 0;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
