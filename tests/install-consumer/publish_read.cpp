// Publishes an SaMeasurements_fast sample over ZPB, reads it back through a subscriber and
// calls RPC_SetPower on an SaCmds server of the same process. Exits 0 when all went well.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "brixlcsif/brixlcsif.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"

using namespace std::chrono_literals;
using brixlcsif::SaMeasurements_fast;

// The service: switching the power on succeeds.
class Power : public brixlcsif::SaCmds {
 public:
  bool RPC_SetPower(bool value) override { return value; }
  bool RPC_ForceSetpoint(const orv::dax::shared_vector<const double>&) override { return false; }
  bool RPC_PositionSetpoint(const orv::dax::shared_vector<const double>&) override { return false; }
  bool RPC_EnableActuation(uint8_t) override { return false; }
  bool RPC_SetDegradedMode(bool, brixlcsif::DegradedModeSubSystem) override { return false; }
  bool RPC_Stop(uint8_t) override { return false; }
};

int main(int argc, char** argv) {
  // The publisher and the server each bind a TCP port of their own.
  const std::string host = "127.0.0.1:";
  const orv::dax::Uri topic("zpb.ps://" + host + (argc > 2 ? argv[1] : "5600") + "/SaMeasurements_fast");
  const orv::dax::Uri service("zpb.rr://" + host + (argc > 2 ? argv[2] : "5601") + "/SaCmds");
  auto& factory = orv::dax::loadDaxForUri(topic.string());  // finds libdax-zpb beside libdax

  auto publisher = factory.getPublisher<SaMeasurements_fast>(topic, {});
  auto subscriber = factory.getSubscriber<SaMeasurements_fast>(topic, {});
  auto sample = publisher->createDataEntity();
  *sample = *publisher->createDataEntity();  // copying a new sample sets every field to zero
  sample->setImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(42);
  for (int attempt = 0; attempt < 500; ++attempt) {  // until the subscription has joined
    publisher->publish(*sample, 10ms);
    for (const auto& received : subscriber->read(0)) {
      if (received->getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp() != 42) return 1;
      std::cout << "read back the published sample\n";
      attempt = 500;
    }
    std::this_thread::sleep_for(10ms);
  }

  auto server = factory.getDax(service)->createServer(service, {});
  orv::dax::QapFactory::registerService<brixlcsif::SaCmds>(*server, "/SaCmds", std::make_shared<Power>());
  auto client = factory.getClient<brixlcsif::SaCmdsSync>(service, {});
  const bool on = client->RPC_SetPower(true);
  std::cout << "RPC_SetPower(true) answered " << std::boolalpha << on << "\n";
  return on ? 0 : 1;
}
