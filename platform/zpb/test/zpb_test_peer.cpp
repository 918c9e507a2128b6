// Second process of the back-end tests.
//   zpb_test_peer publish <uri> <count> <intervalMs>   publishes "msg-<i>" with sequence i
//   zpb_test_peer serve <uri> <serviceName>            serves the echo service until killed
#include <iostream>

#include "TestSupport.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[1];
  auto dax = std::make_shared<orv::dax::ZpbDax>();
  const orv::dax::Uri uri(argv[2]);
  if (mode == "publish" && argc == 5) {
    zpbtest::RawPublisher publisher(dax, uri);
    const int count = std::stoi(argv[3]);
    const auto interval = std::chrono::milliseconds(std::stoi(argv[4]));
    for (int i = 0; i < count; ++i) {
      publisher.publish("msg-" + std::to_string(i), static_cast<uint32_t>(i));
      std::this_thread::sleep_for(interval);
    }
    return 0;
  }
  if (mode == "serve") {
    auto server = dax->getServer(uri);
    std::shared_ptr<orv::dax::rr::ZpbRrEntity> service = std::make_shared<zpbtest::EchoService>(server.get());
    server->registerService(argv[3], service);
    std::cout << "ready" << std::endl;
    std::this_thread::sleep_for(std::chrono::minutes(2));  // bounded even if nobody kills it
    return 0;
  }
  return 2;
}
