// Request/reply quality-of-service objects.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "dax/DurationBasedQoSBase.h"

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

// One duration, given at construction and read back (getDuration).
class DurationBasedQoS : public DurationBasedQoSBase<QoS> {
 public:
  using DurationBasedQoSBase::DurationBasedQoSBase;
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
