#pragma once

#include <chrono>
#include <memory>

#include "dax/ps/DataEntityFactory.h"

namespace orv {
namespace dax {

class Dax;

namespace ps {

template <class T>
class InstancePublisher : public virtual DataEntityFactory<T> {
 public:
  std::shared_ptr<T> createDataEntity() override = 0;
  ~InstancePublisher() override = default;
  virtual std::shared_ptr<orv::dax::Dax> getDax() const = 0;
  // The binding stamps the source timestamp.
  virtual void publish(const T& data, const std::chrono::milliseconds& timeout) = 0;
  // sourceTimestamp: seconds since 1970, fractions allowed.
  virtual void publish(double sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) = 0;
  virtual void close() = 0;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
