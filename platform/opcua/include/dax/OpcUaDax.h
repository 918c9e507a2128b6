// The OPC UA middleware object: loaded by the core as the word "opcua" (registered as
// "opc"). It hands out one shared client per server endpoint and runs the I/O context on
// which the binding's timers run, on a thread of its own.
//
// Properties: the keys, types and defaults are the table of dax/OpcUaProperties.h. Those
// given to loadDax are checked there (a bad value raises DaxException) and are the
// defaults of every entity: an entity reads them overlaid by its own (effectiveProperties).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <dax/PluginDax.h>
#include <dax/util/OpcUaClient.h>

namespace orv {
namespace dax {

class OpcUaDax : public PluginDax<OpcUaDax> {
 public:
  explicit OpcUaDax(Properties properties);
  ~OpcUaDax() override;

  std::string getWord() const override { return "opcua"; }

  // create* (PluginDax) call generated_opcua_{Publisher,Subscriber,MrvSubscriber,Client}_<name>
  // (const Uri&, qos list, const Properties&, const std::shared_ptr<OpcUaDax>&) and
  // generated_opcua_DataEntity_<name>() (dax/PluginContract.h).

  // The client of an endpoint ("opc.tcp://host:port/path"), shared while anyone holds it;
  // it connects in the background. It is made with effectiveProperties(properties); a later
  // caller whose client keys differ gets the same client, and one WARN on the logger
  // "daxOpcua" names the keys ignored. Throws std::invalid_argument for a malformed
  // endpoint, DaxException for a bad property value.
  std::shared_ptr<util::OpcUaClient> getClient(const std::string& endpoint, const Properties& properties);

  // Runs on the middleware's own thread for the life of this object.
  boost::asio::io_context& getIoContext() { return m_io->context; }

 private:
  // Shared with its thread: a handler may release the last reference to the middleware, and
  // the context must outlive the handler that runs on it.
  struct IoThread {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread;
  };

  // A client and the effective properties it was made with.
  struct SharedClient {
    std::weak_ptr<util::OpcUaClient> client;
    Properties properties;
  };

  std::shared_ptr<IoThread> m_io;
  std::mutex m_mutex;
  std::map<std::string, SharedClient> m_clients;
};

}  // namespace dax
}  // namespace orv
