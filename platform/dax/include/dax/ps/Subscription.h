#pragma once

namespace orv {
namespace dax {
namespace ps {

// Handle of a registered listener or notifier; destroying it closes it.
class Subscription {
 public:
  virtual void close() = 0;
  virtual ~Subscription() = default;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
