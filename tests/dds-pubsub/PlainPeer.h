// A plain Fast DDS participant, written against Fast DDS alone, for tests of the binding from
// outside: a hand-made XCDR1 codec of SaMeasurements_medium, a type that writes raw payloads
// under any registered name, and a participant on loopback in this test process's domain.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TopicDataType.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>

#include "dax/dds/testing/TestDomain.h"
#include "dax/util/DdsUtil.h"

namespace ddstest {

// The name under which the type is registered; the peer's topics match the binding's only if both
// use the same type name.
constexpr const char* kMediumTypeName = "generated::dds_::brixlcsif::SaMeasurements_medium";

// Fields in the order encodeMedium lays them out.
struct Medium {
  int32_t actuatorState = 0;
  int32_t powerState = 0;
  int32_t controlState = 0;
  bool degraded = false;
  int32_t simulationMode = 0;
};

// XCDR1, little endian: three longs, a boolean, padding to 4, a long.
constexpr uint32_t kMediumLength = 4 + 20;

// Offsets: 0 to 3 are the encapsulation header, 4 to 15 the three longs, 16 the boolean, 17 to 19
// zero padding, and 20 to 23 the last long, 24 bytes in all. Header bytes 00 01 mark CDR little
// endian; the zero-filled vector supplies the padding and the header's other bytes.
inline std::vector<uint8_t> encodeMedium(const Medium& m) {
  std::vector<uint8_t> bytes(kMediumLength, 0);
  bytes[1] = 0x01;
  std::memcpy(bytes.data() + 4, &m.actuatorState, 4);
  std::memcpy(bytes.data() + 8, &m.powerState, 4);
  std::memcpy(bytes.data() + 12, &m.controlState, 4);
  bytes[16] = m.degraded ? 1 : 0;
  std::memcpy(bytes.data() + 20, &m.simulationMode, 4);
  return bytes;
}

class MediumType : public eprosima::fastdds::dds::TopicDataType {
 public:
  MediumType() {
    setName(kMediumTypeName);
    // Four bytes more than the 24 that serialize writes.
    m_typeSize = 28;
    // The type is keyless; getKey below always answers false.
    m_isGetKeyDefined = false;
    // No type object or type information is filled in, so the registered name is all that
    // describes the type.
    auto_fill_type_object(false);
    auto_fill_type_information(false);
  }
  // Copies the whole 24 bytes, header included, into payload data and sets the length to match.
  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override {
    const auto bytes = encodeMedium(*static_cast<const Medium*>(data));
    std::memcpy(payload->data, bytes.data(), bytes.size());
    payload->length = kMediumLength;
    payload->encapsulation = CDR_LE;
    return true;
  }
  // Rejects anything but exactly 24 bytes starting 00 01, so a 20-byte payload or one with header
  // 00 00 returns false. Padding and header bytes 2 and 3 are not checked.
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override {
    if (payload->length != kMediumLength || payload->data[0] != 0 || payload->data[1] != 1) return false;
    auto* m = static_cast<Medium*>(data);
    std::memcpy(&m->actuatorState, payload->data + 4, 4);
    std::memcpy(&m->powerState, payload->data + 8, 4);
    std::memcpy(&m->controlState, payload->data + 12, 4);
    m->degraded = payload->data[16] != 0;
    std::memcpy(&m->simulationMode, payload->data + 20, 4);
    return true;
  }
  // The size is the same for every sample, so the sample itself is ignored.
  std::function<uint32_t()> getSerializedSizeProvider(void*) override {
    return [] { return kMediumLength; };
  }
  // createData and deleteData pair up: a sample allocated as a Medium is freed as one.
  void* createData() override { return new Medium(); }
  void deleteData(void* data) override { delete static_cast<Medium*>(data); }
  bool getKey(void*, eprosima::fastrtps::rtps::InstanceHandle_t*, bool) override { return false; }
};

// A payload written as it is, whatever it holds (at most the type's maximum length).
struct RawPayload {
  std::vector<uint8_t> bytes;
};

// Unlike MediumType, it neither builds nor checks a layout: bytes pass through as they are, which
// lets a test write malformed or foreign payloads under the binding's type name.
class RawPayloadType : public eprosima::fastdds::dds::TopicDataType {
 public:
  explicit RawPayloadType(const std::string& typeName, uint32_t maxLength = 64) : m_maxLength(maxLength) {
    setName(typeName.c_str());
    // Four bytes more than the longest payload, the same margin as the size provider below.
    m_typeSize = maxLength + 4;
    m_isGetKeyDefined = false;
    auto_fill_type_object(false);
    auto_fill_type_information(false);
  }
  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override {
    const auto& bytes = static_cast<const RawPayload*>(data)->bytes;
    // An oversized payload makes serialize answer false rather than being truncated.
    if (bytes.size() > m_maxLength || bytes.size() > payload->max_size) return false;
    // An empty vector writes a zero-length payload; the copy is skipped.
    if (!bytes.empty()) std::memcpy(payload->data, bytes.data(), bytes.size());
    payload->length = static_cast<uint32_t>(bytes.size());
    // The encapsulation field says little endian whatever the bytes hold.
    payload->encapsulation = CDR_LE;
    return true;
  }
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override {
    // Takes every received byte without checking length or header.
    static_cast<RawPayload*>(data)->bytes.assign(payload->data, payload->data + payload->length);
    return true;
  }
  std::function<uint32_t()> getSerializedSizeProvider(void* data) override {
    const auto* raw = static_cast<const RawPayload*>(data);
    // Captures the sample's pointer, so the provider is only valid while that sample lives.
    return [raw] { return static_cast<uint32_t>(raw->bytes.size()) + 4; };
  }
  void* createData() override { return new RawPayload(); }
  void deleteData(void* data) override { delete static_cast<RawPayload*>(data); }
  bool getKey(void*, eprosima::fastrtps::rtps::InstanceHandle_t*, bool) override { return false; }

 private:
  uint32_t m_maxLength;
};

// One participant with one registered type; entities are deleted with it.
class PlainParticipant {
 public:
  // Claims the test domain before domainId({}) is read, then builds a loopback-only participant on
  // that id; a failure at either step throws std::runtime_error.
  explicit PlainParticipant(eprosima::fastdds::dds::TopicDataType* type) : m_type(type) {
    using namespace eprosima::fastdds::dds;
    orv::dax::dds::testing::claimDomainId();
    DomainParticipantQos qos = PARTICIPANT_QOS_DEFAULT;
    orv::dax::util::dds::applyLoopbackTransport(qos);
    m_participant = DomainParticipantFactory::get_instance()->create_participant(orv::dax::util::dds::domainId({}), qos);
    if (m_participant == nullptr) throw std::runtime_error("no plain participant");
    if (m_type.register_type(m_participant) != ReturnCode_t::RETCODE_OK) throw std::runtime_error("no plain type");
  }
  ~PlainParticipant() {
    // Contained entities go first; Fast DDS refuses to delete a participant that still has
    // publishers, subscribers or topics.
    m_participant->delete_contained_entities();
    eprosima::fastdds::dds::DomainParticipantFactory::get_instance()->delete_participant(m_participant);
  }
  // The destructor deletes the participant, so a copy would delete it twice.
  PlainParticipant(const PlainParticipant&) = delete;
  PlainParticipant& operator=(const PlainParticipant&) = delete;

  // Reuses an existing topic of that name, since a second create_topic for the same name on one
  // participant fails. The cast assumes that name was made here as a plain Topic.
  eprosima::fastdds::dds::Topic* topic(const std::string& name) {
    using namespace eprosima::fastdds::dds;
    if (auto* found = m_participant->lookup_topicdescription(name)) return static_cast<Topic*>(found);
    return m_participant->create_topic(name, m_type.get_type_name(), TOPIC_QOS_DEFAULT);
  }

  // By default a reliable writer that keeps everything, so that nothing it writes is lost on
  // loopback; otherwise a best-effort one that keeps its last sample and never blocks.
  eprosima::fastdds::dds::DataWriter* writer(const std::string& topicName, bool reliable = true) {
    using namespace eprosima::fastdds::dds;
    DataWriterQos qos = DATAWRITER_QOS_DEFAULT;
    qos.reliability().kind = reliable ? RELIABLE_RELIABILITY_QOS : BEST_EFFORT_RELIABILITY_QOS;
    qos.history().kind = reliable ? KEEP_ALL_HISTORY_QOS : KEEP_LAST_HISTORY_QOS;
    // Depth 1 applies only in the best-effort case; KEEP_ALL ignores it.
    qos.history().depth = 1;
    // Each call makes a new publisher; it and its writer are deleted with the participant.
    return m_participant->create_publisher(PUBLISHER_QOS_DEFAULT)->create_datawriter(topic(topicName), qos);
  }

  eprosima::fastdds::dds::DataReader* reader(const std::string& topicName) {
    using namespace eprosima::fastdds::dds;
    // Default reader QoS, with its own new subscriber per call.
    return m_participant->create_subscriber(SUBSCRIBER_QOS_DEFAULT)
        ->create_datareader(topic(topicName), DATAREADER_QOS_DEFAULT);
  }

 private:
  // Holds the type passed to the constructor, which is registered with the participant and whose
  // name topic() uses.
  eprosima::fastdds::dds::TypeSupport m_type;
  eprosima::fastdds::dds::DomainParticipant* m_participant = nullptr;
};

// True once the writer has matched at least `readers` readers, within `limit`.
inline bool matched(eprosima::fastdds::dds::DataWriter& writer, int readers,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // Unlike the brix::testing helpers, limit is used as given, not stretched by deadline(); with a
  // zero limit the loop never runs and the answer is false.
  const auto end = std::chrono::steady_clock::now() + limit;
  eprosima::fastdds::dds::PublicationMatchedStatus status;
  while (std::chrono::steady_clock::now() < end) {
    writer.get_publication_matched_status(status);
    // current_count is the number of readers matched now, so a reader that matched and left no
    // longer counts.
    if (status.current_count >= readers) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace ddstest
