#pragma once

#include <memory>

#include "dax/ps/InstanceEvent.h"
#include "dax/ps/InstanceState.h"

namespace orv {
namespace dax {
namespace ps {

// One received sample, or a notification about its instance.
template <class T>
class DataEvent {
 public:
  virtual bool hasValidData() const = 0;
  virtual const std::shared_ptr<T>& getData() const = 0;
  virtual InstanceState getInstanceState() const = 0;
  virtual InstanceEvent getInstanceEvent() const = 0;
  // Seconds since 1970.
  virtual double getSourceTimestamp() const = 0;
  virtual ~DataEvent() = default;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
