// The Python-facing base of every command-client delegate: a delegate owns one middleware
// client and forwards to it (dax/bindings/rr/ClientDelegate.h).
//
// Threads: the operations may wait for the middleware's threads (which may run Python
// listeners), so implementations let the GIL go around the client's calls, and their
// destructor lets it go while the client is destroyed.
#pragma once

#include <functional>
#include <memory>

#include "dax/Dax.h"
#include "dax/bindings/FutureDelegate.h"
#include "dax/rr/ListenerRegistration.h"

namespace orv {
namespace dax {
namespace bindings {
namespace rr {

class ClientRrEntityBaseDelegate {
 public:
  virtual void close() = 0;
  // Ready once the client is connected.
  virtual FutureDelegate<void, void> asyncConnect() = 0;
  // The listener stays registered while the returned registration lives.
  virtual orv::dax::rr::ListenerRegistration registerConnectionListener(const std::function<void(bool)>& listener) = 0;
  virtual std::shared_ptr<orv::dax::Dax> getDax() const = 0;
  virtual ~ClientRrEntityBaseDelegate() = default;
};

}  // namespace rr
}  // namespace bindings
}  // namespace dax
}  // namespace orv
