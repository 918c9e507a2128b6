// The poller thread of a ZpbDax and the sockets it owns.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <log4cplus/logger.h>
#include <zmq.hpp>

#include "ClientLink.h"
#include "WakeUp.h"
#include "dax/ZpbDax.h"

namespace orv {
namespace dax {
namespace zpb {
namespace detail {

struct Registration {
  enum class Kind { Publisher, Subscriber, Client };
  Kind kind;
  std::weak_ptr<EventsHandler> handler;
  std::string identity;                    // publisher and client DEALER identity
  std::string endpoint;                    // publisher: its PUB address
  std::shared_ptr<zmq::socket_t> socket;   // subscriber SUB, client DEALER to the server
  std::unique_ptr<zmq::socket_t> monitor;  // client: link events of `socket`
  std::shared_ptr<ClientLink> link;        // client: `socket` as the senders share it
  int fd = -1;                             // ZMQ_FD of `socket`, polled instead of it
  int monitorFd = -1;                      // ZMQ_FD of `monitor`
  bool monitorMore = true;                 // its first event may come without a signal
  bool moreWaiting = true;                 // messages may wait without a signal (new, or a batch ended)
  bool active = true;
};

struct PubEndpoint {
  std::unique_ptr<zmq::socket_t> socket;
  std::string bound;  // the address ZeroMQ reports bound, the one it unbinds
  int users = 0;
};

class Poller : public std::enable_shared_from_this<Poller> {
 public:
  // maxMessageBytes bounds each frame the sockets that read from the network take in.
  Poller(long heartbeatMs, long lingerMs, int64_t maxMessageBytes);
  ~Poller();

  void start();
  // Asks the thread to end; joins unless called on it.
  void stop();

  // Runs `command` on the poller thread: at once when already there, else queued.
  void run(std::function<void()> command);
  // Makes the thread look at every client socket again; any thread.
  void wake() { m_wakeUp.signal(); }
  bool onPollerThread() const { return std::this_thread::get_id() == m_threadId.load(); }

  zmq::context_t& context() { return m_context; }
  long lingerMs() const { return m_lingerMs; }
  int64_t maxMessageBytes() const { return m_maxMessageBytes; }
  const std::string& brokerAddress() const { return m_brokerAddress; }

  // Poller-thread operations.
  void addPublisher(const std::string& endpoint, const std::string& identity, const std::weak_ptr<EventsHandler>& handler);
  void removePublisher(const std::string& identity, const std::weak_ptr<EventsHandler>& handler);
  void addSubscriber(const std::string& endpoint, const std::string& frame0, const std::weak_ptr<EventsHandler>& handler);
  void removeSubscriber(const std::shared_ptr<zmq::socket_t>& socket, const std::weak_ptr<EventsHandler>& handler);
  void addClient(const std::string& endpoint, const std::string& identity, const std::weak_ptr<EventsHandler>& handler,
                 const std::shared_ptr<ClientLink>& link);
  void removeClient(const std::string& identity, const std::weak_ptr<EventsHandler>& handler);
  int registrationCount() const { return static_cast<int>(m_registrations.size()); }

 private:
  void loop();
  void runCommands();
  void forwardFromBroker();
  void readMonitor(const std::shared_ptr<Registration>& registration);
  void readSocket(const std::shared_ptr<Registration>& registration);
  bool socketReadable(const Registration& registration);
  void deliver(const std::shared_ptr<Registration>& registration, ZpbDaxEvent event);
  static void deliverTo(const std::weak_ptr<EventsHandler>& handler, std::shared_ptr<zmq::socket_t> socket,
                        ZpbDaxEvent event);
  void drop(std::shared_ptr<Registration> registration);  // by value: callers pass map entries it erases
  void closePublisherSocket(PubEndpoint& pub);
  std::string nextMonitorAddress();
  void configure(zmq::socket_t& socket);
  void configureReading(zmq::socket_t& socket);  // a socket that reads from the network

  log4cplus::Logger m_logger;
  const long m_heartbeatMs;
  const long m_lingerMs;
  const int64_t m_maxMessageBytes;
  zmq::context_t m_context;
  std::string m_brokerAddress;
  std::unique_ptr<zmq::socket_t> m_broker;
  int m_brokerFd = -1;
  bool m_brokerMore = true;  // the broker may hold messages its ZMQ_FD will not signal again
  WakeUp m_wakeUp;
  std::thread m_thread;
  std::atomic<std::thread::id> m_threadId{};
  std::atomic<bool> m_stop{false};

  std::mutex m_commandsMutex;
  std::deque<std::function<void()>> m_commands;

  // Poller thread only.
  std::vector<std::shared_ptr<Registration>> m_registrations;
  std::map<std::string, std::shared_ptr<Registration>> m_byIdentity;
  std::map<std::string, PubEndpoint> m_pubs;
  uint64_t m_monitorCount = 0;
  // forwardFromBroker's frames, kept between messages; a sent frame is left empty.
  zmq::message_t m_forwardIdentity;
  std::vector<zmq::message_t> m_forwardParts;
  std::vector<zmq::const_buffer> m_forwardBuffers;
};

}  // namespace detail
}  // namespace zpb
}  // namespace dax
}  // namespace orv
