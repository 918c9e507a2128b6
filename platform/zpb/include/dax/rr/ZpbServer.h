// Request/reply server of the ZPB back-end: one ROUTER bound at "tcp://host:port", read by
// the server's own socket thread, which also owns and polls the pollable executor of the
// reply continuations. Requests are routed by frame 0's topic id to the adapter
// registered under a name whose topicNameHash equals it (the name is the path of the
// request/reply URI, e.g. "/SaCmds").
//
// Routing strings handed to processRequest and expected back by sendReply:
//   routing1  the requesting peer's routing identity
//   routing2  the request id (decimal; empty when the request carried none)
//   routing3  frame 0 of the reply
// Unknown services and exceptions escaping processRequest are answered with a bare
// ReplyHeader, code UNHANDLED_EXCEPTION (7) and a text. Frames processRequest leaves
// unread are discarded. A two-frame message with an empty header is a client heartbeat
// and is not dispatched.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <zmq.hpp>

#include "dax/Dax.h"
#include "dax/PluginContract.h"
#include "dax/rr/Server.h"
#include "dax/rr/ZpbRrEntity.h"
#include "dax/rr/detail/pollable_thread_pool.hpp"

namespace orv {
namespace dax {

class ZpbDax;

namespace rr {

class ZpbServer : public Server {
 public:
  // Export a plug-in provides per service interface:
  // generated_zpb_Server_registerService_<typeName>(server, service, name, unused word,
  // middleware object). The last reference is valid while the server lives.
  using RegistrationFactory = plugin::ServiceRegistration<ZpbServer>;

  // Binds the ROUTER and starts the socket thread; raises DaxException when binding fails.
  ZpbServer(const std::shared_ptr<ZpbDax>& dax, const std::string& endpoint);
  // Stops intake, closes the executor, joins the socket thread (unless on it).
  ~ZpbServer() override;

  // Finds the plug-in's registration export for typeName and calls it.
  void registerService(const std::string& name, std::shared_ptr<RrEntity> service, const std::string& libraryName,
                       const std::string& typeName) override;

  // Keeps `adapter`; requests for `name` go to it. Raises DaxException when the name (or
  // its hash) is taken.
  void registerService(const std::string& name, std::shared_ptr<ZpbRrEntity>& adapter);
  // Drops the adapter of `name`; false when none.
  bool unregisterService(const std::string& name);

  // Sends frame 0 (routing3), a ZpbHeader whose sequence number is the request id and
  // `payload` to the peer. On the socket thread it sends at once through `socket`; from
  // another thread it is handed to the socket thread.
  void sendReply(zmq::socket_t& socket, const std::string& routing1, const std::string& routing2,
                 const std::string& routing3, const std::string& payload);

  // Executor of the reply continuations, owned by the socket thread.
  detail::pollable_thread_pool& getExecutor();

  // What reply continuations need. Adapters hold it instead of the server, since an
  // asynchronous implementation may complete after the server is gone: replies are then
  // dropped (the executor is closed) instead of reaching freed memory.
  class ReplyChannel {
   public:
    virtual ~ReplyChannel() = default;
    virtual void sendReply(const std::string& routing1, const std::string& routing2, const std::string& routing3,
                           const std::string& payload) = 0;
    virtual detail::pollable_thread_pool& replyExecutor() = 0;
  };
  std::shared_ptr<ReplyChannel> replyChannel() const;

  const std::string& endpoint() const;
  std::shared_ptr<orv::dax::Dax> getDax() const;

  class Impl;

 private:
  std::shared_ptr<orv::dax::Dax> m_dax;  // referenced by the adapters: declared first, destroyed last
  std::shared_ptr<Impl> m_impl;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
