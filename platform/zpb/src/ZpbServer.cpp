/*
 * Runs a request/reply server on one ROUTER socket, bound to one endpoint, with a thread of its
 * own. That thread waits on the socket and an eventfd, reads each request as peer identity, frame
 * 0, header and body, and hands it to the adapter registered under frame 0's topic id. Replies
 * made on other threads are queued in `pending` and the eventfd is signalled, so the socket thread
 * sends them; the executor's own wake-ups use the same eventfd. `services` and `pending` are
 * shared across threads under their own mutexes, while the socket is used only by the loop thread.
 */
#include "dax/rr/ZpbServer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>

#include <log4cplus/loggingmacros.h>

#include "BindAddress.h"
#include "WakeUp.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/ZpbDax.h"
#include "dax/util/ZpbUtil.h"

namespace orv {
namespace dax {
namespace rr {

namespace {
// After this many requests the loop sends queued replies and runs executor tasks before it polls
// again, so a flood of requests cannot starve them; the requests still waiting keep the socket
// readable for the next poll.
constexpr int REQUEST_BATCH = 64;  // requests read per wake-up before the executor is polled again
}

// Impl is also the ReplyChannel handed to callers, so a channel keeps the socket state alive;
// enable_shared_from_this lets start give the thread an owning reference.
class ZpbServer::Impl : public ZpbServer::ReplyChannel, public std::enable_shared_from_this<Impl> {
 public:
  struct Reply {
    std::string routing1, routing2, routing3, payload;
  };

  // Binds in the constructor, so a busy or invalid endpoint fails the creator with a DaxException
  // naming the endpoint and no thread is started.
  Impl(std::shared_ptr<orv::dax::Dax> daxRef, zmq::context_t& context, std::string endpointName, int lingerMs,
       int64_t maxMessageBytes)
      : dax(std::move(daxRef)),
        endpoint(std::move(endpointName)),
        logger(log4cplus::Logger::getInstance("daxZpbServer")),
        router(std::make_unique<zmq::socket_t>(context, zmq::socket_type::router)) {
    router->set(zmq::sockopt::linger, lingerMs);
    // An oversized request disconnects its sender before it is held in memory.
    router->set(zmq::sockopt::maxmsgsize, maxMessageBytes);
    try {
      router->bind(orv::dax::zpb::detail::bindableEndpoint(endpoint));
    } catch (const zmq::error_t& e) {
      throw_exception(DaxException("ZpbServer cannot bind " + endpoint + ": " + e.what()));
    }
    // Tasks queued on the executor from any thread wake the loop through the same eventfd as
    // posted replies.
    executor.setWakeUp([this] { wakeUp.signal(); });
  }

  void start() {
    // The thread holds `self`, so Impl outlives the ZpbServer until loop returns.
    auto self = shared_from_this();
    thread = std::thread([self] { self->loop(); });
  }

  // The flag is set before the signal so the woken loop sees it; on the socket thread itself the
  // thread is detached, since joining the calling thread throws.
  void stop() {
    stopping = true;
    wakeUp.signal();
    if (!thread.joinable()) return;
    if (std::this_thread::get_id() == thread.get_id()) thread.detach();
    else thread.join();
  }

  bool onSocketThread() const { return std::this_thread::get_id() == threadId.load(); }

  // Off the socket thread the reply is queued; once stopping is set such replies are dropped.
  void sendReply(const std::string& routing1, const std::string& routing2, const std::string& routing3,
                 const std::string& payload) override {
    if (onSocketThread()) send(routing1, routing2, routing3, payload);
    else if (!stopping) post({routing1, routing2, routing3, payload});
  }

  detail::pollable_thread_pool& replyExecutor() override { return executor; }

  void loop() {
    // Set first so sendReply calls made from work run by this loop send directly.
    threadId = std::this_thread::get_id();
    executor.setOwnerThread(pthread_self());
    while (!stopping) {
      zmq::pollitem_t items[] = {{nullptr, wakeUp.fd(), ZMQ_POLLIN, 0}, {router->handle(), 0, ZMQ_POLLIN, 0}};
      try {
        zmq::poll(items, 2, std::chrono::milliseconds(-1));
      } catch (const zmq::error_t& e) {
        if (e.num() == EINTR) continue;
        LOG4CPLUS_ERROR(logger, "ZpbServer " << endpoint << " stopped: " << e.what());
        break;
      }
      // The eventfd is drained before the pending queue is read, so a reply posted after this
      // point leaves a new signal for the next poll rather than being missed.
      if (items[0].revents & ZMQ_POLLIN) wakeUp.reset();
      if (items[1].revents & ZMQ_POLLIN) {
        // Stops early when no request waits (handleRequest returns false) or a stop was asked.
        for (int n = 0; n < REQUEST_BATCH && !stopping && handleRequest(); ++n) {
        }
      }
      sendPendingReplies();
      while (executor.try_executing_one()) {
      }
    }
    // Intake has stopped: only now close the executor, then run what was queued before.
    executor.close();
    while (executor.try_executing_one()) {
    }
    sendPendingReplies();
    std::lock_guard<std::mutex> lock(servicesMutex);
    // Adapters are released and the socket closed on the thread that used the socket.
    services.clear();
    router.reset();
  }

  // Reads and dispatches one request; false when none waits.
  bool handleRequest() {
    // A request is peer identity, then frame 0 (at least 8 bytes), then a ZpbHeader, then any
    // frames the adapter reads.
    zmq::socket_t& socket = *router;
    zmq::message_t peer;
    if (!socket.recv(peer, zmq::recv_flags::dontwait)) return false;
    try {
      // A message of the identity frame alone is dropped; returning true keeps the batch going.
      if (!util::getSocketHasRcvMore(socket)) return true;
      const std::string frame0 = util::readFrame(socket);
      if (!util::getSocketHasRcvMore(socket) || frame0.size() < 8) {
        util::discardFrames(socket);
        return true;
      }
      zpb::rr::ZpbHeader header;
      if (!header.ParseFromString(util::readFrame(socket))) {
        util::discardFrames(socket);  // without a request id no reply can be matched
        return true;
      }
      // A header with nothing after it and no sequence number is a heartbeat and gets no reply.
      if (!util::getSocketHasRcvMore(socket) && !header.has_sample_sequence_number()) return true;  // heartbeat

      const int32_t topicId = util::getFrame0TopicId(frame0);
      const std::string routing1 = peer.to_string();
      // The sequence number travels as decimal text, for example 42 as "42"; send parses it back,
      // and an empty string means none.
      const std::string routing2 =
          header.has_sample_sequence_number() ? std::to_string(header.sample_sequence_number()) : std::string();
      // The reply's frame 0 is rebuilt with this side's version rather than echoing the peer's.
      const std::string routing3 = util::createFrame0(topicId);

      std::shared_ptr<ZpbRrEntity> adapter;
      {
        // The adapter is copied out under the lock, so unregisterService cannot destroy it during
        // processRequest, which runs without the lock.
        std::lock_guard<std::mutex> lock(servicesMutex);
        const auto it = services.find(topicId);
        if (it != services.end()) adapter = it->second.second;
      }
      if (!adapter) {
        util::discardFrames(socket);
        sendError(routing1, routing2, routing3, "No service registered for topic id " + std::to_string(topicId));
        return true;
      }
      try {
        // The adapter reads the remaining frames itself; if it throws, the rest is dropped and the
        // exception text goes back as an error reply.
        adapter->processRequest(socket, routing1, routing2, routing3, header);
      } catch (const std::exception& e) {
        util::discardFrames(socket);
        sendError(routing1, routing2, routing3, e.what());
      } catch (...) {
        util::discardFrames(socket);
        sendError(routing1, routing2, routing3, "Unknown");
      }
      // Drains whatever the adapter left unread, so the next recv starts a new message.
      util::discardFrames(socket);
    } catch (const std::exception& e) {
      // Failures outside the adapter call, such as a frame read, are only logged; no reply is
      // sent.
      LOG4CPLUS_ERROR(logger, "ZpbServer " << endpoint << " failed to read a request: " << e.what());
      util::discardFrames(socket);
    }
    return true;
  }

  void sendError(const std::string& routing1, const std::string& routing2, const std::string& routing3,
                 const std::string& text) {
    zpb::rr::ReplyHeader reply;
    reply.set_code(zpb::rr::UNHANDLED_EXCEPTION);
    reply.set_message(text);
    send(routing1, routing2, routing3, reply.SerializeAsString());
  }

  // Socket thread only.
  void send(const std::string& routing1, const std::string& routing2, const std::string& routing3,
            const std::string& payload) {
    // Null once the loop has ended, so late replies are ignored.
    if (!router) return;
    zpb::rr::ZpbHeader header;
    // routing2 only ever comes from std::to_string of a uint32, so stoul reads it back unchanged.
    if (!routing2.empty()) header.set_sample_sequence_number(static_cast<uint32_t>(std::stoul(routing2)));
    const std::string headerBytes = header.SerializeAsString();
    try {
      // A peer that left is skipped by the ROUTER; a full peer queue drops the reply whole.
      if (!router->send(zmq::buffer(routing1), zmq::send_flags::sndmore | zmq::send_flags::dontwait)) return;
      router->send(zmq::buffer(routing3), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
      router->send(zmq::buffer(headerBytes), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
      router->send(zmq::buffer(payload), zmq::send_flags::dontwait);
    } catch (const zmq::error_t& e) {
      LOG4CPLUS_ERROR(logger, "ZpbServer " << endpoint << " failed to send a reply: " << e.what());
    }
  }

  void post(Reply reply) {
    {
      std::lock_guard<std::mutex> lock(pendingMutex);
      pending.push_back(std::move(reply));
    }
    // Signalled after the lock is released, so the woken loop does not block on it.
    wakeUp.signal();
  }

  void sendPendingReplies() {
    std::deque<Reply> replies;
    {
      std::lock_guard<std::mutex> lock(pendingMutex);
      // Swapped under the lock and sent outside it, so posting threads never wait on socket sends.
      replies.swap(pending);
    }
    for (const auto& r : replies) send(r.routing1, r.routing2, r.routing3, r.payload);
  }

  std::shared_ptr<orv::dax::Dax> dax;  // the reference handed to adapters; outlives them
  const std::string endpoint;
  log4cplus::Logger logger;
  std::unique_ptr<zmq::socket_t> router;
  orv::dax::zpb::detail::WakeUp wakeUp;
  detail::pollable_thread_pool executor;
  std::thread thread;
  std::atomic<std::thread::id> threadId{};
  std::atomic<bool> stopping{false};
  std::mutex servicesMutex;
  // Topic id to service name and adapter; the name tells a second registration of one service from
  // a different name with the same hash.
  std::map<int32_t, std::pair<std::string, std::shared_ptr<ZpbRrEntity>>> services;
  std::mutex pendingMutex;
  std::deque<Reply> pending;
};

// Context, linger and frame limit come from the back-end, and the socket thread starts at once.
ZpbServer::ZpbServer(const std::shared_ptr<ZpbDax>& dax, const std::string& endpoint)
    : m_dax(dax),
      m_impl(std::make_shared<Impl>(std::static_pointer_cast<orv::dax::Dax>(dax), dax->context(), endpoint,
                                    static_cast<int>(dax->lingerMs()), dax->maxMessageBytes())) {
  m_impl->start();
}

ZpbServer::~ZpbServer() { m_impl->stop(); }

void ZpbServer::registerService(const std::string& name, std::shared_ptr<RrEntity> service,
                                const std::string& libraryName, const std::string& typeName) {
  auto factory = plugin::findFactoryAs<RegistrationFactory>("zpb", libraryName, plugin::role::kServiceRegistration,
                                                           typeName);
  // The factory found in the named library gets this server, the service, its name and the
  // back-end.
  factory(this, service, name, nullptr, m_impl->dax);
}

void ZpbServer::registerService(const std::string& name, std::shared_ptr<ZpbRrEntity>& adapter) {
  if (!adapter) throw_exception(DaxException("Cannot register a null service adapter under " + name));
  // Ids are hashes of names, so two distinct names can land on one id; the second is refused as a
  // collision.
  const int32_t topicId = util::topicNameHash(name);
  std::lock_guard<std::mutex> lock(m_impl->servicesMutex);
  const auto it = m_impl->services.find(topicId);
  if (it != m_impl->services.end()) {
    if (it->second.first == name) throw_exception(DaxException("Service " + name + " already registered on " + endpoint()));
    throw_exception(DaxException("Service " + name + " collides with " + it->second.first + " on " + endpoint()));
  }
  m_impl->services.emplace(topicId, std::make_pair(name, adapter));
}

bool ZpbServer::unregisterService(const std::string& name) {
  std::shared_ptr<ZpbRrEntity> released;  // destroyed after the lock
  std::lock_guard<std::mutex> lock(m_impl->servicesMutex);
  const auto it = m_impl->services.find(util::topicNameHash(name));
  // Only the registered name removes its entry; another name with the same hash returns false.
  if (it == m_impl->services.end() || it->second.first != name) return false;
  // `released` was declared before the lock guard, so the adapter is destroyed after the mutex is
  // released.
  released = std::move(it->second.second);
  m_impl->services.erase(it);
  return true;
}

void ZpbServer::sendReply(zmq::socket_t&, const std::string& routing1, const std::string& routing2,
                          const std::string& routing3, const std::string& payload) {
  // The socket argument is unused; the Impl decides between sending directly and queueing.
  m_impl->sendReply(routing1, routing2, routing3, payload);
}

std::shared_ptr<ZpbServer::ReplyChannel> ZpbServer::replyChannel() const { return m_impl; }

detail::pollable_thread_pool& ZpbServer::getExecutor() { return m_impl->executor; }

const std::string& ZpbServer::endpoint() const { return m_impl->endpoint; }

std::shared_ptr<orv::dax::Dax> ZpbServer::getDax() const { return m_dax; }

}  // namespace rr
}  // namespace dax
}  // namespace orv
