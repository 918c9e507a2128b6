/*
 * ZPB ends of the request/reply benchmark. The client closure makes one RPC_SetPower(true) call
 * through a synchronous SaCmds client from QapFactory and throws when it returns false.
 */
#include "ZpbRrRoles.h"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/rr/Server.h"

namespace zpbbench {

CallFn makeZpbClient(int port) {
  const std::string uri = serviceUri(port);
  orv::dax::loadDaxForUri(uri);
  std::shared_ptr<brixlcsif::SaCmdsSync> client =
      orv::dax::QapFactory::getInstance().getClient<brixlcsif::SaCmdsSync>(orv::dax::Uri(uri), {}, {});
  return [client]() {
    if (!client->RPC_SetPower(true)) throw std::runtime_error("bad reply");
  };
}

// The server and the EchoSaCmds service registered under the URI path are locals. They stay alive
// only while the stdin loop runs, which ends at "quit" or end of input.
int runZpbServerPeer(int port) {
  const orv::dax::Uri uri(serviceUri(port));
  std::shared_ptr<orv::dax::Dax> dax = orv::dax::loadDax("zpb");
  std::shared_ptr<orv::dax::rr::Server> server = dax->createServer(uri, {});
  orv::dax::QapFactory::registerService<brixlcsif::SaCmds>(*server, std::string(uri.path()),
                                                           std::make_shared<brixlcsif::rrtest::EchoSaCmds>());
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  return 0;
}

}  // namespace zpbbench
