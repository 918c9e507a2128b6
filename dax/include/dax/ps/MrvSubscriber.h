#pragma once

#include <chrono>
#include <memory>
#include <vector>

namespace orv {
namespace dax {
namespace ps {

// Reads the most recent sample of every instance without consuming it.
template <class T>
class MrvSubscriber {
 public:
  virtual void close() = 0;
  virtual std::vector<std::shared_ptr<T>> readMostRecent(const std::chrono::milliseconds& timeout) = 0;
  virtual ~MrvSubscriber() = default;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
