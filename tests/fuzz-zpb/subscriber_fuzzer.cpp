// libFuzzer target of the ZPB subscriber's message intake: arbitrary frame sequences go
// through the subscriber's read path into its queue; a good sample sent afterwards must
// be the last one read.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>
#include <zmq.hpp>

#include "FuzzFrames.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/zpb/SaMeasurements_fastImpl.h"
#include "dax/ZpbDax.h"
#include "dax/ps/ZpbSubscriber.h"
#include "brixlcsif/zpb/brixlcsifTypeHashes.h"
#include "dax/ps/ZpbTypeHash.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace {

using Fast = brixlcsif::SaMeasurements_fast;
using FastImpl = brixlcsif::zpb::SaMeasurements_fastImpl;
using orv::dax::ps::ZpbSubscriber;

const char* const kUri = "zpb.ps://127.0.0.1:9/SaMeasurements_fast";

// The subscriber reading from a socket of ours instead of one the back-end hands it.
class FuzzSubscriber : public ZpbSubscriber<Fast, FastImpl> {
 public:
  using ZpbSubscriber<Fast, FastImpl>::ZpbSubscriber;
  void attach(std::shared_ptr<zmq::socket_t> socket) {
    events(socket, orv::dax::REGISTERED);
    this->m_state.store(orv::dax::ps::internal::INITIALIZED);
  }
};

struct Rig {
  log4cplus::Initializer logging;
  zmq::context_t context{1};
  std::shared_ptr<zmq::socket_t> in = std::make_shared<zmq::socket_t>(context, zmq::socket_type::pair);
  zmq::socket_t out{context, zmq::socket_type::pair};
  std::shared_ptr<orv::dax::ZpbDax> dax = std::make_shared<orv::dax::ZpbDax>();
  std::shared_ptr<FuzzSubscriber> subscriber;
  std::string frame0;
  std::string header;
  uint64_t marker = 0;

  Rig() {
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    zpbfuzz::quietProtobuf();
    in->set(zmq::sockopt::linger, 0);
    out.set(zmq::sockopt::linger, 0);
    in->bind("inproc://fuzz");
    out.connect("inproc://fuzz");
    const orv::dax::Uri uri(kUri);
    subscriber = std::make_shared<FuzzSubscriber>(uri, std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>{},
                                                  orv::dax::Dax::Properties{}, dax);
    subscriber->attach(in);
    frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash(std::string(uri.path())));
    orv::dax::zpb::rr::ZpbHeader h;
    h.set_source_timestamp(1.5e9);
    h.set_topic_id_hash(static_cast<uint32_t>(orv::dax::util::topicNameHash(std::string(uri.path()))));
    h.set_sample_sequence_number(1);
    h.set_type_hash(static_cast<uint32_t>(orv::dax::ps::ZpbTypeHash<Fast>::value));
    header = h.SerializeAsString();
  }

  zpbfuzz::Message goodMessage(uint64_t value) {
    std::unique_ptr<Fast> sample = orv::dax::ps::createDataEntityImpl<FastImpl>()->clone();
    sample->setImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(value);
    std::string bytes;
    if (!dynamic_cast<const FastImpl&>(*sample).toByteArray(bytes)) std::abort();
    return {frame0, header, bytes};
  }

  // Lets the subscriber take every message that waits, as the poller would.
  void deliver() {
    std::shared_ptr<zmq::socket_t> socket = in;
    for (int i = 0; i < 1000 && zpbfuzz::readable(*in); ++i) subscriber->events(socket, orv::dax::POLLER_READABLE);
    if (zpbfuzz::readable(*in)) std::abort();  // the intake stalled on a message
  }
};

Rig& rig() {
  // Never destroyed: the poller thread of the back-end outlives the fuzzing loop.
  static Rig* const instance = new Rig();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& r = rig();
  for (const auto& message : zpbfuzz::splitMessages(data, size)) zpbfuzz::sendMessage(r.out, message);
  r.deliver();
  const uint64_t marker = ++r.marker;
  zpbfuzz::sendMessage(r.out, r.goodMessage(marker));
  r.deliver();
  auto samples = r.subscriber->read(0);
  if (samples.empty() || samples.back()->getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp() != marker) {
    std::abort();  // the good message after the input was lost
  }
  return 0;
}
