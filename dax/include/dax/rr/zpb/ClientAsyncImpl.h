// The engine wrapper: the base of the ZPB command clients. It owns the engine and the loop
// executor on whose thread the clients' reply continuations run.
#pragma once

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <boost/thread/executors/loop_executor.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/rr/ClientRrEntity.h"
#include "dax/rr/zpb/detail/ClientAsyncImpl.h"

namespace orv {
namespace dax {
namespace rr {

template <class Intf, class TReq, class TRep>
class ClientAsyncImpl : public virtual orv::dax::rr::ClientRrEntity,
                        public std::enable_shared_from_this<ClientAsyncImpl<Intf, TReq, TRep>> {
 public:
  using Engine = detail::ClientAsyncImpl<Intf, TReq, TRep>;

  ClientAsyncImpl(const network::uri& uri, const qos::QoSList& qos, const std::map<std::string, std::string>& properties,
                  const std::shared_ptr<orv::dax::ZpbDax>& zpbDax)
      : ClientAsyncImpl(std::make_shared<Engine>(uri, qos, properties, zpbDax)) {}

  // For tests that shorten the engine's waits.
  explicit ClientAsyncImpl(std::shared_ptr<Engine> engine)
      : m_engine(std::move(engine)), m_executor(std::make_shared<boost::executors::loop_executor>()) {
    try {
      m_engine->init();
    } catch (...) {
      m_closed = true;
      m_executor->close();
      throw;
    }
    m_loopThread = std::make_unique<std::thread>([executor = m_executor] { runLoop(*executor); });
  }

  ClientAsyncImpl(const ClientAsyncImpl&) = delete;
  ClientAsyncImpl& operator=(const ClientAsyncImpl&) = delete;

  ~ClientAsyncImpl() override {
    try {
      close();
    } catch (...) {
      // a destructor never throws
    }
  }

  std::shared_ptr<orv::dax::Dax> getDax() const override { return m_engine->getDax(); }

  // Closes the engine (failing what is pending), then drains and ends the loop thread.
  void close() override {
    if (m_closed.exchange(true)) return;
    try {
      m_engine->close();
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("daxZpbClientAsyncImpl"), "ClientAsync close failed: " << e.what());
    }
    m_executor->close();
    if (m_loopThread) {
      if (m_loopThread->get_id() == std::this_thread::get_id()) {
        // Closed by one of its own continuations: the thread drains the executor, which it co-owns, and ends.
        m_loopThread->detach();
      } else {
        m_loopThread->join();
      }
    }
  }

  orv::dax::future<void> asyncConnect() override { return m_engine->asyncConnect(); }

  ListenerRegistration registerConnectionListener(std::function<void(bool)> listener) override {
    return m_engine->registerConnectionListener(std::move(listener));
  }

  orv::dax::future<TRep> sendRequest(TReq& request, orv::dax::util::tracing::SpanPtr span) {
    return m_engine->sendRequest(request, span);
  }

  boost::executors::loop_executor& executor() { return *m_executor; }
  Engine& engine() { return *m_engine; }

 private:
  static void runLoop(boost::executors::loop_executor& executor) {
    for (;;) {
      try {
        executor.loop();  // returns once closed and drained
        return;
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("daxZpbClientAsyncImpl"),
                        "Reply continuation failed: " << e.what());
      } catch (...) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("daxZpbClientAsyncImpl"), "Reply continuation failed");
      }
    }
  }

  std::shared_ptr<Engine> m_engine;
  std::unique_ptr<std::thread> m_loopThread;
  std::atomic<bool> m_closed{false};
  // Shared with the loop thread, which may outlive this object when a continuation closes its client.
  std::shared_ptr<boost::executors::loop_executor> m_executor;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
