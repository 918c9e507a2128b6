// The server context that a ZPB server adapter installs on its thread before it calls a
// service implementation.
#pragma once

#include <memory>
#include <utility>

#include "dax/DaxException.h"
#include "dax/rr/ServerContextProvider.h"

namespace orv {
namespace dax {
namespace rr {

template <class R>
class ServerContext : public virtual ServerContextBase {
 public:
  ~ServerContext() override = default;
  // Asynchronous method invocation handle of the request being served.
  virtual std::shared_ptr<void> createAmi() = 0;
};

template <class R>
class ServerContextZpb : public virtual ServerContext<R> {
 public:
  // Held weakly: a context left on a thread must not keep the middleware alive, nor dangle.
  explicit ServerContextZpb(std::weak_ptr<orv::dax::Dax> dax) : m_dax(std::move(dax)) {}
  ~ServerContextZpb() override = default;

  std::shared_ptr<orv::dax::Dax> getDax() const override { return m_dax.lock(); }
  std::shared_ptr<void> createAmi() override { orv::dax::throw_exception(IllegalStateException("Non AMI request")); }

 private:
  std::weak_ptr<orv::dax::Dax> m_dax;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
