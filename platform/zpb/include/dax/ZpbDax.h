// The ZPB middleware back-end (ZeroMQ transport, protobuf payloads).
//
// One poller thread per ZpbDax owns every socket the back-end reads: an in-process ROUTER
// that every DEALER from createDealer() is connected to, one PUB per publisher endpoint
// (bound to "tcp://host:port" of the publish/subscribe URI), one SUB per subscriber
// (connected to that address, filtering on frame 0) and one DEALER per client (connected
// to the server's address). Messages a publisher or client sends on its DEALER are
// forwarded by identity to its PUB or to its client DEALER. A client may instead send and
// read through the ZpbClientLink registerClient returns, which shares the client DEALER
// with the poller under a lock, so that a request leaves without waking the poller thread,
// and a thread that waits for a reply reads it itself (ZpbClientLink::Waiter).
// The poller watches every socket by its ZMQ_FD and reads until nothing waits. Request/reply servers
// (createServer) bind a ROUTER at the service URI's address and read it on a thread of
// their own (rr::ZpbServer).
//
// Events reach an entity through its weak EventsHandler, only on the poller thread.
// Every register/unregister call may be made from any thread, the poller thread included
// (then it runs at once, its REGISTERED/UNREGISTERED delivered before the call returns).
// From other threads registerPublisher and registerClient wait (at most 5 s) until the
// poller has taken the registration, so that a busy address is raised to the caller;
// the other calls only queue their work. Unregister calls never wait. Registrations
// whose handler has expired are dropped.
//
// Properties: the keys, types and defaults are the table of dax/ZpbProperties.h. Those of
// the back-end itself (heartbeat, linger, frame limit) are read once from loadDax("zpb",
// properties), which raises DaxException for a bad value of any key of the table; entities
// read the same properties overlaid by their own (effectiveProperties).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <zmq.hpp>

#include "dax/PluginDax.h"

namespace orv {
namespace dax {

enum ZpbDaxEvent : int32_t {
  POLLER_READABLE = 1,    // a message waits on the registered socket (level-triggered)
  REGISTERED = 100,       // carries the socket to read (subscribers, clients)
  UNREGISTERED = 101,     // only to a live handler passed to unregister*
  CONNECTED = 102,        // clients: link to the server is up
  DISCONNECTED = 103,     // clients: link to the server is lost
  HEARTBEAT_REQUEST = 104,  // clients, periodic
  NO_EVENT = 105          // never delivered; "no event yet"
};

// Text of an event ("REGISTERED", ...), for logs.
const char* toString(ZpbDaxEvent event);

class EventsHandler {
 public:
  // Called on the poller thread only. The return value is not used by the back-end.
  virtual bool events(std::shared_ptr<zmq::socket_t>& socket, ZpbDaxEvent event) = 0;

 protected:
  ~EventsHandler() = default;
};

// A client's DEALER to its server, usable from any thread: each use is serialised with the
// poller's own. A client that sends through its link reads through it too.
// A socket failure while a message was sent; `frame` is the index of the frame that met it.
// A message begun before the failure has been ended.
class ZpbSendError : public zmq::error_t {
 public:
  ZpbSendError(int errnum, std::size_t frame) : zmq::error_t(errnum), m_frame(frame) {}
  std::size_t frame() const { return m_frame; }

 private:
  std::size_t m_frame;
};

class ZpbClientLink {
 public:
  virtual ~ZpbClientLink() = default;
  // Sends `count` frames as one message without blocking; false when it was not taken
  // (not registered yet, unregistered, queue full). Raises ZpbSendError on socket failure.
  virtual bool send(const zmq::const_buffer* frames, std::size_t count) = 0;
  // Takes the waiting message whole, keeps its first `capacity` frames in `frames` and
  // discards the rest. Returns the number of frames kept, 0 when none waits. Called on the
  // poller thread handling POLLER_READABLE, and by waiting threads (see Waiter).
  virtual std::size_t receive(zmq::message_t* frames, std::size_t capacity) = 0;

  // A thread that waits for a reply reads the socket itself, sparing the hand-over from the
  // poller thread. While threads wait, the poller leaves the socket to them; each of them
  // hands on whatever it reads, and whoever completes what another one waits for calls
  // wakeWaiters.
  class Waiter {
   public:
    virtual ~Waiter() = default;
    // Sleeps until a message may wait, wakeWaiters was called, or the time-out passes.
    // False when the link is detached: the caller waits for its result otherwise.
    virtual bool wait(std::chrono::milliseconds timeout) = 0;
    // Set when the thread stops reading with messages possibly left: someone else looks.
    virtual void leaveUnread() = 0;
  };
  // Begins a wait on this thread, before its request is sent: null when the link is not
  // attached. Receive before each wait: a use of the socket may have taken its signal.
  // `othersAwaited` tells, under the link's lock, whether replies are due that no waiter
  // may read: when the last waiter ends, the poller then takes the socket back at once.
  virtual std::unique_ptr<Waiter> beginWait(std::function<bool()> othersAwaited) = 0;
  // Wakes every waiting thread but the calling one.
  virtual void wakeWaiters() = 0;
};

namespace zpb {
namespace detail {
class Poller;
}
}  // namespace zpb

namespace rr {
class ZpbServer;
}

class ZpbDax : public PluginDax<ZpbDax> {
 public:
  // Protocol version carried in frame 0.
  static int ZPB_VERSION;

  explicit ZpbDax(const Properties& properties = {});
  // Stops the poller thread (joined, unless this runs on it) and closes its sockets. Every
  // socket made by createDealer must be closed before.
  ~ZpbDax() override;

  std::string getWord() const override { return "zpb"; }

  // Plug-in exports called by the create* of PluginDax: generated_zpb_{Publisher,Subscriber,
  // MrvSubscriber}_<name> (const Uri&, const PsQoSList&, const Properties&,
  // const std::shared_ptr<ZpbDax>&), generated_zpb_Client_<name>(const Uri&, const RrQoSList&,
  // const Properties&, const std::shared_ptr<ZpbDax>&), generated_zpb_DataEntity_<name>();
  // each returns a new T* of the interface type (dax/PluginContract.h).

  // The server of the URI's address "tcp://host:port" (one per address and ZpbDax, shared
  // while someone holds it); an rr::ZpbServer. Raises DaxException when it cannot bind.
  std::shared_ptr<rr::Server> createServer(const Uri& uri, const Properties& properties) override;
  std::shared_ptr<rr::ZpbServer> getServer(const Uri& uri);

  // A new DEALER with a unique routing identity, connected to the back-end; owned by the
  // caller, who alone uses it.
  std::unique_ptr<zmq::socket_t> createDealer();

  // Messages of DEALER `identity` go to every subscriber of the same frame 0 at `endpoint`
  // ("tcp://host:port"), which this process binds. REGISTERED follows (no socket).
  // Raises DaxException when the endpoint cannot be bound.
  void registerPublisher(const std::string& endpoint, const std::string& identity,
                         const std::weak_ptr<EventsHandler>& handler, const Properties& properties);
  void unregisterPublisher(const std::string& endpoint, const std::string& identity,
                           const std::weak_ptr<EventsHandler>& handler);

  // Subscribes to messages whose first frame starts with frame0 at the URI's address.
  // REGISTERED carries the SUB socket to read; never raises.
  void registerSubscriber(const Uri& uri, const std::string& frame0, const std::weak_ptr<EventsHandler>& handler);
  // Unknown sockets, repeated calls and empty handlers are tolerated; never raises.
  void unregisterSubscriber(const std::shared_ptr<zmq::socket_t>& socket, const std::weak_ptr<EventsHandler>& handler);

  // Requests sent on DEALER `identity` go to the server at the URI's address; REGISTERED
  // carries the socket replies are read from (not the DEALER), then CONNECTED,
  // DISCONNECTED, HEARTBEAT_REQUEST and POLLER_READABLE follow. Returns the client's link,
  // which sends once REGISTERED was delivered and no longer after unregisterClient.
  std::shared_ptr<ZpbClientLink> registerClient(const std::string& identity, const Uri& uri, const std::weak_ptr<EventsHandler>& handler,
                      const Properties& properties);
  void unregisterClient(const std::string& identity, const std::weak_ptr<EventsHandler>& handler,
                        const std::shared_ptr<zmq::socket_t>& socket);

  zmq::context_t& context();
  long lingerMs() const;
  // The largest frame a socket reading from the network takes ("zpb.maxMessageBytes"; -1: no
  // limit). A peer sending a larger one is disconnected by ZeroMQ. The limit is per frame:
  // ZeroMQ takes in every frame of a message before the first can be read, and bounds neither
  // their number nor their sum, so one message may hold many frames of this size.
  int64_t maxMessageBytes() const;
  static constexpr int64_t kDefaultMaxMessageBytes = 16 * 1024 * 1024;
  // Live registrations, for diagnostics and tests (a snapshot taken on the poller thread;
  // -1 when the poller did not answer within a second).
  int registrationCount();

 private:
  std::shared_ptr<zpb::detail::Poller> m_poller;
  std::mutex m_serversMutex;
  std::map<std::string, std::weak_ptr<rr::ZpbServer>> m_servers;
};

class ZpbUriHelper {
 public:
  static bool isPubSubUri(const Uri& uri);   // scheme "zpb.ps"
  static bool isReqResUri(const Uri& uri);   // scheme "zpb.rr"
};

}  // namespace dax
}  // namespace orv
