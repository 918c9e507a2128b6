// A ZPB plug-in "fakesvc" whose registration export serves TestSupport's echo service.
#include "TestSupport.h"
#include "dax/DaxException.h"
#include "dax/PluginContract.h"

DAX_EXPORT void generated_zpb_Server_registerService_fakesvc_Echo(
    orv::dax::rr::ZpbServer* server, std::shared_ptr<orv::dax::rr::RrEntity>& service, const std::string& name,
    void*, std::shared_ptr<orv::dax::Dax>& dax) {
  // A null service or a null dax is refused before anything is registered, and the message names
  // the expected type.
  if (!service || !dax) throw orv::dax::DaxException("Invalid service implementation. Should be: ::fakesvc::Echo");
  // Apart from the null check, `service` is not used: requests are answered by an EchoService
  // bound to this server.
  std::shared_ptr<orv::dax::rr::ZpbRrEntity> adapter = std::make_shared<zpbtest::EchoService>(server);
  server->registerService(name, adapter);
}
DAX_CHECK_FACTORY(generated_zpb_Server_registerService_fakesvc_Echo, orv::dax::rr::ZpbServer::RegistrationFactory);
