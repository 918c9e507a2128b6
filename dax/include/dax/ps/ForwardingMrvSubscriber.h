// A MrvSubscriber that forwards every operation to a shared most-recent-value subscriber (the
// object a binding's factory hands out while the binding's readers hold the shared one).
//
// Threads and waits: each call runs on the caller's thread and takes no lock of its own; it
// waits, throws and may be called concurrently exactly as the target's.
// Ownership: the caller owns the forwarding subscriber. Destroying it does not close the target,
// which closes itself when its last owner lets go.
#pragma once

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "dax/ps/MrvSubscriber.h"

namespace orv::dax::ps {

template <class T, class Target>
class ForwardingMrvSubscriber : public MrvSubscriber<T> {
 public:
  explicit ForwardingMrvSubscriber(std::shared_ptr<Target> target) : m_target(std::move(target)) {}

  void close() override { m_target->close(); }
  std::vector<std::shared_ptr<T>> readMostRecent(const std::chrono::milliseconds& timeout) override {
    return m_target->readMostRecent(timeout);
  }

 private:
  std::shared_ptr<Target> m_target;
};

}  // namespace orv::dax::ps
