#pragma once

namespace orv {
namespace dax {
namespace rr {

// Polymorphic root of every service interface.
class RrEntity {
 public:
  virtual ~RrEntity() = default;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
