// A Publisher that forwards every operation to a shared publisher (the object a binding's
// factory hands out while instance publishers hold the shared one).
//
// Threads and waits: each call runs on the caller's thread and takes no lock of its own; it
// waits, throws and may be called concurrently exactly as the target's (ZpbPublisher.h,
// DdsPublisher.h, OpcUaPublisher.h).
// Ownership: the caller owns the forwarding publisher; it shares the target with every instance
// publisher the target makes. Destroying it does not close the target, which closes itself when
// its last owner lets go.
// Target: a Publisher<T> whose createInstancePublisher makes an instance publisher sharing it.
#pragma once

#include <chrono>
#include <memory>
#include <utility>

#include "dax/ps/Publisher.h"

namespace orv::dax::ps {

template <class T, class Target>
class ForwardingPublisher : public Publisher<T> {
 public:
  explicit ForwardingPublisher(std::shared_ptr<Target> target) : m_target(std::move(target)) {}

  std::shared_ptr<T> createDataEntity() override { return m_target->createDataEntity(); }
  std::shared_ptr<Dax> getDax() const override { return m_target->getDax(); }
  void publish(const T& data, const std::chrono::milliseconds& timeout) override { m_target->publish(data, timeout); }
  void publish(double sourceTimestamp, const T& data, const std::chrono::milliseconds& timeout) override {
    m_target->publish(sourceTimestamp, data, timeout);
  }
  void close() override { m_target->close(); }
  std::unique_ptr<InstancePublisher<T>> createInstancePublisher(const T& instance) override {
    return m_target->createInstancePublisher(instance);
  }

 private:
  std::shared_ptr<Target> m_target;
};

}  // namespace orv::dax::ps
