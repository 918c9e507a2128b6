// URIs of the controller simulator's commands and topics, and the OPC UA middleware loaded
// through the core for one test process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <lcs_sim/LcsSimulator.h>

#include "dax/DaxLoader.h"
#include "dax/OpcUaUriHelper.h"
#include "dax/QapFactory.h"

namespace brix::test::opcua {

// "opc.rr://127.0.0.1:<port>/#" + one (object, method) pair per command of the service.
inline std::string commandUri(const LcsSimulator& sim, const std::string& service) {
  orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
  const auto nodes = LcsSimulator::nodeList();
  for (const auto& s : nodes.at("services").as_array()) {
    if (s.at("name").as_string() != service.c_str()) continue;
    for (const auto& c : s.at("commands").as_array()) {
      std::string method(c.at("methodId").as_string().c_str());
      method.replace(method.find('#'), 1, "%23");
      fragment.add(sim.namespaceIndex(), std::string(c.at("objectId").as_string().c_str()));
      fragment.add(sim.namespaceIndex(), method);
    }
  }
  return "opc.rr://127.0.0.1:" + std::to_string(sim.port()) + "/#" + fragment.string();
}

// "opc.ps://127.0.0.1:<port>/#" + the topic's nodes in field order.
inline std::string topicUri(const LcsSimulator& sim, const std::string& topic) {
  orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
  for (const auto& id : LcsSimulator::topicNodeIds(topic)) fragment.add(sim.namespaceIndex(), id);
  return "opc.ps://127.0.0.1:" + std::to_string(sim.port()) + "/#" + fragment.string();
}

// The OPC UA middleware, loaded by the core and registered as "opc" once per process.
inline orv::dax::QapFactory& opcRegistered() {
  auto& factory = orv::dax::QapFactory::getInstance();
  if (!factory.isDaxRegistered("opc")) factory.registerDax("opc", orv::dax::loadDax("opcua"));
  return factory;
}

}  // namespace brix::test::opcua
