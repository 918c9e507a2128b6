// A plain Fast DDS participant, written against Fast DDS alone with a hand-made XCDR1 codec of
// SaMeasurements_medium, reads what the binding publishes and writes what the binding reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <fastdds/dds/core/LoanableSequence.hpp>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TopicDataType.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>

#include "brixlcsif/brixlcsif.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/dds/testing/TestDomain.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/util/DdsUtil.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;
using namespace eprosima::fastdds::dds;

struct Medium {
  int32_t actuatorState = 0;
  int32_t powerState = 0;
  int32_t controlState = 0;
  bool degraded = false;
  int32_t simulationMode = 0;
};

// XCDR1, little endian: three longs, a boolean, padding to 4, a long.
class MediumType : public TopicDataType {
 public:
  static constexpr uint32_t kLength = 4 + 20;
  MediumType() {
    setName("generated::dds_::brixlcsif::SaMeasurements_medium");
    m_typeSize = 28;
    m_isGetKeyDefined = false;
    auto_fill_type_object(false);
    auto_fill_type_information(false);
  }
  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override {
    const auto* m = static_cast<const Medium*>(data);
    uint8_t bytes[kLength] = {0x00, 0x01, 0x00, 0x00};
    std::memcpy(bytes + 4, &m->actuatorState, 4);
    std::memcpy(bytes + 8, &m->powerState, 4);
    std::memcpy(bytes + 12, &m->controlState, 4);
    bytes[16] = m->degraded ? 1 : 0;
    std::memcpy(bytes + 20, &m->simulationMode, 4);
    std::memcpy(payload->data, bytes, kLength);
    payload->length = kLength;
    payload->encapsulation = CDR_LE;
    return true;
  }
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override {
    if (payload->length != kLength || payload->data[0] != 0 || payload->data[1] != 1) return false;
    auto* m = static_cast<Medium*>(data);
    std::memcpy(&m->actuatorState, payload->data + 4, 4);
    std::memcpy(&m->powerState, payload->data + 8, 4);
    std::memcpy(&m->controlState, payload->data + 12, 4);
    m->degraded = payload->data[16] != 0;
    std::memcpy(&m->simulationMode, payload->data + 20, 4);
    return true;
  }
  std::function<uint32_t()> getSerializedSizeProvider(void*) override {
    return [] { return kLength; };
  }
  void* createData() override { return new Medium(); }
  void deleteData(void* data) override { delete static_cast<Medium*>(data); }
  bool getKey(void*, eprosima::fastrtps::rtps::InstanceHandle_t*, bool) override { return false; }
};

TEST(DdsInteroperability, PlainFastDdsParticipantAndTheBindingExchangeSaMeasurementsMediumInXcdr1) {
  orv::dax::dds::testing::claimDomainId();
  DomainParticipantQos qos = PARTICIPANT_QOS_DEFAULT;
  orv::dax::util::dds::applyLoopbackTransport(qos);
  DomainParticipant* participant =
      DomainParticipantFactory::get_instance()->create_participant(orv::dax::util::dds::domainId({}), qos);
  ASSERT_NE(participant, nullptr);
  TypeSupport type(new MediumType());
  ASSERT_EQ(type.register_type(participant), ReturnCode_t::RETCODE_OK);
  Topic* toBinding = participant->create_topic("INTEROP_TO_BINDING", type.get_type_name(), TOPIC_QOS_DEFAULT);
  Topic* fromBinding = participant->create_topic("INTEROP_FROM_BINDING", type.get_type_name(), TOPIC_QOS_DEFAULT);
  DataWriter* writer = participant->create_publisher(PUBLISHER_QOS_DEFAULT)->create_datawriter(toBinding, DATAWRITER_QOS_DEFAULT);
  DataReader* reader =
      participant->create_subscriber(SUBSCRIBER_QOS_DEFAULT)->create_datareader(fromBinding, DATAREADER_QOS_DEFAULT);
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);

  const orv::dax::Dax::Properties props{{"dds.wait_for_ack.timeout_ms", "0"}};
  auto& factory = orv::dax::loadDaxForUri("dds.ps:///INTEROP", props);
  auto subscriber = factory.getSubscriber<brixlcsif::SaMeasurements_medium>(
      orv::dax::Uri("dds.ps:///INTEROP_TO_BINDING"), {}, props);
  auto publisher = factory.getPublisher<brixlcsif::SaMeasurements_medium>(
      orv::dax::Uri("dds.ps:///INTEROP_FROM_BINDING"), {}, props);

  // Plain writer -> binding subscriber.
  Medium sent{11, -22, 33, true, 44};
  std::vector<std::shared_ptr<brixlcsif::SaMeasurements_medium>> got;
  for (int i = 0; i < 100 && got.empty(); ++i) {
    writer->write(&sent);
    std::this_thread::sleep_for(50ms);
    got = subscriber->read(0);
  }
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0]->getImplementations_fb_main_cell_sttlm_esaactuatorstate(), 11);
  EXPECT_EQ(got[0]->getImplementations_fb_main_cell_sttlm_esapowerstate(), -22);
  EXPECT_EQ(got[0]->getImplementations_fb_main_cell_sttlm_econtrolstate(), 33);
  EXPECT_TRUE(got[0]->getImplementations_fb_main_cell_sttlm_stdegradedmode_bsa_degradedmodeenable());
  EXPECT_EQ(got[0]->getImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(), 44);

  // Binding publisher -> plain reader.
  auto sample = publisher->createDataEntity();
  sample->setImplementations_fb_main_cell_sttlm_esaactuatorstate(-5);
  sample->setImplementations_fb_main_cell_sttlm_esapowerstate(6);
  sample->setImplementations_fb_main_cell_sttlm_econtrolstate(7);
  sample->setImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(8);
  Medium received;
  SampleInfo info;
  bool arrived = false;
  for (int i = 0; i < 100 && !arrived; ++i) {
    publisher->publish(*sample, 0ms);
    std::this_thread::sleep_for(50ms);
    arrived = reader->take_next_sample(&received, &info) == ReturnCode_t::RETCODE_OK && info.valid_data;
  }
  ASSERT_TRUE(arrived);
  EXPECT_EQ(received.actuatorState, -5);
  EXPECT_EQ(received.powerState, 6);
  EXPECT_EQ(received.controlState, 7);
  EXPECT_FALSE(received.degraded);
  EXPECT_EQ(received.simulationMode, 8);

  publisher.reset();
  subscriber.reset();
  participant->delete_contained_entities();
  DomainParticipantFactory::get_instance()->delete_participant(participant);
}

}  // namespace
}  // namespace ddstest
