// The delegate around one command client of a service: owns the middleware client and
// forwards every call to it. The generated delegate of each client type adds one forwarding
// method per command through call() or callAsync().
//
// Threads: every forwarded call lets the GIL go (if held) while the client works, since the
// client's threads may run Python (connection listeners, services of this process); so does
// the destructor, which destroys the client (ZPB joins its threads). getDax and
// serviceDescription keep it. No lock of its own: one client may be used from several threads
// as far as the middleware client allows.
// Waits: as the middleware client's operation (a synchronous command up to its ReplyTime).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "dax/bindings/FutureDelegate.h"
#include "dax/bindings/Gil.h"
#include "dax/bindings/rr/ClientRrEntityBaseDelegate.h"

namespace orv {
namespace dax {
namespace bindings {
namespace rr {

// Client: the client type (e.g. brixlcsif::SaCmdsSync); Service: the interface whose commands
// it calls (brixlcsif::SaCmds, or brixlcsif::AsyncSaCmds for an asynchronous client).
template <class Client, class Service>
class ClientDelegate : public virtual ClientRrEntityBaseDelegate {
 public:
  explicit ClientDelegate(std::unique_ptr<Client> client) : m_owner(std::move(client)), m_client(m_owner.get()) {}
  ClientDelegate(const ClientDelegate&) = delete;
  ClientDelegate& operator=(const ClientDelegate&) = delete;

  ~ClientDelegate() override {
    GilRelease release;
    m_owner.reset();
  }

  void close() override {
    GilRelease release;
    m_client->close();
  }

  FutureDelegate<void, void> asyncConnect() override {
    GilRelease release;
    return FutureDelegate<void, void>(m_client->asyncConnect());
  }

  orv::dax::rr::ListenerRegistration registerConnectionListener(const std::function<void(bool)>& listener) override {
    GilRelease release;
    return m_client->registerConnectionListener(listener);
  }

  std::shared_ptr<orv::dax::Dax> getDax() const override { return m_client->getDax(); }

  // The interface description; needs no client state.
  std::string serviceDescription() const { return Service::serviceDescription(); }

 protected:
  template <class... P, class... A>
  bool call(bool (Service::*command)(P...), A&&... args) {
    GilRelease release;
    return (static_cast<Service&>(*m_client).*command)(std::forward<A>(args)...);
  }

  template <class... P, class... A>
  std::unique_ptr<FutureDelegate<bool, bool>> callAsync(boost::future<bool> (Service::*command)(P...), A&&... args) {
    boost::future<bool> result;
    {
      GilRelease release;
      result = (static_cast<Service&>(*m_client).*command)(std::forward<A>(args)...);
    }
    return std::make_unique<FutureDelegate<bool, bool>>(std::move(result));
  }

 private:
  std::unique_ptr<Client> m_owner;
  Client* m_client;
};

}  // namespace rr
}  // namespace bindings
}  // namespace dax
}  // namespace orv
