// The part of a ZPB service adapter that does not depend on the service's commands:
// checking and parsing a request, calling the implementation, and answering.
//
// Threads: processRequest and the implementation's call run on the server's socket thread
// (rr::ZpbServer), one request at a time: a synchronous implementation holds up every client
// of that server while it runs. Once the implementation's future completes, on whatever
// thread, its continuation is queued on the server's executor and runs on the socket thread,
// where sendCompletedReply sends at once. Nothing here waits or takes a lock of its own. A
// command that raises or fails its future is answered with UNHANDLED_EXCEPTION and its text;
// a reply that cannot be made is logged.
// Ownership: the server and each pending continuation hold the adapter, which holds the
// server's reply channel rather than the server: a reply completed after the server has gone
// is dropped with a WARN instead of reaching freed memory.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/thread/concurrent_queues/queue_op_status.hpp>
#include <boost/thread/future.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <zmq.hpp>

#include "dax/ps/ZpbMessageFields.h"
#include "dax/rr/ServerContext.h"
#include "dax/rr/ZpbRrEntity.h"
#include "dax/rr/detail/pollable_thread_pool.hpp"
#include "dax/rr/zpb/ZpbPlatform.h"
#include "dax/utility/shared_vector"

namespace orv {
namespace dax {
namespace rr {
namespace zpb {

// Where a reply goes: the server's socket and the routing strings of the request.
struct ReplyRoute {
  zmq::socket_t* socket;
  std::string routing1;
  std::string routing2;
  std::string routing3;
};

// Submits to the server's pollable executor; a closed executor drops the reply with a warning
// instead of throwing into whoever completes the implementation's promise.
class ReplyExecutor {
 public:
  ReplyExecutor(orv::dax::rr::detail::pollable_thread_pool& pool, log4cplus::Logger logger)
      : m_pool(pool), m_logger(std::move(logger)) {}

  void close() { m_pool.close(); }
  bool closed() { return m_pool.closed(); }
  bool try_executing_one() { return m_pool.try_executing_one(); }
  void submit(boost::executors::work&& closure) {
    try {
      m_pool.submit(std::move(closure));
    } catch (const boost::sync_queue_is_closed&) {
      LOG4CPLUS_WARN(m_logger, "Reply dropped: the server's executor is closed");
    }
  }
  template <class Closure>
  void submit(Closure&& closure) {
    submit(boost::executors::work(std::forward<Closure>(closure)));
  }

 private:
  orv::dax::rr::detail::pollable_thread_pool& m_pool;
  log4cplus::Logger m_logger;
};

// A view of a repeated field that keeps the whole request alive, so that an asynchronous
// implementation may keep it after processRequest returns.
template <class E, class Owner>
orv::dax::shared_vector<const E> viewOf(const google::protobuf::RepeatedField<E>& field,
                                        const std::shared_ptr<Owner>& owner) {
  if (field.Capacity() <= 0) return orv::dax::shared_vector<const E>();
  std::shared_ptr<const E> alias(owner, field.data());
  return orv::dax::shared_vector<const E>(std::move(alias), 0, static_cast<std::size_t>(field.size()),
                                          static_cast<std::size_t>(field.Capacity()));
}

// Derived provides
//   void dispatch(const std::shared_ptr<const TReq>&, const ReplyRoute&, const ZpbHeader&)
//   static void fillReturn(Return&, int caseNumber, bool retval)
template <class Derived, class TReq, class TRep>
class ZpbCommandAdapter : public virtual orv::dax::rr::ZpbRrEntity, public std::enable_shared_from_this<Derived> {
 public:
  using Return = typename std::decay<decltype(std::declval<TRep>().data())>::type;

  ZpbCommandAdapter(orv::dax::rr::ZpbServer* server, std::string name, std::weak_ptr<orv::dax::Dax> dax,
                    uint32_t typeHash, std::string tracerName)
      : m_channel(server->replyChannel()),
        m_name(std::move(name)),
        m_dax(std::move(dax)),
        m_typeHash(typeHash),
        m_tracerName(std::move(tracerName)),
        m_executor(m_channel->replyExecutor(), m_logger) {}

  std::string serviceName() const override { return m_name; }

  void processRequest(zmq::socket_t& socket, const std::string& routing1, const std::string& routing2,
                      const std::string& routing3, const orv::dax::zpb::rr::ZpbHeader& header) override {
    const ReplyRoute route{&socket, routing1, routing2, routing3};
    if (!orv::dax::util::getSocketHasRcvMore(socket)) {
      sendFailure(route, orv::dax::zpb::rr::INVALID_REQUEST, "missing request frame");
      return;
    }
    if (header.has_type_hash() && header.type_hash() != 0 && header.type_hash() != m_typeHash) {
      sendFailure(route, orv::dax::zpb::rr::TYPE_HASH_MISMATCH, "type hash mismatch");
      return;
    }
    zmq::message_t frame;
    (void)socket.recv(frame);
    auto request = std::make_shared<TReq>();
    if (!orv::dax::ps::zpbfields::decode(*request, frame.data(), frame.size())) {
      sendFailure(route, orv::dax::zpb::rr::INVALID_REQUEST, "Invalid Request: Request parsing failed");
      return;
    }
    static_cast<Derived*>(this)->dispatch(std::shared_ptr<const TReq>(std::move(request)), route, header);
  }

 protected:
  // Runs one command: span, server context, the implementation's call, and the reply
  // once its future completes.
  template <class Call>
  void serve(const ReplyRoute& route, const orv::dax::zpb::rr::ZpbHeader& header, const char* spanName,
             int caseNumber, Call&& call) {
    orv::dax::util::tracing::SpanPtr span;
    if (header.has_trace_context()) {
      span = orv::dax::util::tracing::createSpan(m_tracerName, spanName, header.trace_context(),
                                                 opentelemetry::trace::SpanKind::kServer);
      (void)orv::dax::util::tracing::ScopeManagerFactory::getScopeManager()->activate(span);
    }
    std::unique_ptr<orv::dax::rr::ServerContext<bool>> context(new orv::dax::rr::ServerContextZpb<bool>(m_dax));
    orv::dax::rr::ServerContextProvider::setInstance(context);

    boost::future<bool> result;
    try {
      result = call();
      if (!result.valid()) orv::dax::throw_exception(DaxException("Service returned no result"));
    } catch (...) {
      // A command that throws instead of failing its future is answered all the same.
      endSpan(span);
      sendUnhandledExceptionReply(route, boost::current_exception());
      return;
    }
    std::shared_ptr<Derived> self = this->shared_from_this();
    result.then(m_executor, [self, route, span, caseNumber](boost::future<bool> done) {
      self->finish(route, span, caseNumber, done);
    });
  }

  void sendFailure(const ReplyRoute& route, orv::dax::zpb::rr::CompletionCode code, const std::string& text) {
    auto header = std::make_unique<orv::dax::zpb::rr::ReplyHeader>();
    header->set_code(code);
    if (!text.empty()) header->set_message(text);
    sendReply(route, std::move(header), nullptr);
  }

  void sendUnknownMethod(const ReplyRoute& route) { sendFailure(route, orv::dax::zpb::rr::UNKNOWN_METHOD, ""); }

 private:
  void finish(const ReplyRoute& route, orv::dax::util::tracing::SpanPtr span, int caseNumber,
              boost::future<bool>& done) {
    try {
      if (done.has_exception()) {
        endSpan(span);
        sendUnhandledExceptionReply(route, done.get_exception_ptr());
        return;
      }
      auto result = std::make_unique<Return>();
      Derived::fillReturn(*result, caseNumber, done.get());
      endSpan(span);
      sendCompletedReply(route, std::move(result));
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(m_logger, "Reply of " << m_name << " lost: " << e.what());
    }
  }

  void sendCompletedReply(const ReplyRoute& route, std::unique_ptr<Return> result) {
    auto header = std::make_unique<orv::dax::zpb::rr::ReplyHeader>();
    header->set_code(orv::dax::zpb::rr::COMPLETED);
    sendReply(route, std::move(header), std::move(result));
  }

  void sendUnhandledExceptionReply(const ReplyRoute& route, const boost::exception_ptr& error) {
    std::string text = "Unknown";
    try {
      boost::rethrow_exception(error);
    } catch (const boost::broken_promise& e) {
      LOG4CPLUS_ERROR(m_logger, e.what());
      text = e.what();
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    sendFailure(route, orv::dax::zpb::rr::UNHANDLED_EXCEPTION, text);
  }

  void sendReply(const ReplyRoute& route, std::unique_ptr<orv::dax::zpb::rr::ReplyHeader> header,
                 std::unique_ptr<Return> result) {
    TRep reply;
    reply.set_allocated_header(header.release());
    if (result) reply.set_allocated_data(result.release());
    m_channel->sendReply(route.routing1, route.routing2, route.routing3, reply.SerializeAsString());
  }

  static void endSpan(const orv::dax::util::tracing::SpanPtr& span) {
    if (span) span->End();
  }

  std::shared_ptr<orv::dax::rr::ZpbServer::ReplyChannel> m_channel;  // outlives the server if need be
  std::string m_name;
  std::weak_ptr<orv::dax::Dax> m_dax;
  uint32_t m_typeHash;
  std::string m_tracerName;
  ReplyExecutor m_executor;
};

}  // namespace zpb
}  // namespace rr
}  // namespace dax
}  // namespace orv
