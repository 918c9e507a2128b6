// The ZPB middleware of a test process and the clients it makes.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "brixlcsif/brixlcsif.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/rr/qos/QoS.h"

namespace rrtest {

// The function-local static is initialised once, even with concurrent first calls. The "zpb"
// back-end is loaded and registered with QapFactory a single time, and every call returns that
// same shared_ptr.
inline std::shared_ptr<orv::dax::Dax> zpbMiddleware() {
  static std::shared_ptr<orv::dax::Dax> dax = [] {
    auto d = orv::dax::loadDax("zpb");
    orv::dax::QapFactory::getInstance().registerDax("zpb", d);
    return d;
  }();
  return dax;
}

inline std::string rrUri(int port, const std::string& service) {
  return "zpb.rr://127.0.0.1:" + std::to_string(port) + "/" + service;
}

inline orv::dax::Dax::RrQoSList replyTime(std::chrono::milliseconds ms) {
  return {std::make_shared<orv::dax::rr::qos::ReplyTime>(ms)};
}

template <class Client>
std::unique_ptr<Client> client(int port, const std::string& service, const orv::dax::Dax::RrQoSList& qos = {},
                               const orv::dax::Dax::Properties& properties = {}) {
  // Called for its side effect: the "zpb" back-end must be registered before the factory is asked
  // for a client.
  zpbMiddleware();
  return orv::dax::QapFactory::getInstance().getClient<Client>(orv::dax::Uri(rrUri(port, service)), qos, properties);
}

// Waits, bounded, until the client reports its connection.
template <class Client>
void connect(Client& c) {
  auto connected = c.asyncConnect();
  // Gives up after 10 s. Once the future is ready, get() rethrows any failure of the connection.
  if (connected.wait_for(boost::chrono::seconds(10)) != boost::future_status::ready) {
    throw std::runtime_error("client did not connect");
  }
  connected.get();
}

}  // namespace rrtest
