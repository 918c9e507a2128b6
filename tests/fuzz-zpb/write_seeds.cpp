// Writes the seed corpora of the ZPB fuzzers from real messages (run by hand; the seeds are
// committed under corpus/):  zpb_fuzz_seeds <corpus dir>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Brixlcsif.pb.h"
#include "FuzzFrames.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/zpb/SaMeasurements_fastImpl.h"
#include "brixlcsif/zpb/brixlcsifTypeHashes.h"
#include "dax/ps/ZpbTypeHash.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace {

namespace pb = generated::zpb::brixlcsif;
using orv::dax::zpb::rr::ZpbHeader;
using zpbfuzz::Message;

// Writes one seed file in the byte layout splitMessages reads. A failed open or write leaves the
// stream failed, so the check after writing covers both. The directory is not created here.
void write(const std::string& path, const std::vector<Message>& messages) {
  std::ofstream out(path, std::ios::binary);
  out << zpbfuzz::joinMessages(messages);
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Frame 0 that addresses a topic or service path by its name hash, built the way the fuzzers build
// theirs.
std::string frame0(const std::string& path) {
  return orv::dax::util::createFrame0(orv::dax::util::topicNameHash(path));
}

// Header of a published sample. The timestamp and the sequence number both follow sequence, so
// each seed's header differs: sequence 3 gives timestamp 1.7e9 + 3.
std::string dataHeader(uint32_t sequence) {
  ZpbHeader h;
  h.set_source_timestamp(1.7e9 + sequence);
  h.set_topic_id_hash(static_cast<uint32_t>(orv::dax::util::topicNameHash("/SaMeasurements_fast")));
  h.set_sample_sequence_number(sequence);
  h.set_type_hash(static_cast<uint32_t>(orv::dax::ps::ZpbTypeHash<brixlcsif::SaMeasurements_fast>::value));
  return h.SerializeAsString();
}

// Serialised SaMeasurements_fast sample: the memory form is filled by fill with seed, then copied
// into the ZPB entity that produces the bytes.
std::string sample(int seed) {
  brixlcsif::memory::SaMeasurements_fastMemory filled;
  brixlcsif::memory::fill(filled, seed);
  brixlcsif::zpb::SaMeasurements_fastImpl entity;
  entity.copy(filled);
  std::string bytes;
  if (!entity.toByteArray(bytes)) throw std::runtime_error("sample does not serialise");
  return bytes;
}

// Request header that carries only the request id and a type hash; the other fields stay unset.
std::string requestHeader(uint32_t id, uint32_t typeHash) {
  ZpbHeader h;
  h.set_sample_sequence_number(id);
  h.set_type_hash(typeHash);
  return h.SerializeAsString();
}

// One file per case: a good sample, two messages in one input, a fourth frame, no data frame,
// frame 0 of another topic, and an empty data frame.
void subscriberSeeds(const std::string& dir) {
  const std::string f0 = frame0("/SaMeasurements_fast");
  write(dir + "/sample", {{f0, dataHeader(0), sample(1)}});
  write(dir + "/two_samples", {{f0, dataHeader(1), sample(2)}, {f0, dataHeader(2), sample(3)}});
  write(dir + "/extra_frame", {{f0, dataHeader(3), sample(4), "more"}});
  write(dir + "/header_only", {{f0, dataHeader(4)}});
  write(dir + "/other_topic", {{frame0("/SaMeasurements_slow"), dataHeader(5), sample(5)}});
  write(dir + "/empty_data", {{f0, dataHeader(6), ""}});
}

void serverSeeds(const std::string& dir) {
  const std::string sa = frame0("/SaCmds");
  const std::string ps = frame0("/PsCmds");
  // saHash is the same type hash that the server fuzzer's good requests carry; psHash goes with
  // the PsCmds request.
  const uint32_t saHash = 0x97b44a18u;
  const uint32_t psHash = 0xc5090611u;
  std::vector<pb::SaCmds_Request> sa_requests(6);
  sa_requests[0].mutable_data()->mutable_rpc_setpower()->set_value(true);
  // Fifteen values per vector request: force setpoints 0, 1.5 … 21 and position setpoints 0, -0.25
  // … -3.5.
  for (int i = 0; i < 15; ++i) sa_requests[1].mutable_data()->mutable_rpc_forcesetpoint()->add_value(i * 1.5);
  for (int i = 0; i < 15; ++i) sa_requests[2].mutable_data()->mutable_rpc_positionsetpoint()->add_value(-i * 0.25);
  sa_requests[3].mutable_data()->mutable_rpc_enableactuation()->set_value(3);
  sa_requests[4].mutable_data()->mutable_rpc_setdegradedmode()->set_value(true);
  sa_requests[4].mutable_data()->mutable_rpc_setdegradedmode()->set_sub_system(pb::PS);
  sa_requests[5].mutable_data()->mutable_rpc_stop()->set_value(1);
  for (size_t i = 0; i < sa_requests.size(); ++i) {
    // mutable_header makes the empty header submessage present, so it is serialised with the
    // request.
    sa_requests[i].mutable_header();
    write(dir + "/sa_" + std::to_string(i + 1),
          {{sa, requestHeader(static_cast<uint32_t>(i), saHash), sa_requests[i].SerializeAsString()}});
  }
  pb::PsCmds_Request stop;
  stop.mutable_header();
  stop.mutable_data()->mutable_rpc_stop()->set_value(2);
  write(dir + "/ps_stop", {{ps, requestHeader(7, psHash), stop.SerializeAsString()}});
  // The same request under type hash 0 instead of saHash.
  write(dir + "/hash_zero", {{sa, requestHeader(8, 0), sa_requests[0].SerializeAsString()}});
  // A message of frame 0 and a single empty frame.
  write(dir + "/heartbeat", {{sa, ""}});
  write(dir + "/two_requests", {{sa, requestHeader(9, saHash), sa_requests[0].SerializeAsString()},
                                {sa, requestHeader(10, saHash), sa_requests[5].SerializeAsString()}});
}

}  // namespace

// Expects one corpus directory that already holds subscriber and server subdirectories. Returns 2
// on bad usage and 1 when any seed cannot be built or written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zpb_fuzz_seeds <corpus dir>\n";
    return 2;
  }
  try {
    const std::string dir = argv[1];
    subscriberSeeds(dir + "/subscriber");
    serverSeeds(dir + "/server");
  } catch (const std::exception& e) {
    std::cerr << "zpb_fuzz_seeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
