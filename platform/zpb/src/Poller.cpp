// The poller thread of a ZpbDax: the one thread that owns and reads the back-end's sockets
// and delivers every event to the entities.
//
// Threads: loop runs on the poller thread. run() queues a command for it from any other
// thread (on it, runs it at once); stop() asks it to end and joins it unless called on it.
// Every other member runs on the poller thread only and needs no lock: the command queue's
// mutex is the only lock here, held only to swap the queue. The thread sleeps in one poll()
// until a socket signals, a command wakes it or the next heartbeat is due
// ("zpb.heartbeatIntervalMs"); it does not sleep while a socket may still hold messages, and
// its work per wake-up is bounded (256 forwarded messages, 64 deliveries per socket).
// Events are delivered on this thread, synchronously, to the handler's weak reference locked
// for the call: a handler that blocks stalls every entity of the ZpbDax. A handler may
// register and unregister (their REGISTERED/UNREGISTERED come before the call returns); what
// it raises is logged and dropped. A registration whose handler has expired is dropped at its
// next delivery.
// Ownership: the poller owns the broker ROUTER, the PUB sockets (one per address, shared by
// its publishers), the SUB and client DEALER sockets and their monitors; entities share a
// SUB or DEALER through shared_ptr, and a client's link shares its DEALER under the link's
// lock (ClientLink.h). The thread keeps the Poller alive until its loop ends.
#include "Poller.h"

#include "BindAddress.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/util/DaxUtil.h"

namespace orv {
namespace dax {
namespace zpb {
namespace detail {

namespace {
// Bounded work per wake-up so that one busy publisher cannot starve the other sockets.
constexpr int BROKER_BATCH = 256;
constexpr int READABLE_BATCH = 64;  // messages handed over per readable socket before polling again

bool readable(zmq::socket_t& socket) {
  try {
    return (socket.get(zmq::sockopt::events) & ZMQ_POLLIN) != 0;
  } catch (const zmq::error_t&) {
    return false;  // closed under us: the next poll tells
  }
}
}  // namespace

Poller::Poller(long heartbeatMs, long lingerMs, int64_t maxMessageBytes)
    : m_logger(log4cplus::Logger::getInstance("daxZpbDax")),
      m_heartbeatMs(std::max(1L, heartbeatMs)),
      m_lingerMs(std::max(0L, lingerMs)),
      m_maxMessageBytes(maxMessageBytes),
      m_context(1),
      m_brokerAddress("inproc://zpbdax-" + util::newUUID()) {
  m_broker = std::make_unique<zmq::socket_t>(m_context, zmq::socket_type::router);
  configure(*m_broker);
  m_broker->bind(m_brokerAddress);
  m_brokerFd = m_broker->get(zmq::sockopt::fd);
}

Poller::~Poller() {
  // Runs after the loop ended: no other thread uses these sockets any more.
  m_commands.clear();
  m_registrations.clear();
  m_byIdentity.clear();
  m_pubs.clear();
  m_broker.reset();
}

void Poller::configure(zmq::socket_t& socket) { socket.set(zmq::sockopt::linger, static_cast<int>(m_lingerMs)); }

// ZeroMQ drops a peer that sends a larger frame, before the frame is held in memory.
void Poller::configureReading(zmq::socket_t& socket) {
  configure(socket);
  socket.set(zmq::sockopt::maxmsgsize, m_maxMessageBytes);
}

void Poller::start() {
  auto self = shared_from_this();
  m_thread = std::thread([self] { self->loop(); });
}

void Poller::stop() {
  m_stop = true;
  m_wakeUp.signal();
  if (!m_thread.joinable()) return;
  if (onPollerThread()) {
    m_thread.detach();  // the loop ends after the current event; the thread owns a reference
  } else {
    m_thread.join();
  }
}

void Poller::run(std::function<void()> command) {
  if (onPollerThread()) {
    command();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_commandsMutex);
    m_commands.push_back(std::move(command));
  }
  m_wakeUp.signal();
}

void Poller::runCommands() {
  std::deque<std::function<void()>> commands;
  {
    std::lock_guard<std::mutex> lock(m_commandsMutex);
    commands.swap(m_commands);
  }
  for (auto& command : commands) {
    try {
      command();
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(m_logger, "ZpbDax command failed: " << e.what());
    }
  }
}

void Poller::loop() {
  m_threadId = std::this_thread::get_id();
  using Clock = std::chrono::steady_clock;
  auto nextHeartbeat = Clock::now() + std::chrono::milliseconds(m_heartbeatMs);
  // Every socket is watched by its ZMQ_FD, which signals a change of state, not readiness:
  // after it fires, or after any use of the socket, ZMQ_EVENTS tells what waits. Each socket
  // is therefore read until it has nothing left, or flagged so that the next poll does not
  // wait. One system call per wake-up, instead of zmq_poll's passes over every socket.
  std::vector<pollfd> fds;
  enum class Role { Socket, Monitor };
  std::vector<std::pair<std::shared_ptr<Registration>, Role>> owners;

  while (!m_stop) {
    runCommands();
    if (m_stop) break;

    fds.clear();
    owners.clear();
    fds.push_back({m_wakeUp.fd(), POLLIN, 0});
    fds.push_back({m_brokerFd, POLLIN, 0});
    owners.resize(2);
    bool moreWaiting = m_brokerMore;
    for (const auto& registration : m_registrations) {
      // Threads waiting for replies read a shared socket themselves meanwhile; taken back
      // from them, it may hold messages that will not signal.
      bool resumed = false;
      if (registration->socket && (!registration->link || registration->link->pollerWatches(resumed))) {
        if (resumed) registration->moreWaiting = true;
        fds.push_back({registration->fd, POLLIN, 0});
        owners.emplace_back(registration, Role::Socket);
        moreWaiting = moreWaiting || registration->moreWaiting;
      }
      if (registration->monitor) {
        fds.push_back({registration->monitorFd, POLLIN, 0});
        owners.emplace_back(registration, Role::Monitor);
        moreWaiting = moreWaiting || registration->monitorMore;
      }
    }

    const auto wait = moreWaiting ? std::chrono::milliseconds(0)
                                  : std::chrono::duration_cast<std::chrono::milliseconds>(nextHeartbeat - Clock::now());
    const int timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
      if (errno == EINTR) continue;
      LOG4CPLUS_ERROR(m_logger, "ZpbDax poller stopped: " << std::strerror(errno));
      break;
    }

    const bool woken = (fds[0].revents & POLLIN) != 0;
    if (woken) m_wakeUp.reset();
    if ((fds[1].revents & POLLIN) || m_brokerMore) forwardFromBroker();
    for (size_t i = 2; i < fds.size() && !m_stop; ++i) {
      const auto& [registration, role] = owners[i];
      if (!registration->active) continue;
      const bool fired = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      if (role == Role::Monitor) {
        if (fired || registration->monitorMore) readMonitor(registration);
        continue;
      }
      // A wake-up may stand for a signal a sender consumed: look at every shared socket then.
      if (fired || registration->moreWaiting || (woken && registration->link)) readSocket(registration);
    }

    if (Clock::now() >= nextHeartbeat && !m_stop) {
      nextHeartbeat = Clock::now() + std::chrono::milliseconds(m_heartbeatMs);
      const auto registrations = m_registrations;
      for (const auto& registration : registrations) {
        if (registration->active && registration->kind == Registration::Kind::Client)
          deliver(registration, HEARTBEAT_REQUEST);
      }
    }
  }

  runCommands();  // late unregistrations
  const auto registrations = m_registrations;
  for (const auto& registration : registrations) drop(registration);
}

void Poller::forwardFromBroker() {
  m_brokerMore = true;  // unless the queue is found empty below
  for (int n = 0; n < BROKER_BATCH; ++n) {
    // The frames are received into storage kept from message to message, and a frame's own
    // flag tells whether more follow: no allocation or socket option call per message.
    zmq::message_t& identity = m_forwardIdentity;
    if (!m_broker->recv(identity, zmq::recv_flags::dontwait)) {
      m_brokerMore = false;
      return;
    }
    size_t count = 0;
    for (bool more = identity.more(); more; ++count) {
      if (count == m_forwardParts.size()) m_forwardParts.emplace_back();
      (void)m_broker->recv(m_forwardParts[count], zmq::recv_flags::none);
      more = m_forwardParts[count].more();
    }
    const auto it = m_byIdentity.find(identity.to_string());
    if (it == m_byIdentity.end() || !it->second->active || count == 0) continue;  // not registered: dropped
    const Registration& registration = *it->second;
    if (registration.link) {
      m_forwardBuffers.clear();
      for (size_t i = 0; i < count; ++i) m_forwardBuffers.emplace_back(m_forwardParts[i].data(), m_forwardParts[i].size());
      try {
        (void)registration.link->send(m_forwardBuffers.data(), count);  // refused whole when full
      } catch (const zmq::error_t& e) {
        LOG4CPLUS_WARN(m_logger, "ZpbDax could not forward a message: " << e.what());
      }
      continue;
    }
    zmq::socket_t* out = nullptr;
    if (registration.kind == Registration::Kind::Publisher) {
      const auto pub = m_pubs.find(registration.endpoint);
      if (pub != m_pubs.end()) out = pub->second.socket.get();
    } else {
      out = registration.socket.get();
    }
    if (out == nullptr) continue;
    try {
      for (size_t i = 0; i < count; ++i) {
        const auto flags = i + 1 < count ? zmq::send_flags::sndmore | zmq::send_flags::dontwait
                                         : zmq::send_flags::dontwait;
        // A full queue refuses the first frame; ZeroMQ then takes none of the message.
        if (!out->send(m_forwardParts[i], flags)) break;
      }
    } catch (const zmq::error_t& e) {
      LOG4CPLUS_WARN(m_logger, "ZpbDax could not forward a message: " << e.what());
    }
  }
}

void Poller::readMonitor(const std::shared_ptr<Registration>& registration) {
  registration->monitorMore = false;  // read until empty: the next event signals
  while (registration->active && registration->monitor) {
    zmq::message_t event;
    if (!registration->monitor->recv(event, zmq::recv_flags::dontwait)) return;
    while (registration->monitor->get(zmq::sockopt::rcvmore)) {
      zmq::message_t rest;
      (void)registration->monitor->recv(rest, zmq::recv_flags::none);
    }
    if (event.size() < 6) continue;
    uint16_t code;
    std::memcpy(&code, event.data(), sizeof code);
    if (code == ZMQ_EVENT_CONNECTED) deliver(registration, CONNECTED);
    else if (code == ZMQ_EVENT_DISCONNECTED) deliver(registration, DISCONNECTED);
  }
}

bool Poller::socketReadable(const Registration& registration) {
  if (registration.link) return registration.link->readable();
  return registration.socket && readable(*registration.socket);
}

void Poller::readSocket(const std::shared_ptr<Registration>& registration) {
  registration->moreWaiting = false;
  // Handlers read a batch of what waits per event; ask again after each until none waits,
  // or the batch ends and the next poll does not wait.
  if (registration->link && registration->link->hasWaiters()) return;  // they read it
  bool readable = (registration->link && registration->link->readsThroughLink()) || socketReadable(*registration);
  for (int n = 0; n < READABLE_BATCH; ++n) {
    if (!registration->active || m_stop || !readable) return;
    deliver(registration, POLLER_READABLE);
    if (!registration->active) return;
    readable = registration->link ? registration->link->readableAfterDelivery() : socketReadable(*registration);
  }
  registration->moreWaiting = registration->active && readable;
}

void Poller::deliverTo(const std::weak_ptr<EventsHandler>& handler, std::shared_ptr<zmq::socket_t> socket,
                       ZpbDaxEvent event) {
  const auto live = handler.lock();
  if (!live) return;
  try {
    live->events(socket, event);
  } catch (const std::exception& e) {
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("daxZpbDax"),
                    "Event handler failed on " << toString(event) << ": " << e.what());
  } catch (...) {
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("daxZpbDax"), "Event handler failed on " << toString(event));
  }
}

void Poller::deliver(const std::shared_ptr<Registration>& registration, ZpbDaxEvent event) {
  if (registration->handler.expired()) {
    drop(registration);  // nobody reads: a level-triggered socket would signal forever
    return;
  }
  deliverTo(registration->handler, registration->socket, event);
}

void Poller::drop(std::shared_ptr<Registration> registration) {
  if (!registration->active) return;
  registration->active = false;
  m_registrations.erase(std::remove(m_registrations.begin(), m_registrations.end(), registration),
                        m_registrations.end());
  if (!registration->identity.empty()) {
    const auto it = m_byIdentity.find(registration->identity);
    if (it != m_byIdentity.end() && it->second == registration) m_byIdentity.erase(it);
  }
  if (registration->kind == Registration::Kind::Publisher) {
    const auto pub = m_pubs.find(registration->endpoint);
    if (pub != m_pubs.end() && --pub->second.users <= 0) {
      closePublisherSocket(pub->second);
      m_pubs.erase(pub);
    }
  }
  if (registration->link) {
    registration->link->detach();  // stops the monitor too, under the senders' lock
  } else if (registration->monitor) {
    zmq_socket_monitor(registration->socket->handle(), nullptr, 0);
  }
  registration->monitor.reset();
  registration->socket.reset();
}

std::string Poller::nextMonitorAddress() { return m_brokerAddress + "-monitor-" + std::to_string(++m_monitorCount); }

// ZeroMQ closes a socket's listener later, on its I/O thread: a publisher made again on the
// endpoint right after could find the port still taken. The endpoint is therefore unbound and
// the listener's close awaited before the socket goes.
void Poller::closePublisherSocket(PubEndpoint& pub) {
  if (!pub.socket) return;
  zmq::socket_t& socket = *pub.socket;
  const std::string monitorAddress = nextMonitorAddress();
  if (zmq_socket_monitor(socket.handle(), monitorAddress.c_str(), ZMQ_EVENT_CLOSED) != 0) {
    LOG4CPLUS_WARN(m_logger, "ZpbDax cannot watch " << pub.bound << " close: " << zmq_strerror(zmq_errno()));
    pub.socket.reset();
    return;
  }
  zmq::socket_t monitor;
  try {
    monitor = zmq::socket_t(m_context, zmq::socket_type::pair);
    monitor.set(zmq::sockopt::linger, 0);
    monitor.connect(monitorAddress);
    socket.unbind(pub.bound);
    // The I/O thread has only a command to run; the deadline guards against a stuck one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool closed = false;
    while (!closed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      monitor.set(zmq::sockopt::rcvtimeo, static_cast<int>(left.count()));
      zmq::message_t event;
      if (!monitor.recv(event, zmq::recv_flags::none)) break;
      uint16_t code = 0;
      if (event.size() >= sizeof code) std::memcpy(&code, event.data(), sizeof code);
      while (event.more()) (void)monitor.recv(event, zmq::recv_flags::none);
      closed = code == ZMQ_EVENT_CLOSED;
    }
    if (!closed) LOG4CPLUS_WARN(m_logger, "ZpbDax did not see " << pub.bound << " unbound in time");
  } catch (const zmq::error_t& e) {
    LOG4CPLUS_WARN(m_logger, "ZpbDax could not unbind " << pub.bound << ": " << e.what());
  }
  zmq_socket_monitor(socket.handle(), nullptr, 0);
  pub.socket.reset();
}

void Poller::addPublisher(const std::string& endpoint, const std::string& identity,
                          const std::weak_ptr<EventsHandler>& handler) {
  auto& pub = m_pubs[endpoint];
  if (!pub.socket) {
    auto socket = std::make_unique<zmq::socket_t>(m_context, zmq::socket_type::pub);
    configure(*socket);
    try {
      socket->bind(bindableEndpoint(endpoint));
    } catch (const zmq::error_t& e) {
      m_pubs.erase(endpoint);
      throw_exception(DaxException("ZpbDax cannot bind publisher endpoint " + endpoint + ": " + e.what()));
    }
    pub.bound = socket->get(zmq::sockopt::last_endpoint);
    pub.socket = std::move(socket);
  }
  ++pub.users;
  const auto old = m_byIdentity.find(identity);
  if (old != m_byIdentity.end()) drop(std::shared_ptr<Registration>(old->second));
  auto registration = std::make_shared<Registration>();
  registration->kind = Registration::Kind::Publisher;
  registration->handler = handler;
  registration->identity = identity;
  registration->endpoint = endpoint;
  m_registrations.push_back(registration);
  m_byIdentity[identity] = registration;
  deliver(registration, REGISTERED);
}

void Poller::removePublisher(const std::string& identity, const std::weak_ptr<EventsHandler>& handler) {
  const auto it = m_byIdentity.find(identity);
  if (it != m_byIdentity.end() && it->second->kind == Registration::Kind::Publisher) drop(it->second);
  deliverTo(handler, nullptr, UNREGISTERED);
}

void Poller::addSubscriber(const std::string& endpoint, const std::string& frame0,
                           const std::weak_ptr<EventsHandler>& handler) {
  auto registration = std::make_shared<Registration>();
  registration->kind = Registration::Kind::Subscriber;
  registration->handler = handler;
  registration->socket = std::make_shared<zmq::socket_t>(m_context, zmq::socket_type::sub);
  configureReading(*registration->socket);
  registration->socket->set(zmq::sockopt::subscribe, frame0);
  try {
    registration->socket->connect(endpoint);
  } catch (const zmq::error_t& e) {
    LOG4CPLUS_ERROR(m_logger, "ZpbDax cannot connect subscriber to " << endpoint << ": " << e.what());
  }
  registration->fd = registration->socket->get(zmq::sockopt::fd);
  m_registrations.push_back(registration);
  deliver(registration, REGISTERED);
}

void Poller::removeSubscriber(const std::shared_ptr<zmq::socket_t>& socket, const std::weak_ptr<EventsHandler>& handler) {
  if (socket) {
    const auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&socket](const auto& r) {
      return r->kind == Registration::Kind::Subscriber && r->socket == socket;
    });
    if (it != m_registrations.end()) drop(std::shared_ptr<Registration>(*it));
  }
  deliverTo(handler, socket, UNREGISTERED);
}

void Poller::addClient(const std::string& endpoint, const std::string& identity,
                       const std::weak_ptr<EventsHandler>& handler, const std::shared_ptr<ClientLink>& link) {
  const auto old = m_byIdentity.find(identity);
  if (old != m_byIdentity.end()) drop(std::shared_ptr<Registration>(old->second));
  auto registration = std::make_shared<Registration>();
  registration->kind = Registration::Kind::Client;
  registration->handler = handler;
  registration->identity = identity;
  registration->socket = std::make_shared<zmq::socket_t>(m_context, zmq::socket_type::dealer);
  zmq::socket_t& socket = *registration->socket;
  configureReading(socket);
  // ZeroMQ heartbeats notice a peer that vanished without closing the connection.
  socket.set(zmq::sockopt::heartbeat_ivl, 1000);
  socket.set(zmq::sockopt::heartbeat_timeout, 3000);
  socket.set(zmq::sockopt::reconnect_ivl_max, 1000);
  const std::string monitorAddress = nextMonitorAddress();
  if (zmq_socket_monitor(socket.handle(), monitorAddress.c_str(), ZMQ_EVENT_CONNECTED | ZMQ_EVENT_DISCONNECTED) != 0)
    throw_exception(DaxException("ZpbDax cannot monitor client socket: " + std::string(zmq_strerror(zmq_errno()))));
  registration->monitor = std::make_unique<zmq::socket_t>(m_context, zmq::socket_type::pair);
  configure(*registration->monitor);
  registration->monitor->connect(monitorAddress);  // before the link exists, so no event is lost
  try {
    socket.connect(endpoint);
  } catch (const zmq::error_t& e) {
    LOG4CPLUS_ERROR(m_logger, "ZpbDax cannot connect client to " << endpoint << ": " << e.what());
  }
  registration->fd = socket.get(zmq::sockopt::fd);
  registration->monitorFd = registration->monitor->get(zmq::sockopt::fd);
  if (link) {
    registration->link = link;
    link->attach(registration->socket);  // senders may use the socket from here on
  }
  m_registrations.push_back(registration);
  m_byIdentity[identity] = registration;
  deliver(registration, REGISTERED);
}

void Poller::removeClient(const std::string& identity, const std::weak_ptr<EventsHandler>& handler) {
  std::shared_ptr<zmq::socket_t> socket;
  const auto it = m_byIdentity.find(identity);
  if (it != m_byIdentity.end() && it->second->kind == Registration::Kind::Client) {
    socket = it->second->socket;
    drop(std::shared_ptr<Registration>(it->second));
  }
  deliverTo(handler, socket, UNREGISTERED);
}

}  // namespace detail
}  // namespace zpb
}  // namespace dax
}  // namespace orv
