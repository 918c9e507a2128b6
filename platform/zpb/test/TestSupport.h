// Helpers of the back-end tests: free ports, an event recorder, a raw publisher, a child
// process and a test service.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dax/ZpbDax.h"
#include "dax/rr/ZpbServer.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"
#include "brix/testing/Ports.h"
#include "brix/testing/Wait.h"

namespace zpbtest {

using namespace std::chrono_literals;
using orv::dax::ZpbDaxEvent;
using brix::testing::eventually;
using brix::testing::freePort;

// Records events; on POLLER_READABLE reads one whole message (unless told not to).
class Recorder final : public orv::dax::EventsHandler {
 public:
  // Runs on whichever thread delivers events. Frames are read outside the lock, and each shared
  // field changes under `mutex` before `changed` wakes the waiters.
  bool events(std::shared_ptr<zmq::socket_t>& socket, ZpbDaxEvent event) override {
    std::vector<std::string> frames;
    // With `read` false, the readable message is left in the socket.
    if (event == orv::dax::POLLER_READABLE && read) {
      // Reads the first frame, then keeps reading while the socket reports more, so one call takes
      // exactly one multipart message.
      frames.push_back(orv::dax::util::readFrame(*socket));
      while (orv::dax::util::getSocketHasRcvMore(*socket)) frames.push_back(orv::dax::util::readFrame(*socket));
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(event);
      // Keeps the socket handed over with REGISTERED, so tests can later unregister by it.
      if (event == orv::dax::REGISTERED) this->socket = socket;
      if (!frames.empty()) messages.push_back(frames);
    }
    // onEvent is called with the mutex released, so it may call back into the back-end or lock the
    // recorder itself.
    if (onEvent) onEvent(socket, event);
    changed.notify_all();
    return true;
  }

  // The condition is checked under `mutex` each time the recorder is notified, so it may read the
  // fields directly. The result is false if the deadline passes first.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, brix::testing::deadline(timeout), condition);
  }
  bool waitForEvent(ZpbDaxEvent event, std::chrono::milliseconds timeout = 5000ms) {
    return waitFor([&] { return count(event) > 0; }, timeout);
  }
  // A linear scan. For example, received {REGISTERED, POLLER_READABLE, POLLER_READABLE} gives 2
  // for POLLER_READABLE.
  size_t count(ZpbDaxEvent event) const {  // call with the mutex held
    size_t n = 0;
    for (auto e : received) n += e == event;
    return n;
  }
  size_t countLocked(ZpbDaxEvent event) {
    std::lock_guard<std::mutex> lock(mutex);
    return count(event);
  }
  size_t messageCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }

  // Set before registering: the poller reads this flag from then on.
  bool read = true;
  std::function<void(std::shared_ptr<zmq::socket_t>&, ZpbDaxEvent)> onEvent;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ZpbDaxEvent> received;
  std::vector<std::vector<std::string>> messages;
  std::shared_ptr<zmq::socket_t> socket;
};

// Sends three-frame messages through the back-end, as a publisher entity does.
class RawPublisher {
 public:
  // Registers under the dealer's identity and blocks until REGISTERED arrives; if it does not
  // arrive within the default wait, construction throws.
  RawPublisher(const std::shared_ptr<orv::dax::ZpbDax>& dax, const orv::dax::Uri& uri)
      : m_dax(dax),
        m_dealer(dax->createDealer()),
        m_endpoint(orv::dax::util::tcpEndpoint(uri)),
        m_frame0(orv::dax::util::createFrame0(orv::dax::util::topicNameHash(uri.path()))),
        m_handler(std::make_shared<Recorder>()) {
    dax->registerPublisher(m_endpoint, orv::dax::util::getSocketIdentity(*m_dealer), m_handler, {});
    if (!m_handler->waitForEvent(orv::dax::REGISTERED)) throw std::runtime_error("publisher not registered");
  }
  ~RawPublisher() {
    // Unregisters with the same endpoint and identity that were used to register.
    m_dax->unregisterPublisher(m_endpoint, orv::dax::util::getSocketIdentity(*m_dealer), {});
  }
  // Frames go out as topic frame0, then a header carrying only the sequence number, then the
  // payload. Only the payload is sent without sndmore.
  void publish(const std::string& payload, uint32_t sequence = 0) {
    orv::dax::zpb::rr::ZpbHeader header;
    header.set_sample_sequence_number(sequence);
    m_dealer->send(zmq::buffer(m_frame0), zmq::send_flags::sndmore);
    m_dealer->send(zmq::buffer(header.SerializeAsString()), zmq::send_flags::sndmore);
    m_dealer->send(zmq::buffer(payload), zmq::send_flags::none);
  }
  const std::string& frame0() const { return m_frame0; }

 private:
  std::shared_ptr<orv::dax::ZpbDax> m_dax;
  std::unique_ptr<zmq::socket_t> m_dealer;
  std::string m_endpoint;
  std::string m_frame0;
  std::shared_ptr<Recorder> m_handler;
};

// A child process running the test peer; killed and reaped on destruction.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    // Prepends the peer binary's path, so argv[0] is the program.
    args.insert(args.begin(), ZPB_TEST_PEER);
    m_pid = fork();
    if (m_pid == 0) {
      std::vector<char*> argv;
      // data() of a non-const string gives the char* that execv needs, and `args` stays alive
      // until exec.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only if execv failed; the child ends with status 127.
      _exit(127);
    }
  }
  ~Child() { kill(); }
  void kill() {
    // m_pid <= 0 covers both a failed fork and an earlier kill, so calling kill and then the
    // destructor is fine.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    // Reaps the killed child so it does not linger as a zombie.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
};

// Echo service: replies "echo:" + the request frame; "throw" raises "boom", "throw:<text>"
// raises <text>; "later" replies from another thread through the server's executor.
class EchoService : public orv::dax::rr::ZpbRrEntity {
 public:
  explicit EchoService(orv::dax::rr::ZpbServer* server) : m_server(server) {}
  ~EchoService() override {
    // Joins the threads started for "later". Each one only submits to the executor, so the reply
    // itself may be sent after this join.
    for (auto& t : m_threads) t.join();
  }
  void processRequest(zmq::socket_t& socket, const std::string& r1, const std::string& r2, const std::string& r3,
                      const orv::dax::zpb::rr::ZpbHeader&) override {
    const std::string body = orv::dax::util::readFrame(socket);
    if (body == "throw") throw std::runtime_error("boom");
    // rfind at position 0 tests for the prefix. For example, "throw:abc" raises "abc".
    if (body.rfind("throw:", 0) == 0) throw std::runtime_error(body.substr(6));
    if (body == "later") {
      auto* server = m_server;
      zmq::socket_t* s = &socket;
      // r1, r2 and r3 are copied because the referenced strings end with this call. The worker
      // does not write to the socket itself; it submits the reply to the server's executor.
      m_threads.emplace_back([server, s, r1, r2, r3] {
        server->getExecutor().submit([server, s, r1, r2, r3] { server->sendReply(*s, r1, r2, r3, "echo:later"); });
      });
      return;
    }
    m_server->sendReply(socket, r1, r2, r3, "echo:" + body);
  }
  std::string serviceName() const override { return "/Echo"; }

 private:
  orv::dax::rr::ZpbServer* m_server;
  std::vector<std::thread> m_threads;
};

}  // namespace zpbtest
