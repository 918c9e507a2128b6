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
#include "PlainPeer.h"
#include "brix/testing/Wait.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;
using namespace eprosima::fastdds::dds;

// The exchange runs both ways on separate topics: the plain writer feeds the binding's subscriber
// on INTEROP_TO_BINDING, and the binding's publisher feeds the plain reader on
// INTEROP_FROM_BINDING, so neither side ever reads its own samples.
TEST(DdsInteroperability, PlainFastDdsParticipantAndTheBindingExchangeSaMeasurementsMediumInXcdr1) {
  PlainParticipant plain(new MediumType());
  DataWriter* writer = plain.writer("INTEROP_TO_BINDING");
  DataReader* reader = plain.reader("INTEROP_FROM_BINDING");
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);

  // The same property map goes to the loader and to both binding entities.
  const orv::dax::Dax::Properties props{{"dds.wait_for_ack.timeout_ms", "0"}};
  auto& factory = orv::dax::loadDaxForUri("dds.ps:///INTEROP", props);
  auto subscriber = factory.getSubscriber<brixlcsif::SaMeasurements_medium>(
      orv::dax::Uri("dds.ps:///INTEROP_TO_BINDING"), {}, props);
  auto publisher = factory.getPublisher<brixlcsif::SaMeasurements_medium>(
      orv::dax::Uri("dds.ps:///INTEROP_FROM_BINDING"), {}, props);

  // Plain writer -> binding subscriber.
  Medium sent{11, -22, 33, true, 44};
  std::vector<std::shared_ptr<brixlcsif::SaMeasurements_medium>> got;
  // The write is repeated inside the retry because the plain writer and the binding's reader may
  // not have discovered each other yet, and a sample written before matching is not delivered;
  // read(0) takes every waiting sample.
  brix::testing::eventually([&] {
    writer->write(&sent);
    std::this_thread::sleep_for(50ms);
    return !(got = subscriber->read(0)).empty();
  });
  // The result of eventually is not checked above, so this assertion turns a timeout into a
  // failure before got[0] is indexed.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0]->getImplementations_fb_main_cell_sttlm_esaactuatorstate(), 11);
  EXPECT_EQ(got[0]->getImplementations_fb_main_cell_sttlm_esapowerstate(), -22);
  EXPECT_EQ(got[0]->getImplementations_fb_main_cell_sttlm_econtrolstate(), 33);
  EXPECT_TRUE(got[0]->getImplementations_fb_main_cell_sttlm_stdegradedmode_bsa_degradedmodeenable());
  EXPECT_EQ(got[0]->getImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(), 44);

  // Binding publisher -> plain reader.
  auto sample = publisher->createDataEntity();
  // The degraded-mode flag is never set on this fresh entity, so the plain reader is expected to
  // decode it as false.
  sample->setImplementations_fb_main_cell_sttlm_esaactuatorstate(-5);
  sample->setImplementations_fb_main_cell_sttlm_esapowerstate(6);
  sample->setImplementations_fb_main_cell_sttlm_econtrolstate(7);
  sample->setImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(8);
  Medium received;
  SampleInfo info;
  // A taken sample counts only when its info carries valid data; anything else keeps the loop
  // publishing and retrying.
  ASSERT_TRUE(brix::testing::eventually([&] {
    publisher->publish(*sample, 0ms);
    std::this_thread::sleep_for(50ms);
    return reader->take_next_sample(&received, &info) == ReturnCode_t::RETCODE_OK && info.valid_data;
  }));
  EXPECT_EQ(received.actuatorState, -5);
  EXPECT_EQ(received.powerState, 6);
  EXPECT_EQ(received.controlState, 7);
  EXPECT_FALSE(received.degraded);
  EXPECT_EQ(received.simulationMode, 8);

  // The binding's entities are released here, while the plain participant declared at the top of
  // the test still exists.
  publisher.reset();
  subscriber.reset();
}

}  // namespace
}  // namespace ddstest
