// libFuzzer target of the ZPB server's request intake: arbitrary frame sequences reach a
// real server over TCP loopback, served by the SaCmds adapter; a good request sent
// afterwards must be answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>
#include <zmq.hpp>

#include "Brixlcsif.pb.h"
#include "FuzzFrames.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/rrtest/SaCmdsKit.h"
#include "brixlcsif/zpb/SaCmdsServer.h"
#include "dax/ZpbDax.h"
#include "dax/rr/ZpbServer.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"
#include "brix/testing/Ports.h"

namespace {

namespace pb = generated::zpb::brixlcsif;

// One command throws for one value, so that inputs reach the server's error reply too.
class PowerService : public brixlcsif::rrtest::EchoSaCmds {
 public:
  bool RPC_Stop(uint8_t value) override {
    if (value == 42) throw std::runtime_error("refused");
    return EchoSaCmds::RPC_Stop(value);
  }
};

struct Rig {
  log4cplus::Initializer logging;
  std::shared_ptr<orv::dax::ZpbDax> dax = std::make_shared<orv::dax::ZpbDax>();
  std::shared_ptr<orv::dax::rr::ZpbServer> server;
  zmq::context_t context{1};
  zmq::socket_t client{context, zmq::socket_type::dealer};
  std::string frame0;
  // Ids of the good requests are drawn at random: the fuzzer learns the ids it is compared
  // with, and an input carrying the next one in sequence would have its own request answered
  // under it first.
  std::mt19937 ids{std::random_device{}()};

  Rig() {
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    zpbfuzz::quietProtobuf();
    const std::string port = std::to_string(brix::testing::freePort());
    server = dax->getServer(orv::dax::Uri("zpb.rr://127.0.0.1:" + port + "/SaCmds"));
    std::shared_ptr<orv::dax::rr::ZpbRrEntity> adapter = std::make_shared<brixlcsif::zpb::AsyncSaCmdsImpl>(
        server.get(), std::make_shared<brixlcsif::AsyncSaCmdsImplWrapper>(std::make_shared<PowerService>()), "/SaCmds",
        std::weak_ptr<orv::dax::Dax>(dax));
    server->registerService("/SaCmds", adapter);
    client.set(zmq::sockopt::linger, 0);
    client.connect("tcp://127.0.0.1:" + port);
    frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/SaCmds"));
  }

  zpbfuzz::Message goodRequest(uint32_t id) {
    orv::dax::zpb::rr::ZpbHeader header;
    header.set_sample_sequence_number(id);
    header.set_type_hash(0x97b44a18u);
    pb::SaCmds_Request request;
    request.mutable_header();
    request.mutable_data()->mutable_rpc_setpower()->set_value(true);
    return {frame0, header.SerializeAsString(), request.SerializeAsString()};
  }

  // Reads replies until the one of request `id`; answers whether it says true.
  bool awaitReply(uint32_t id) {
    for (;;) {
      if (!zpbfuzz::awaitReadable(client, std::chrono::milliseconds(5000))) return false;  // hung
      std::vector<zmq::message_t> frames;
      do {
        frames.emplace_back();
        (void)client.recv(frames.back());
      } while (frames.back().more());
      if (frames.size() != 3) continue;
      orv::dax::zpb::rr::ZpbHeader header;
      if (!header.ParseFromArray(frames[1].data(), static_cast<int>(frames[1].size())) ||
          header.sample_sequence_number() != id) {
        continue;
      }
      pb::SaCmds_Reply reply;
      return reply.ParseFromArray(frames[2].data(), static_cast<int>(frames[2].size())) &&
             reply.header().code() == orv::dax::zpb::rr::COMPLETED && reply.data().rpc_setpower().retval();
    }
  }
};

Rig& rig() {
  // Never destroyed: the server's thread outlives the fuzzing loop.
  static Rig* const instance = new Rig();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& r = rig();
  for (const auto& message : zpbfuzz::splitMessages(data, size)) zpbfuzz::sendMessage(r.client, message);
  const uint32_t id = static_cast<uint32_t>(r.ids());
  zpbfuzz::sendMessage(r.client, r.goodRequest(id));
  if (!r.awaitReply(id)) std::abort();  // the good request after the input was not answered
  return 0;
}
