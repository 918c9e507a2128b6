// Root classes of every topic type.
#pragma once

#include <memory>

namespace orv {
namespace dax {
namespace ps {

// Lets the middleware hold and destroy any entity without knowing its type.
class DataEntityBase {
 public:
  virtual ~DataEntityBase() = default;
};

template <class T>
class DataEntity : public virtual DataEntityBase {
 public:
  ~DataEntity() override = default;
  virtual std::unique_ptr<T> clone() const = 0;
  virtual bool keyEquals(const T& other) const = 0;
  virtual std::unique_ptr<T> cloneKey() const = 0;
  virtual bool hasKey() const = 0;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
