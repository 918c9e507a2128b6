// Publish/subscribe quality-of-service objects.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "dax/DurationBasedQoSBase.h"

namespace orv {
namespace dax {
namespace ps {
namespace qos {

class QoS {
 public:
  virtual ~QoS() = default;
  // Defaults of publish/subscribe, defined by the middleware core.
  static const std::vector<std::shared_ptr<QoS>> DEFAULT;
};

// One duration, given at construction and read back (getDuration).
class DurationBasedQoS : public DurationBasedQoSBase<QoS> {
 public:
  using DurationBasedQoSBase::DurationBasedQoSBase;
};

// The longest accepted delay between a sample's source timestamp and its arrival.
class Latency : public virtual DurationBasedQoS {
 public:
  explicit Latency(std::chrono::milliseconds duration) : DurationBasedQoS(duration) {}
};

// How long after its source timestamp a sample is still delivered.
class Deadline : public virtual DurationBasedQoS {
 public:
  explicit Deadline(std::chrono::milliseconds duration) : DurationBasedQoS(duration) {}
};

using QoSList = std::vector<std::shared_ptr<QoS>>;

}  // namespace qos
}  // namespace ps
}  // namespace dax
}  // namespace orv
