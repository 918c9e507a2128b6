// Publish/subscribe quality-of-service objects.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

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

class DurationBasedQoS : public virtual QoS {
 public:
  explicit DurationBasedQoS(std::chrono::milliseconds duration) : m_duration(duration) {}
  std::chrono::milliseconds getDuration() const { return m_duration; }

 private:
  std::chrono::milliseconds m_duration;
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
