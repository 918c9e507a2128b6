// Participants of the back-end on loopback: sharing, profile mode, topic look-up and two
// participants that meet.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TopicDataType.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>

#include "dax/DaxException.h"
#include "dax/DdsDax.h"
#include "dax/dds/testing/TestDomain.h"
#include "dax/util/DdsUtil.h"

namespace orv::dax {
namespace {

using namespace eprosima::fastdds::dds;

// Four bytes of payload after the encapsulation header.
struct Word {
  // Copied as raw bytes after the four-byte header by WordType; writer and reader share a host in
  // these tests.
  uint32_t value = 0;
};

// Hand-written type support for Word: a fixed 8-byte payload of header plus value, no key, and no
// type object or type information filled in.
class WordType : public TopicDataType {
 public:
  // The name is a parameter so one class can register two distinct type names for the
  // type-mismatch test.
  explicit WordType(const char* name = "test::Word") {
    setName(name);
    // The four header bytes plus the four value bytes.
    m_typeSize = 8;
    auto_fill_type_object(false);
    auto_fill_type_information(false);
  }
  bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override {
    // A fixed header written before the value and skipped by deserialize.
    const uint8_t header[4] = {0, 1, 0, 0};
    std::memcpy(payload->data, header, 4);
    std::memcpy(payload->data + 4, &static_cast<Word*>(data)->value, 4);
    payload->length = 8;
    payload->encapsulation = CDR_LE;
    return true;
  }
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override {
    // Any payload not exactly 8 bytes is refused, so no sample is taken from it.
    if (payload->length != 8) return false;
    std::memcpy(&static_cast<Word*>(data)->value, payload->data + 4, 4);
    return true;
  }
  std::function<uint32_t()> getSerializedSizeProvider(void*) override {
    // Every sample has the same size, whatever its data.
    return [] { return 8u; };
  }
  void* createData() override { return new Word(); }
  void deleteData(void* data) override { delete static_cast<Word*>(data); }
  // Keyless type: no instance handle is produced.
  bool getKey(void*, eprosima::fastrtps::rtps::InstanceHandle_t*, bool) override { return false; }
};

class DdsParticipantTest : public ::testing::Test {
 protected:
  // Claims the test domain id once for the suite; the claim also sets DAX_DDS_DOMAIN_ID, which
  // participants made without a domain property then use.
  static void SetUpTestSuite() { dds::testing::claimDomainId(); }
  // Any valid dds.ps URI; the tests show the topic name in it plays no part in choosing the
  // participant.
  const Uri uri{"dds.ps:///brix_test_topic"};
};

TEST_F(DdsParticipantTest, OneParticipantPerDomainAndProfile) {
  auto dax = std::make_shared<DdsDax>();
  auto first = dax->getDomainParticipant(uri, {});
  auto second = dax->getDomainParticipant(Uri("dds.ps:///other"), {});
  // Same middleware object, same domain and no profile: both calls get one shared participant
  // although their topics differ.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->get_domain_id(), uint32_t(dds::testing::claimDomainId()));
  // An explicit dds.domain_id overrides the claimed id and gets a participant of its own.
  auto elsewhere = dax->getDomainParticipant(uri, {{"dds.domain_id", "0"}});
  EXPECT_NE(first, elsewhere);
  EXPECT_EQ(elsewhere->get_domain_id(), 0u);
}

TEST_F(DdsParticipantTest, ProfileModeLoadsTheLibrary) {
  // Setting the library on the middleware object puts its participants in profile mode.
  auto dax = std::make_shared<DdsDax>(Dax::Properties{{"dds.qos.profile.library", DDS_TEST_DATA "/profiles.xml"}});
  auto participant = dax->getDomainParticipant(uri, {{"dds.qos.profile.name.participant", "Test_Participant"}});
  ASSERT_TRUE(participant);
  // The name comes from the Test_Participant profile, which shows the library was loaded.
  EXPECT_EQ(participant->get_qos().name().to_string(), "brix test participant");

  TypeSupport type(new WordType());
  ASSERT_EQ(type.register_type(participant.get()), ReturnCode_t::RETCODE_OK);
  // Turns the dds.qos.profile.name.topic property into the profile name handed to
  // findOrCreateTopic.
  const std::string profile = getProfileNameByProfileType(ProfileType::TOPIC, {{"dds.qos.profile.name.topic", "Test_Topic"}});
  Topic* topic = util::dds::findOrCreateTopic(*participant, "profiled", "test::Word", &profile);
  ASSERT_NE(topic, nullptr);
  // Depth 5 is read from the Test_Topic profile.
  EXPECT_EQ(topic->get_qos().history().depth, 5);
  const std::string unknown = "No_Such_Topic";
  // An unknown profile makes creation fail with nullptr rather than throwing.
  EXPECT_EQ(util::dds::findOrCreateTopic(*participant, "unprofiled", "test::Word", &unknown), nullptr);
  EXPECT_EQ(participant->delete_topic(topic), ReturnCode_t::RETCODE_OK);
}

TEST_F(DdsParticipantTest, AnEmptyLibraryNameLoadsNothing) {
  auto dax = std::make_shared<DdsDax>();
  // An empty library value still counts as profile mode, so this participant is not the one
  // without the key.
  auto participant = dax->getDomainParticipant(uri, {{"dds.qos.profile.library", ""}});
  ASSERT_TRUE(participant);
  EXPECT_NE(participant, dax->getDomainParticipant(uri, {}));
}

// A missing library file and a missing participant profile both surface as DaxException with
// exactly these texts.
TEST_F(DdsParticipantTest, ProfileFailuresAreRaised) {
  struct Case {
    Dax::Properties properties;
    std::string text;
  } const cases[] = {
      {{{"dds.qos.profile.library", "/nonexistent/profiles.xml"}},
       "Failed to load the DDS QoS profile library /nonexistent/profiles.xml"},
      {{{"dds.qos.profile.library", DDS_TEST_DATA "/profiles.xml"}, {"dds.qos.profile.name.participant", "Nope"}},
       "No DDS participant profile Nope in " DDS_TEST_DATA "/profiles.xml"},
  };
  for (const auto& c : cases) {
    auto dax = std::make_shared<DdsDax>();
    try {
      dax->getDomainParticipant(uri, c.properties);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << c.text;
    } catch (const DaxException& e) {
      EXPECT_EQ(e.what(), c.text);
    }
  }
}

TEST_F(DdsParticipantTest, TopicsAreSharedAsProxiesOfOneType) {
  auto participant = std::make_shared<DdsDax>()->getDomainParticipant(uri, {});
  TypeSupport word(new WordType());
  TypeSupport other(new WordType("test::Other"));
  ASSERT_EQ(word.register_type(participant.get()), ReturnCode_t::RETCODE_OK);
  ASSERT_EQ(other.register_type(participant.get()), ReturnCode_t::RETCODE_OK);
  // A second type support object of the same type registers as the same type.
  TypeSupport again(new WordType());
  EXPECT_EQ(again.register_type(participant.get()), ReturnCode_t::RETCODE_OK);

  // The second call finds the topic made by the first, under the same name and type.
  Topic* created = util::dds::findOrCreateTopic(*participant, "shared", "test::Word", nullptr);
  Topic* found = util::dds::findOrCreateTopic(*participant, "shared", "test::Word", nullptr);
  ASSERT_NE(created, nullptr);
  ASSERT_NE(found, nullptr);
  try {
    // Same name with another registered type: findOrCreateTopic deletes its found reference and
    // throws runtime_error.
    util::dds::findOrCreateTopic(*participant, "shared", "test::Other", nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Topic shared exists with type test::Word, not test::Other");
  }
  // Each holder deletes its own reference, in any order; the name stays taken until the last.
  EXPECT_EQ(participant->delete_topic(created), ReturnCode_t::RETCODE_OK);
  // With one of the two references deleted the description is still there.
  EXPECT_NE(participant->lookup_topicdescription("shared"), nullptr);
  EXPECT_EQ(participant->delete_topic(found), ReturnCode_t::RETCODE_OK);
  EXPECT_EQ(participant->lookup_topicdescription("shared"), nullptr);
}

TEST_F(DdsParticipantTest, TwoParticipantsMeetOnLoopback) {
  // Two middleware objects: two participants of the same domain.
  auto writerSide = std::make_shared<DdsDax>()->getDomainParticipant(uri, {});
  auto readerSide = std::make_shared<DdsDax>()->getDomainParticipant(uri, {});
  // Separate middleware objects never share a participant, even for the same domain and
  // properties.
  ASSERT_NE(writerSide, readerSide);
  TypeSupport type(new WordType());
  ASSERT_EQ(type.register_type(writerSide.get()), ReturnCode_t::RETCODE_OK);
  ASSERT_EQ(type.register_type(readerSide.get()), ReturnCode_t::RETCODE_OK);
  // Each participant has its own topic object; the two sides meet by topic name and type name.
  Topic* writerTopic = util::dds::findOrCreateTopic(*writerSide, "meet", "test::Word", nullptr);
  Topic* readerTopic = util::dds::findOrCreateTopic(*readerSide, "meet", "test::Word", nullptr);
  Publisher* publisher = writerSide->create_publisher(PUBLISHER_QOS_DEFAULT);
  Subscriber* subscriber = readerSide->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
  DataWriterQos writerQos = DATAWRITER_QOS_DEFAULT;
  // Reliable on both sides so the single sample is not lost.
  writerQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
  DataReaderQos readerQos = DATAREADER_QOS_DEFAULT;
  readerQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
  DataWriter* writer = publisher->create_datawriter(writerTopic, writerQos);
  DataReader* reader = subscriber->create_datareader(readerTopic, readerQos);
  ASSERT_TRUE(writer && reader);

  // Polls the match every 10 ms for up to 10 s; the loop also stops if the status call fails, and
  // the assert below then sees a zero count.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  PublicationMatchedStatus matched;
  while (writer->get_publication_matched_status(matched) == ReturnCode_t::RETCODE_OK && matched.current_count == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(matched.current_count, 1);
  Word sent{0xC0FFEEu};
  // Written only after the match, so the reader is known to the writer when the sample goes out.
  ASSERT_TRUE(writer->write(&sent));
  // Waits up to 10 s for the sample to arrive.
  ASSERT_TRUE(reader->wait_for_unread_message(eprosima::fastrtps::Duration_t(10, 0)));
  Word received;
  SampleInfo info;
  ASSERT_EQ(reader->take_next_sample(&received, &info), ReturnCode_t::RETCODE_OK);
  EXPECT_EQ(received.value, 0xC0FFEEu);

  // Children go first: writer and reader before their publisher and subscriber, and those before
  // the topics, since Fast DDS refuses to delete an entity that still has children.
  EXPECT_EQ(publisher->delete_datawriter(writer), ReturnCode_t::RETCODE_OK);
  EXPECT_EQ(subscriber->delete_datareader(reader), ReturnCode_t::RETCODE_OK);
  EXPECT_EQ(writerSide->delete_publisher(publisher), ReturnCode_t::RETCODE_OK);
  EXPECT_EQ(readerSide->delete_subscriber(subscriber), ReturnCode_t::RETCODE_OK);
  EXPECT_EQ(writerSide->delete_topic(writerTopic), ReturnCode_t::RETCODE_OK);
  EXPECT_EQ(readerSide->delete_topic(readerTopic), ReturnCode_t::RETCODE_OK);
}

}  // namespace
}  // namespace orv::dax
