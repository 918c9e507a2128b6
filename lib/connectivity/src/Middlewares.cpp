/*
 * Registers the ZPB, DDS and OPC UA middlewares in QapFactory one after another, and unregisters
 * them in the same order.
 */
#include "brix/connectivity/Middlewares.h"

#include <google/protobuf/message_lite.h>

#include "brix/connectivity/DdsProfile.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "detail/LoadMiddlewares.h"

namespace brix::connectivity {
namespace {

void RegisterOpcUa() {
  // Registered under kOpcUaName, but loaded by the word that wordOfMiddleware derives from that
  // name.
  const std::string name = orv::dax::plugin::kOpcUaName;
  orv::dax::QapFactory::getInstance().registerDax(name, orv::dax::loadDax(orv::dax::plugin::wordOfMiddleware(name), {}));
}

}  // namespace

void LoadMiddlewares() {
  pek::qap::LoadMiddlewares({"zpb"});
  pek::qap::LoadMiddlewares({"dds"});
  RegisterOpcUa();
}

void LoadMiddlewaresWithDdsProfile(const std::string& qosFile, const std::string& participantProfile) {
  pek::qap::LoadMiddlewares({"zpb"});
  const auto properties = DdsDaxPropertiesBasedOnProfile(qosFile, participantProfile);
  // Loaded directly because pek::qap::LoadMiddlewares always passes an empty property map.
  orv::dax::QapFactory::getInstance().registerDax("dds", orv::dax::loadDax("dds", properties));
  RegisterOpcUa();
}

void UnloadMiddlewares() {
  auto& factory = orv::dax::QapFactory::getInstance();
  for (const char* name : {"zpb", "dds", "opc"}) {
    if (!factory.isDaxRegistered(name)) continue;
    factory.unregisterDax(name);
    // The protobuf shutdown depends on "zpb" being registered; when it is not, protobuf stays up.
    if (std::string(name) == "zpb") google::protobuf::ShutdownProtobufLibrary();
  }
}

}  // namespace brix::connectivity
