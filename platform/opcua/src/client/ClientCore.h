// The client's engine on its I/O thread: connection state, reconnection with back-off,
// requests waiting for a connection, and the client threads (I/O, completion,
// notification, and the resolver's own thread inside the I/O context).
#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <dax/util/OpcUaClient.h>

#include "channel/SecureChannel.h"
#include "client/SerialExecutor.h"
#include "client/Subscriptions.h"
#include "session/Session.h"

namespace orv::dax::opcua::client {

struct ClientConfig {
  channel::Endpoint endpoint;
  std::chrono::milliseconds requestTimeout{10000};
  double publishingIntervalMs = 50;
  std::uint32_t channelLifetimeMs = 3600000;
  std::chrono::milliseconds minBackoff{100};
  std::chrono::milliseconds maxBackoff{2000};
  util::OpcUaClient::Timing timing;
};

class ClientCore : public std::enable_shared_from_this<ClientCore> {
 public:
  using Handler = session::Session::Handler;  // runs on the I/O thread
  using ConnectionQueue = util::NotificationQueue<util::OpcUaClient::ConnectionCallback>;

  explicit ClientCore(ClientConfig config);
  ~ClientCore();

  void start();
  // Closes the session and channel, fails what is pending, stops the threads.
  void shutdown();

  // Thread-safe. Sends when connected; waits for a connection until `deadline`.
  void submit(std::uint32_t typeId, channel::Bytes params, std::chrono::steady_clock::time_point deadline,
              std::chrono::milliseconds responseTimeout, Handler handler);
  void complete(std::function<void()> task) { m_completion.post(std::move(task)); }
  void notify(std::function<void()> task) { m_notification.post(std::move(task)); }

  bool connected() const { return m_connected; }
  bool onIoThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
  void whenConnected(std::shared_ptr<boost::promise<void>> promise);
  ItemQueue& items() { return m_items; }
  ConnectionQueue& connectionCallbacks() { return m_connectionCallbacks; }
  std::uint32_t nextClientHandle() { return ++m_clientHandles; }
  const ClientConfig& config() const { return m_config; }

 private:
  struct Waiting {
    std::uint32_t typeId;
    channel::Bytes params;
    std::chrono::milliseconds responseTimeout;
    Handler handler;
    std::unique_ptr<boost::asio::steady_timer> timer;
  };

  // A waiting request's handler, taken out so that it runs once: the deadline timer's handler
  // may already be queued when the request is sent or failed.
  static Handler take(Waiting& w);
  void connect();
  void onConnected();
  void onLost(UA_StatusCode status, const std::string& why);
  void scheduleReconnect();
  void announce(bool up);
  void flushWaiting();
  // Text of a request that found no connection before its deadline, with the last cause.
  std::string notConnected() const;

  ClientConfig m_config;
  boost::asio::io_context m_io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
  SerialExecutor m_completion{"completion"};
  SerialExecutor m_notification{"notification"};
  ItemQueue m_items;
  ConnectionQueue m_connectionCallbacks;
  std::shared_ptr<Subscriptions> m_subscriptions;
  std::shared_ptr<channel::SecureChannel> m_channel;
  std::shared_ptr<session::Session> m_session;
  boost::asio::steady_timer m_reconnectTimer;
  std::chrono::milliseconds m_backoff;
  std::list<std::shared_ptr<Waiting>> m_waiting;
  std::vector<std::shared_ptr<boost::promise<void>>> m_connectWaiters;
  std::atomic<bool> m_connected{false};
  std::atomic<std::uint32_t> m_clientHandles{0};
  std::uint64_t m_attempt = 0;
  std::string m_lastCause;    // why the last attempt failed or the connection was lost
  std::string m_loggedCause;  // last cause logged; repeats are not logged again
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace orv::dax::opcua::client
