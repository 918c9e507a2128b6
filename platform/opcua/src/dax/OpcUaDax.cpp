/*
 * Runs the OPC UA middleware plugin. One background thread drives an I/O context held in a
 * reference-counted holder, and OPC UA clients are handed out per endpoint. getClient keeps only
 * weak references, so a client lives while some caller holds it, and later callers for the same
 * endpoint get that same client. The destructor lets the context finish and waits for the thread,
 * unless the destructor runs on that thread.
 */
#include <dax/OpcUaDax.h>

#include <dax/DaxException.h>
#include <dax/OpcUaProperties.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace orv::dax {

namespace {

log4cplus::Logger& logger() {
  static auto l = log4cplus::Logger::getInstance("daxOpcua");
  return l;
}

}  // namespace

OpcUaDax::OpcUaDax(Properties properties)
    : PluginDax(std::move(properties), opcua::properties::table), m_io(std::make_shared<IoThread>()) {
  // The lambda keeps its own reference to the holder, so the context outlives a detached thread. A
  // normal return from run ends the thread. A handler exception that escapes is logged, and run is
  // entered again.
  m_io->thread = std::thread([io = m_io] {
    for (;;) {
      try {
        io->context.run();
        return;
      } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "handler on the OPC UA I/O context failed: " << e.what());
      } catch (...) {
        LOG4CPLUS_ERROR(logger(), "handler on the OPC UA I/O context failed with an unknown exception");
      }
    }
  });
}

OpcUaDax::~OpcUaDax() {
  // Resetting work and stopping the context let run return, so the join below can finish. Joining
  // from the I/O thread itself would throw, which is why that case detaches instead.
  m_io->work.reset();
  m_io->context.stop();
  if (m_io->thread.get_id() == std::this_thread::get_id()) {
    // Released from one of its own handlers: the thread keeps the context until it returns.
    m_io->thread.detach();
  } else if (m_io->thread.joinable()) {
    m_io->thread.join();
  }
}

std::shared_ptr<util::OpcUaClient> OpcUaDax::getClient(const std::string& endpoint, const Properties& properties) {
  Properties effective = effectiveProperties(properties);
  util::checkAll(effective, opcua::properties::clientTable);  // also when the client is shared
  std::lock_guard<std::mutex> lock(m_mutex);
  // operator[] makes an empty slot for a new endpoint. Its expired weak pointer makes lock()
  // return null, so a fresh client is built below.
  auto& slot = m_clients[endpoint];
  if (auto existing = slot.client.lock()) {
    const auto ignored = util::differingKeys(opcua::properties::clientTable, slot.properties, effective);
    if (!ignored.empty()) {
      std::string keys;
      for (const auto& key : ignored) keys += (keys.empty() ? "" : ", ") + key;
      LOG4CPLUS_WARN(logger(), "The client of " << endpoint << " is shared: this entity's values of " << keys
                                                << " are ignored, the client keeps those it was made with");
    }
    return existing;
  }
  auto client = std::make_shared<util::OpcUaClient>(endpoint, effective);
  slot = SharedClient{client, std::move(effective)};
  // Forget endpoints whose clients are gone.
  for (auto it = m_clients.begin(); it != m_clients.end();) {
    it = it->second.client.expired() ? m_clients.erase(it) : std::next(it);
  }
  return client;
}

}  // namespace orv::dax

// Entry point the core looks up in libdax-opcua.
DAX_EXPORT orv::dax::Dax* dax_create_middleware(const orv::dax::Dax::Properties& properties) {
  return new orv::dax::OpcUaDax(properties);
}
DAX_CHECK_FACTORY(dax_create_middleware, orv::dax::plugin::MiddlewareFactory);
