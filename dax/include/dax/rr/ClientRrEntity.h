#pragma once

#include <functional>
#include <memory>

#include "dax/future.h"
#include "dax/rr/ListenerRegistration.h"
#include "dax/rr/RrEntity.h"

namespace orv {
namespace dax {

class Dax;

namespace rr {

// Operations every request/reply client offers beside its service's commands.
class ClientRrEntity : public virtual RrEntity {
 public:
  ~ClientRrEntity() override = default;
  virtual std::shared_ptr<orv::dax::Dax> getDax() const = 0;
  virtual void close() {}
  virtual orv::dax::future<void> asyncConnect() = 0;
  virtual ListenerRegistration registerConnectionListener(std::function<void(bool)> listener) = 0;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
