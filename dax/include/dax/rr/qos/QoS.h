// Request/reply quality-of-service objects.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

namespace orv {
namespace dax {
namespace rr {
namespace qos {

class QoS {
 public:
  virtual ~QoS() = default;
  // Defaults of request/reply, defined by the middleware core.
  static const std::vector<std::shared_ptr<QoS>> DEFAULT;
};

class DurationBasedQoS : public virtual QoS {
 public:
  explicit DurationBasedQoS(std::chrono::milliseconds duration) : m_duration(duration) {}
  std::chrono::milliseconds getDuration() const { return m_duration; }

 private:
  std::chrono::milliseconds m_duration;
};

// The longest time a client waits for the reply to one request.
class ReplyTime : public virtual DurationBasedQoS {
 public:
  explicit ReplyTime(std::chrono::milliseconds duration) : DurationBasedQoS(duration) {}
};

using QoSList = std::vector<std::shared_ptr<QoS>>;

}  // namespace qos
}  // namespace rr
}  // namespace dax
}  // namespace orv
