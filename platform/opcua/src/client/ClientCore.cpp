/*
 * Runs one connection at a time on the single I/O thread. `connect` opens a secure channel,
 * creates and activates a session, and reattaches subscriptions. `onConnected` then releases the
 * requests and connect waiters that were queued meanwhile. A failure at any stage goes to
 * `onLost`, which bumps `m_attempt` so that callbacks from the old connection are ignored, tears
 * down the channel and session, and retries after a doubling back-off. Public entry points post
 * onto the I/O context, so members such as `m_waiting` and `m_session` are touched only there.
 * Results go out on the completion executor, and connection events go out on the notification
 * executor.
 */
#include "client/ClientCore.h"

#include <future>

#include <boost/asio/post.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "codec/CodecError.h"
#include "services/Messages.h"

namespace orv::dax::opcua::client {

namespace asio = boost::asio;

namespace {
log4cplus::Logger& logger() {
  static auto l = log4cplus::Logger::getInstance("daxOpcuaClient");
  return l;
}
}  // namespace

ClientCore::ClientCore(ClientConfig config)
    : m_config(std::move(config)),
      m_work(asio::make_work_guard(m_io)),
      m_reconnectTimer(m_io),
      m_backoff(m_config.minBackoff) {
  // The two posting functions give Subscriptions the notification and completion executors for its
  // callbacks, so they do not run on the I/O thread.
  m_subscriptions = std::make_shared<Subscriptions>(
      m_items, [this](std::function<void()> task) { m_notification.post(std::move(task)); },
      [this](std::function<void()> task) { m_completion.post(std::move(task)); }, m_config.publishingIntervalMs);
}

ClientCore::~ClientCore() { shutdown(); }

// Needs the object to be owned by a shared_ptr already, because it calls shared_from_this.
void ClientCore::start() {
  std::weak_ptr<ClientCore> weak = shared_from_this();
  // The change callback may fire on any thread, so it only posts a sync onto the I/O thread. The
  // weak pointer keeps a queued change from keeping the core alive.
  m_items.setOnChange([weak] {
    if (auto self = weak.lock()) {
      asio::post(self->m_io, [weak] {
        if (auto s = weak.lock()) {
          if (!s->m_stopping) s->m_subscriptions->sync();
        }
      });
    }
  });
  // Posted before the thread starts, so connecting is the first task the I/O thread runs.
  asio::post(m_io, [this] { connect(); });
  m_thread = std::thread([this] { m_io.run(); });
}

void ClientCore::shutdown() {
  // Returns at once if start never ran, or if an earlier shutdown already joined or detached the
  // thread; this also makes the destructor's call harmless.
  if (!m_thread.joinable()) return;
  auto closed = std::make_shared<std::promise<void>>();
  auto closedFuture = closed->get_future();
  asio::post(m_io, [this, closed] {
    m_stopping = true;
    m_reconnectTimer.cancel();
    m_subscriptions->detach();
    auto finish = [this, closed] {
      if (m_channel) m_channel->close();  // fails what is still pending
      m_channel.reset();
      m_session.reset();
      for (auto& w : m_waiting) {
        if (w->timer) w->timer->cancel();  // too late for a deadline whose handler is queued
        if (auto handler = take(*w)) handler(UA_STATUSCODE_BADSHUTDOWN, "client shut down", nullptr);
      }
      m_waiting.clear();
      for (auto& p : m_connectWaiters) {
        complete([p] { p->set_exception(util::OpcUaException(UA_STATUSCODE_BADSHUTDOWN, "client shut down")); });
      }
      m_connectWaiters.clear();
      m_connected = false;
      closed->set_value();
    };
    // An active session is closed politely first, and the teardown runs from its completion;
    // otherwise the teardown runs at once.
    if (m_session && m_session->active()) {
      m_session->close(finish);
    } else {
      finish();
    }
  });
  const bool onIoThread = std::this_thread::get_id() == m_thread.get_id();
  // From the I/O thread it cannot wait, since the posted task could only run on that same thread.
  // From any other thread it waits at most three seconds for the session close before stopping the
  // context anyway.
  if (!onIoThread && closedFuture.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    LOG4CPLUS_WARN(logger(), "closing the session took too long; dropping the connection");
  }
  m_work.reset();
  m_io.stop();
  if (onIoThread) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
  // If the wait timed out, `finish` may never run after `m_io.stop()`, so the channel and session
  // are released here.
  m_channel.reset();
  m_session.reset();
  m_completion.stop();
  m_notification.stop();
}

void ClientCore::connect() {
  if (m_stopping) return;
  // Each callback below captured this attempt number and returns if `m_attempt` has moved on, so a
  // late open or activate result from a replaced channel cannot act.
  const auto attempt = ++m_attempt;
  channel::Limits own;
  m_channel = std::make_shared<channel::SecureChannel>(m_io, m_config.endpoint, own, m_config.channelLifetimeMs,
                                                       m_config.requestTimeout);
  std::weak_ptr<ClientCore> weak = shared_from_this();
  // The same loss handler serves the channel's and the session's later failures.
  auto lost = [weak, attempt](UA_StatusCode st, const std::string& why) {
    auto self = weak.lock();
    if (self && self->m_attempt == attempt) self->onLost(st, why);
  };
  m_channel->open(
      [weak, attempt, lost](UA_StatusCode st, const std::string& why) {
        auto self = weak.lock();
        if (!self || self->m_attempt != attempt || self->m_stopping) return;
        if (st != UA_STATUSCODE_GOOD) {
          self->onLost(st, why);
          return;
        }
        // A new session is built on every connection; subscriptions are then restored on it before
        // the client counts as connected.
        self->m_session = std::make_shared<session::Session>(self->m_io, self->m_channel, self->m_config.endpoint.url,
                                                             60000.0, self->m_config.requestTimeout,
                                                             session::KeepAliveTiming{self->m_config.timing.keepAliveInterval,
                                                                                      self->m_config.timing.keepAliveTimeout});
        self->m_session->activate(
            [weak, attempt](UA_StatusCode st2, const std::string& why2) {
              auto s = weak.lock();
              if (!s || s->m_attempt != attempt || s->m_stopping) return;
              if (st2 != UA_STATUSCODE_GOOD) {
                s->onLost(st2, why2);
                return;
              }
              s->m_subscriptions->attach(s->m_session, [weak, attempt](UA_StatusCode st3, std::string why3) {
                auto s2 = weak.lock();
                if (!s2 || s2->m_attempt != attempt || s2->m_stopping) return;
                if (st3 != UA_STATUSCODE_GOOD) {
                  s2->onLost(st3, "cannot restore monitored items: " + why3);
                  return;
                }
                s2->onConnected();
              });
            },
            lost);
      },
      lost);
}

void ClientCore::onConnected() {
  LOG4CPLUS_INFO(logger(), "connected to " << m_config.endpoint.url);
  // After a successful connection, a later loss retries after the minimum back-off again.
  m_backoff = m_config.minBackoff;
  m_lastCause.clear();
  m_loggedCause.clear();
  m_connected = true;
  // Queued requests are sent before the connect waiters are released and the callbacks are told.
  flushWaiting();
  for (auto& p : m_connectWaiters) complete([p] { p->set_value(); });
  m_connectWaiters.clear();
  announce(true);
}

void ClientCore::onLost(UA_StatusCode status, const std::string& why) {
  if (m_stopping) return;
  // The exchange tells the loss of a live connection (warned and announced) apart from a failed
  // attempt (warned once per distinct cause).
  const bool wasConnected = m_connected.exchange(false);
  ++m_attempt;  // late events of the old connection are ignored
  m_lastCause = std::string(UA_StatusCode_name(status)) + ": " + why;
  m_subscriptions->detach();
  // Requests still pending fail with the cause, not with the closing of the channel.
  if (m_channel) m_channel->close(status, "connection lost: " + m_lastCause);
  m_channel.reset();
  m_session.reset();
  if (wasConnected) {
    LOG4CPLUS_WARN(logger(), "connection to " << m_config.endpoint.url << " lost: " << m_lastCause);
    m_loggedCause = m_lastCause;
    announce(false);
  } else if (m_lastCause != m_loggedCause) {
    // Once per cause: a refusing server would otherwise fill the log every back-off.
    LOG4CPLUS_WARN(logger(), "cannot connect to " << m_config.endpoint.url << ": " << m_lastCause);
    m_loggedCause = m_lastCause;
  }
  scheduleReconnect();
}

std::string ClientCore::notConnected() const {
  std::string text = "not connected to " + m_config.endpoint.url + " before the deadline";
  if (!m_lastCause.empty()) text += "; last attempt: " + m_lastCause;
  return text;
}

void ClientCore::scheduleReconnect() {
  // Waits the current back-off, then doubles it up to the maximum. With the defaults of 100 and
  // 2000 ms, the waits are 100, 200, 400, 800, 1600, 2000, 2000 ms and so on.
  m_reconnectTimer.expires_after(m_backoff);
  m_backoff = std::min(m_backoff * 2, m_config.maxBackoff);
  std::weak_ptr<ClientCore> weak = shared_from_this();
  m_reconnectTimer.async_wait([weak](const boost::system::error_code& ec) {
    auto self = weak.lock();
    // A cancel from shutdown arrives as an error code and ends the chain.
    if (ec || !self || self->m_stopping) return;
    self->connect();
  });
}

void ClientCore::announce(bool up) {
  ConnectionQueue callbacks = m_connectionCallbacks;
  // The callbacks run on the notification thread, over the entries present when the task runs.
  // Each exception is logged, so one failing callback does not stop the rest.
  m_notification.post([callbacks, up]() mutable {
    for (auto& entry : callbacks.snapshot()) {
      callbacks.invoke(entry, [up](util::OpcUaClient::ConnectionCallback& f) {
        try {
          f(up);
        } catch (const std::exception& e) {
          LOG4CPLUS_ERROR(logger(), "connection callback failed: " << e.what());
        } catch (...) {
          LOG4CPLUS_ERROR(logger(), "connection callback failed with an unknown exception");
        }
      });
    }
  });
}

// The promise is settled on the completion thread: at once if connected or shutting down,
// otherwise by the next onConnected or by shutdown.
void ClientCore::whenConnected(std::shared_ptr<boost::promise<void>> promise) {
  asio::post(m_io, [self = shared_from_this(), promise] {
    if (self->m_stopping) {
      self->complete([promise] {
        promise->set_exception(util::OpcUaException(UA_STATUSCODE_BADSHUTDOWN, "client shut down"));
      });
    } else if (self->m_connected) {
      self->complete([promise] { promise->set_value(); });
    } else {
      self->m_connectWaiters.push_back(promise);
    }
  });
}

ClientCore::Handler ClientCore::take(Waiting& w) {
  // A moved-from std::function is in an unspecified state. Setting it to null makes `!w->handler`
  // a reliable sign that the handler already ran.
  Handler handler = std::move(w.handler);
  w.handler = nullptr;
  return handler;
}

void ClientCore::submit(std::uint32_t typeId, channel::Bytes params, std::chrono::steady_clock::time_point deadline,
                        std::chrono::milliseconds responseTimeout, Handler handler) {
  auto w = std::make_shared<Waiting>();
  w->typeId = typeId;
  w->params = std::move(params);
  w->responseTimeout = responseTimeout;
  w->handler = std::move(handler);
  // Everything after this runs on the I/O thread. A request ends in one of four ways: it fails
  // because of shutdown, it is sent at once, it times out at once because the deadline has already
  // passed, or it is parked with a deadline timer.
  asio::post(m_io, [self = shared_from_this(), w, deadline] {
    if (self->m_stopping) {
      // The request is not yet in `m_waiting`, so its handler can be called directly.
      w->handler(UA_STATUSCODE_BADSHUTDOWN, "client shut down", nullptr);
      return;
    }
    if (self->m_connected && self->m_session) {
      self->m_session->request(w->typeId, w->params, w->responseTimeout, take(*w));
      return;
    }
    if (deadline <= std::chrono::steady_clock::now()) {
      w->handler(UA_STATUSCODE_BADTIMEOUT, self->notConnected(), nullptr);
      return;
    }
    w->timer = std::make_unique<asio::steady_timer>(self->m_io, deadline);
    self->m_waiting.push_back(w);
    std::weak_ptr<ClientCore> weak = self;
    // The timer's lambda holds `w`, so the request outlives its removal from the list. A cancel
    // from flushWaiting or shutdown arrives as an error code.
    w->timer->async_wait([weak, w](const boost::system::error_code& ec) {
      auto s = weak.lock();
      if (ec || !s || !w->handler) return;  // no handler: sent or failed meanwhile
      s->m_waiting.remove(w);
      take(*w)(UA_STATUSCODE_BADTIMEOUT, s->notConnected(), nullptr);
    });
  });
}

void ClientCore::flushWaiting() {
  // Works on its own list and leaves `m_waiting` empty. It needs `m_session` to be set, which
  // onConnected guarantees.
  auto waiting = std::move(m_waiting);
  m_waiting.clear();
  for (auto& w : waiting) {
    // A deadline handler that is already queued finds the handler taken and returns.
    w->timer->cancel();
    m_session->request(w->typeId, w->params, w->responseTimeout, take(*w));
  }
}

}  // namespace orv::dax::opcua::client
