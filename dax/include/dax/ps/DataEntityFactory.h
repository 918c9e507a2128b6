#pragma once

#include <memory>

namespace orv {
namespace dax {
namespace ps {

template <class T>
class DataEntityFactory {
 public:
  // A new sample of the binding's class, owned by the caller.
  virtual std::shared_ptr<T> createDataEntity() = 0;
  virtual ~DataEntityFactory() = default;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
