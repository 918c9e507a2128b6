#include "dax/ZpbDax.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>

#include "ClientLink.h"
#include "Poller.h"
#include "dax/DaxException.h"
#include "dax/rr/ZpbServer.h"
#include "dax/ZpbProperties.h"
#include "dax/util/DaxUtil.h"
#include "dax/util/ZpbUtil.h"

namespace orv {
namespace dax {

int ZpbDax::ZPB_VERSION = 1;

namespace {

// How long a register call waits for the poller to take it (the poller never blocks long).
constexpr auto REGISTER_WAIT = std::chrono::seconds(5);

// "zpb.maxMessageBytes" as ZeroMQ takes it: 0 or less means no limit (-1); ZeroMQ itself
// would refuse every non-empty frame at 0.
int64_t frameLimit(const Dax::Properties& properties) {
  const int64_t value = util::readInteger(properties, zpb::properties::maxMessageBytes);
  return value > 0 ? value : -1;
}

}  // namespace

ZpbDax::ZpbDax(const Properties& properties)
    : PluginDax(properties, zpb::properties::table),
      m_poller(std::make_shared<zpb::detail::Poller>(util::readInteger(properties, zpb::properties::heartbeatIntervalMs),
                                                     util::readInteger(properties, zpb::properties::lingerMs),
                                                     frameLimit(properties))) {
  m_poller->start();
}

ZpbDax::~ZpbDax() { m_poller->stop(); }

std::shared_ptr<rr::Server> ZpbDax::createServer(const Uri& uri, const Properties&) { return getServer(uri); }

std::shared_ptr<rr::ZpbServer> ZpbDax::getServer(const Uri& uri) {
  if (!ZpbUriHelper::isReqResUri(uri) || uri.host().empty() || !uri.has_port())
    throw_exception(DaxException("Invalid ZPB URI " + uri.string() + ": a server needs zpb.rr://host:port"));
  const std::string endpoint = util::tcpEndpoint(uri);
  std::lock_guard<std::mutex> lock(m_serversMutex);
  auto server = m_servers[endpoint].lock();
  if (!server) {
    server = std::make_shared<rr::ZpbServer>(std::static_pointer_cast<ZpbDax>(shared_from_this()), endpoint);
    m_servers[endpoint] = server;
  }
  return server;
}

std::unique_ptr<zmq::socket_t> ZpbDax::createDealer() {
  static std::atomic<uint64_t> count{0};
  auto dealer = std::make_unique<zmq::socket_t>(m_poller->context(), zmq::socket_type::dealer);
  dealer->set(zmq::sockopt::linger, static_cast<int>(m_poller->lingerMs()));
  dealer->set(zmq::sockopt::routing_id, "zpb-" + std::to_string(getpid()) + "-" + std::to_string(++count));
  dealer->connect(m_poller->brokerAddress());
  return dealer;
}

namespace {

// Runs `command` on the poller and waits (bounded) for its outcome, so that errors such as a
// busy port reach the caller. On the poller thread it runs at once.
void runAndWait(zpb::detail::Poller& poller, std::function<void()> command) {
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  poller.run([done, command = std::move(command)] {
    try {
      command();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  if (result.wait_for(REGISTER_WAIT) == std::future_status::ready) result.get();
}

}  // namespace

void ZpbDax::registerPublisher(const std::string& endpoint, const std::string& identity,
                               const std::weak_ptr<EventsHandler>& handler, const Properties&) {
  auto* poller = m_poller.get();  // commands run only on the poller, which is alive then
  runAndWait(*poller, [poller, endpoint, identity, handler] { poller->addPublisher(endpoint, identity, handler); });
}

void ZpbDax::unregisterPublisher(const std::string&, const std::string& identity,
                                 const std::weak_ptr<EventsHandler>& handler) {
  auto* poller = m_poller.get();  // commands run only on the poller, which is alive then
  poller->run([poller, identity, handler] { poller->removePublisher(identity, handler); });
}

void ZpbDax::registerSubscriber(const Uri& uri, const std::string& frame0, const std::weak_ptr<EventsHandler>& handler) {
  auto* poller = m_poller.get();  // commands run only on the poller, which is alive then
  const std::string endpoint = util::tcpEndpoint(uri);
  poller->run([poller, endpoint, frame0, handler] { poller->addSubscriber(endpoint, frame0, handler); });
}

void ZpbDax::unregisterSubscriber(const std::shared_ptr<zmq::socket_t>& socket,
                                  const std::weak_ptr<EventsHandler>& handler) {
  auto* poller = m_poller.get();  // commands run only on the poller, which is alive then
  poller->run([poller, socket, handler] { poller->removeSubscriber(socket, handler); });
}

std::shared_ptr<ZpbClientLink> ZpbDax::registerClient(const std::string& identity, const Uri& uri,
                                                      const std::weak_ptr<EventsHandler>& handler, const Properties&) {
  auto* poller = m_poller.get();  // commands run only on the poller, which is alive then
  const std::string endpoint = util::tcpEndpoint(uri);
  // The link may outlive the back-end: it wakes the poller only while there is one.
  std::weak_ptr<zpb::detail::Poller> weakPoller = m_poller;
  auto link = std::make_shared<zpb::detail::ClientLink>([weakPoller] {
    if (auto live = weakPoller.lock()) live->wake();
  });
  runAndWait(*poller,
             [poller, endpoint, identity, handler, link] { poller->addClient(endpoint, identity, handler, link); });
  return link;
}

void ZpbDax::unregisterClient(const std::string& identity, const std::weak_ptr<EventsHandler>& handler,
                              const std::shared_ptr<zmq::socket_t>&) {
  auto* poller = m_poller.get();  // commands run only on the poller, which is alive then
  poller->run([poller, identity, handler] { poller->removeClient(identity, handler); });
}

int64_t ZpbDax::maxMessageBytes() const { return m_poller->maxMessageBytes(); }

zmq::context_t& ZpbDax::context() { return m_poller->context(); }

long ZpbDax::lingerMs() const { return m_poller->lingerMs(); }

int ZpbDax::registrationCount() {
  auto* poller = m_poller.get();  // commands run only on the poller, which is alive then
  auto count = std::make_shared<std::promise<int>>();
  auto result = count->get_future();
  poller->run([poller, count] { count->set_value(poller->registrationCount()); });
  return result.wait_for(std::chrono::seconds(1)) == std::future_status::ready ? result.get() : -1;
}

}  // namespace dax
}  // namespace orv

DAX_EXPORT orv::dax::Dax* dax_create_middleware(const orv::dax::Dax::Properties& properties) {
  return new orv::dax::ZpbDax(properties);
}
DAX_CHECK_FACTORY(dax_create_middleware, orv::dax::plugin::MiddlewareFactory);
