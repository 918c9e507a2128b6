// Publisher, subscriber and most-recent-value subscriber of the DDS templates in one process:
// reads, loans, source timestamps and the error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "../zpb-pubsub/LogCapture.h"
#include "ProbeFixture.h"
#include "dax/DaxException.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;
using orv::dax::DaxException;
using orv::dax::IllegalStateException;

// A probe of another binding's class.
class ForeignProbe : public Probe {
 public:
  // Every member is a constant or does nothing. The class matters only as a Probe that is not the
  // binding's implementation, which publish must refuse.
  std::unique_ptr<Probe> clone() const override { return std::make_unique<ForeignProbe>(); }
  bool keyEquals(const Probe&) const override { return false; }
  std::unique_ptr<Probe> cloneKey() const override { return std::make_unique<ForeignProbe>(); }
  bool hasKey() const override { return false; }
  double getValue() const override { return 0; }
  void setValue(double) override {}
  uint32_t getCount() const override { return 0; }
  void setCount(uint32_t) override {}
};

using ReadWriteTest = ProbeFixture;

// Keeps the order of the samples, so comparing counts checks both content and delivery order.
std::vector<uint32_t> counts(const std::vector<std::shared_ptr<Probe>>& samples) {
  std::vector<uint32_t> out;
  for (const auto& s : samples) out.push_back(s->getCount());
  return out;
}

// read(3) must never return more than 3 samples. The later read(0) must return everything still
// waiting, including samples beyond the reader's cap.
TEST_F(ReadWriteTest, ReadTakesEveryWaitingSamplePastTheReaderCapAndReadNTakesAtMostN) {
  auto sub = subscriber();
  auto pub = publisher();
  publishCounts(*pub, 100);
  // The samples come through the transport, so they may still be arriving.
  std::vector<std::shared_ptr<Probe>> got;
  ASSERT_TRUE(eventually([&] {
    auto some = sub->read(3);
    EXPECT_LE(some.size(), 3u);
    got.insert(got.end(), some.begin(), some.end());
    return got.size() >= 3;
  }));
  ASSERT_TRUE(eventually([&] {
    auto more = sub->read(0);
    got.insert(got.end(), more.begin(), more.end());
    return got.size() >= 100;
  }));
  ASSERT_EQ(got.size(), 100u);
  // The expected sequence is 0, 1, ..., 99: any loss, duplicate or reordering fails the
  // comparison.
  std::vector<uint32_t> inOrder(100);
  std::iota(inOrder.begin(), inOrder.end(), 0u);
  EXPECT_EQ(counts(got), inOrder);
  publishCounts(*pub, 2);
  std::size_t huge = 0;  // a count beyond 32 bits is clamped, not narrowed to 0 (no limit) or less
  // 1 << 32 is 4294967296. Truncated to 32 bits it would be 0, the no-limit value, so this read
  // must still take at most what is waiting until both extra samples are counted.
  ASSERT_TRUE(eventually([&] { return (huge += sub->read(std::size_t(1) << 32).size()) == 2; }));
  EXPECT_DOUBLE_EQ(got.back()->getValue(), 49.5);
  // After the two extra samples are taken, nothing is left to read.
  EXPECT_TRUE(sub->read(0).empty());
}

TEST_F(ReadWriteTest, SourceTimestampReachesTheReaderAndUnusableOnesWriteNothing) {
  auto sub = subscriber();
  auto pub = publisher();
  auto sample = pub->createDataEntity();
  // NaN, infinity and the two out-of-range values must each throw and write nothing.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 3e9, -3e9}) {
    EXPECT_THROW(pub->publish(bad, *sample, 0ms), DaxException) << bad;
  }
  pub->publish(1700000000.25, *sample, 0ms);
  std::vector<std::shared_ptr<orv::dax::ps::DataEvent<Probe>>> events;
  // With a count of 0 and a timeout of 0, readDataEvents returns at once; the retry covers
  // transport delay.
  ASSERT_TRUE(eventually([&] { return sub->readDataEvents({}, events, 0, 0ms) > 0; }));
  // Exactly one event shows that none of the rejected publishes reached the reader.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_DOUBLE_EQ(events[0]->getSourceTimestamp(), 1700000000.25);
}

TEST_F(ReadWriteTest, ErrorTextsOfThePublisher) {
  auto pub = publisher();
  auto sample = pub->createDataEntity();
  const std::string u = uri.string();
  // The texts are compared exactly, including spacing: the timeout text has "Uri:" with no space,
  // while the closed-entity text below has "Uri: ".
  EXPECT_EQ(raised<DaxException>([&] { pub->publish(*sample, -1ms); }), "Negative timeout given to publish Uri:" + u);
  EXPECT_EQ(raised<IllegalStateException>([&] { pub->publish(ForeignProbe(), 0ms); }),
            "Data type for instance or value is incorrect. Not a DDS supported type");
  EXPECT_EQ(raised<IllegalStateException>([&] { pub->createInstancePublisher(*sample); }), "Key instance not created");
  // The rejected calls leave the publisher working.
  pub->publish(*sample, 0ms);  // still usable
  pub->close();
  // A second close must not throw.
  pub->close();
  EXPECT_EQ(raised<IllegalStateException>([&] { pub->publish(*sample, 0ms); }), "Entity closed Uri: " + u);
  const orv::dax::Uri rr("dds.rr:///PROBE_RR");
  // The dds.rr scheme is refused by the pub-sub publisher factory with a text that names the Uri.
  EXPECT_EQ(raised<DaxException>([&] { orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>(dax, rr, {}, props()); }),
            "Uri dds.rr:///PROBE_RR is not DDS PubSub profile");
}

TEST_F(ReadWriteTest, ErrorTextsOfTheSubscribers) {
  auto sub = subscriber();
  auto mrv = mrvSubscriber();
  auto key = sub->createDataEntity();
  const std::string u = uri.string();
  std::vector<std::shared_ptr<orv::dax::ps::DataEvent<Probe>>> events;
  // Each negative timeout is refused with a text that names the method it came from.
  EXPECT_EQ(raised<DaxException>([&] { sub->readDataEvents({}, events, 3, -1ms); }),
            "Negative timeout given to readDataEvents. Uri:" + u);
  EXPECT_EQ(raised<DaxException>([&] { sub->poll(0, -1ms); }), "Negative timeout given to poll. Uri:" + u);
  EXPECT_EQ(raised<DaxException>([&] { mrv->readMostRecent(-1ms); }),
            "Negative timeout given to Mrv subscriber readMostRecent. Uri:" + u);
  // The capture starts before the instance reads, so it records the ERROR entry that goes with the
  // thrown lookup failure.
  zpbtest::LogCapture log("daxDdsSubscriber");
  // The key entity was never published, so the lookup fails for both the copying and the loaning
  // instance read.
  EXPECT_EQ(raised<std::runtime_error>([&] { sub->readInstance(*key); }), "Lookup instance key failed code:0");
  EXPECT_EQ(raised<std::runtime_error>([&] { sub->loanedReadInstance(*key); }), "Lookup instance key failed code:0");
  EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "errMsg:Lookup instance key failed code:0"));
  // A subscription with an empty filter is registered first, so an asynchronous subscription with
  // an empty filter on the same subscriber overlaps it and is refused.
  auto subscription = sub->subscribe({}, [](auto&, auto&) {});
  EXPECT_EQ(raised<std::runtime_error>([&] { sub->subscribeAsync({}, [](auto&) {}); }),
            "Filter intersects with an already registered subscription");
  sub->close();
  // The second close only logs at DEBUG level.
  sub->close();
  EXPECT_TRUE(log.contains(log4cplus::DEBUG_LOG_LEVEL, "Subscriber already closed"));
  EXPECT_EQ(raised<IllegalStateException>([&] { sub->read(0); }), "Entity closed Uri: " + u);
  subscription->close();  // after its subscriber: only marks itself closed
  zpbtest::LogCapture mrvLog("daxDdsMrvSubscriber");
  mrv->close();
  mrv->close();
  EXPECT_TRUE(mrvLog.contains(log4cplus::DEBUG_LOG_LEVEL, "MrvSubscriber already closed"));
  // Reading after close throws instead of returning an empty result.
  EXPECT_THROW(mrv->readMostRecent(0ms), IllegalStateException);
}

TEST_F(ReadWriteTest, LoanedSampleOutlivesTheClosedSubscriber) {
  auto sub = subscriber();
  auto pub = publisher();
  // With nothing waiting, loanedRead returns null rather than an empty loan.
  EXPECT_EQ(sub->loanedRead(), nullptr);
  publishCounts(*pub, 2, 7);
  std::shared_ptr<orv::dax::ps::LoanedDataEntity<Probe>> loan;
  ASSERT_TRUE(eventually([&] { return (loan = sub->loanedRead()) != nullptr; }));
  EXPECT_EQ(loan->getData().getCount(), 7u);
  zpbtest::LogCapture log("daxDdsSubscriber");
  sub->close();
  sub.reset();
  // The loaned data stays readable after its subscriber is closed and destroyed. Closing the loan
  // twice must log no error.
  EXPECT_EQ(loan->getData().getCount(), 7u);
  loan->close();
  loan->close();
  loan.reset();
  EXPECT_TRUE(log.texts(log4cplus::ERROR_LOG_LEVEL).empty());
}

// The loan's reader still uses the topic after close: the topic must go after that reader, or
// the participant is left holding it.
TEST_F(ReadWriteTest, ALoanReturnedAfterCloseLeavesNothingInTheParticipant) {
  auto sub = subscriber();
  auto pub = publisher();
  publishCounts(*pub, 1, 4);
  std::shared_ptr<orv::dax::ps::LoanedDataEntity<Probe>> loan;
  ASSERT_TRUE(eventually([&] { return (loan = sub->loanedRead()) != nullptr; }));
  pub.reset();
  sub->close();
  sub.reset();
  // The topic stays registered in the participant while the loan lives and disappears once the
  // loan is released.
  auto participant = dax->getDomainParticipant(uri, props());
  const std::string topic = orv::dax::DdsUriHelper::topic(uri, true);
  EXPECT_NE(participant->lookup_topicdescription(topic), nullptr);
  EXPECT_EQ(loan->getData().getCount(), 4u);
  loan.reset();
  EXPECT_EQ(participant->lookup_topicdescription(topic), nullptr);
  participant.reset();
  zpbtest::LogCapture log("daxDds");
  // The middleware itself is released last, with its logger captured, to show that teardown
  // reports no error.
  dax.reset();
  EXPECT_TRUE(log.texts(log4cplus::ERROR_LOG_LEVEL).empty());
}

// Fast DDS 2.9 refuses the return of sequences it never lent, so a loaned read that found
// nothing, or failed before its take, must return nothing.
TEST_F(ReadWriteTest, LoanedReadsReturnOnlyLoansTheReaderMade) {
  using eprosima::fastrtps::types::ReturnCode_t;
  // The first half calls Fast DDS directly: take on an empty reader gives NO_DATA, and returning
  // that never-lent sequence gives PRECONDITION_NOT_MET. The binding must avoid that call.
  const auto participant = dax->getDomainParticipant(uri, props());
  eprosima::fastdds::dds::TypeSupport type(new probe::dds_::ProbeSamplePubSubType());
  ASSERT_EQ(type.register_type(participant.get()), ReturnCode_t::RETCODE_OK);
  // Naming the topic after the test keeps it apart from the binding's topic.
  auto* topic = participant->create_topic("PLAIN_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()), type.get_type_name(),
                                          eprosima::fastdds::dds::TOPIC_QOS_DEFAULT);
  ASSERT_NE(topic, nullptr);
  auto* ddsSubscriber = participant->create_subscriber(eprosima::fastdds::dds::SUBSCRIBER_QOS_DEFAULT);
  auto* reader = ddsSubscriber->create_datareader(topic, eprosima::fastdds::dds::DATAREADER_QOS_DEFAULT);
  ASSERT_NE(reader, nullptr);
  eprosima::fastdds::dds::LoanableSequence<probe::dds_::ProbeSample> samples;
  eprosima::fastdds::dds::SampleInfoSeq infos;
  EXPECT_EQ(reader->take(samples, infos, 1), ReturnCode_t::RETCODE_NO_DATA);
  EXPECT_EQ(reader->return_loan(samples, infos), ReturnCode_t::RETCODE_PRECONDITION_NOT_MET);
  // Deleted in reverse order of creation, because a DDS participant will not delete a topic or
  // subscriber that still has readers.
  ddsSubscriber->delete_datareader(reader);
  participant->delete_subscriber(ddsSubscriber);
  participant->delete_topic(topic);

  auto sub = subscriber();
  auto pub = publisher();
  zpbtest::LogCapture log("daxDdsSubscriber");
  // An empty loaned read and a failing instance loan follow. The only expected ERROR entry is the
  // lookup failure, so neither path may log a failed loan return.
  EXPECT_EQ(sub->loanedRead(), nullptr);
  EXPECT_THROW(sub->loanedReadInstance(*sub->createDataEntity()), std::runtime_error);
  publishCounts(*pub, 1, 3);
  std::shared_ptr<orv::dax::ps::LoanedDataEntity<Probe>> loan;
  ASSERT_TRUE(eventually([&] { return (loan = sub->loanedRead()) != nullptr; }));
  EXPECT_EQ(loan->getData().getCount(), 3u);
  loan->close();
  EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL), std::vector<std::string>{"errMsg:Lookup instance key failed code:0"});
}

TEST_F(ReadWriteTest, MostRecentValueKeepsTheLatestSampleForEveryCall) {
  auto mrv = mrvSubscriber();
  auto pub = publisher();
  EXPECT_TRUE(mrv->readMostRecent(0ms).empty());
  // Counts 10, 11 and 12 are published; only the most recent, 12, may remain, and it is returned
  // again on every call.
  publishCounts(*pub, 3, 10);
  ASSERT_TRUE(eventually([&] {
    auto got = mrv->readMostRecent(0ms);
    return got.size() == 1 && got[0]->getCount() == 12;
  }));
  EXPECT_EQ(mrv->readMostRecent(0ms)[0]->getCount(), 12u);
  // With a value already present, a 50 ms timeout is still waited out in full before one sample is
  // returned.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mrv->readMostRecent(50ms).size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

// The first publisher is closed and destroyed before the second publishes, so the shared topic
// must outlive the first entity.
TEST_F(ReadWriteTest, TwoEntitiesOfOneTopicShareItAndEitherMayGoFirst) {
  auto sub = subscriber();
  auto first = publisher();
  auto second = publisher();
  first->close();
  first.reset();
  publishCounts(*second, 1, 5);
  std::vector<std::shared_ptr<Probe>> got;
  ASSERT_TRUE(eventually([&] { return !(got = sub->read(0)).empty(); }));
  EXPECT_EQ(got[0]->getCount(), 5u);
}

// Count 1 is stamped 10 s in the past, well beyond the 100 ms latency, and must be dropped; only
// count 2 may arrive.
TEST_F(ReadWriteTest, LatencyQoSDropsSamplesOlderThanItAllows) {
  auto sub = subscriber({std::make_shared<orv::dax::ps::qos::Latency>(100ms)});
  auto pub = publisher();
  auto sample = pub->createDataEntity();
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  sample->setCount(1);
  pub->publish(now - 10.0, *sample, 0ms);
  sample->setCount(2);
  pub->publish(now, *sample, 0ms);
  std::vector<std::shared_ptr<Probe>> got;
  ASSERT_TRUE(eventually([&] { return !(got = sub->read(0)).empty(); }));
  EXPECT_EQ(counts(got), (std::vector<uint32_t>{2}));
}

TEST_F(ReadWriteTest, ProfileModeNamesTheProfileThatNoEntityCouldBeMadeFrom) {
  const std::string u = uri.string();
  // kind is the suffix of the profile-name property. publisherSide chooses which factory builds
  // the entities. The writer, subscriber and reader texts carry no Uri.
  struct Case {
    const char* kind;
    bool publisherSide;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"topic", true, "Failed to create topic with profile:nope Uri: " + u},
      {"publisher", true, "Failed to create publisher with profile:nope Uri: " + u},
      {"writer", true, "Failed to create writer with profile:nope"},
      {"subscriber", false, "Failed to create subscriber with profile:nope"},
      {"reader", false, "Failed to create reader with profile:nope"},
  };
  for (const auto& c : cases) {
    auto properties = props({{"dds.qos.profile.library", DDS_TEST_DATA "/lcs_profiles.xml"},
                             {"dds.qos.profile.name.topic", "lcs_topic"},
                             {"dds.qos.profile.name.publisher", "lcs_writer"},
                             {"dds.qos.profile.name.writer", "lcs_writer"},
                             {"dds.qos.profile.name.subscriber", "lcs_reader"},
                             {"dds.qos.profile.name.reader", "lcs_reader"}});
    // Only one profile name per case is replaced by "nope"; the others stay valid, so the failure
    // comes from that kind alone.
    properties[std::string("dds.qos.profile.name.") + c.kind] = "nope";
    const std::string text = raised<std::runtime_error>([&] {
      if (c.publisherSide) {
        // The factory returns a raw pointer; it is deleted in case creation does not throw.
        delete orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>(dax, uri, {}, properties);
      } else {
        delete orv::dax::ps::createDdsSubscriber<Probe, ProbeImpl>(dax, uri, {}, properties);
      }
    });
    EXPECT_EQ(text, c.text) << c.kind;
  }
}

// The DdsDax properties act as defaults for its entities. Its bad publisher profile makes creation
// fail when the entity's own properties leave it alone, and an entity property naming lcs_writer
// overrides it so creation succeeds.
TEST_F(ReadWriteTest, TheMiddlewaresPropertiesAreTheDefaultsOfItsEntities) {
  auto profiled = std::make_shared<orv::dax::DdsDax>(Dax::Properties{
      {"dds.qos.profile.library", DDS_TEST_DATA "/lcs_profiles.xml"}, {"dds.qos.profile.name.topic", "lcs_topic"},
      {"dds.qos.profile.name.publisher", "nope"}, {"dds.qos.profile.name.writer", "lcs_writer"}});
  EXPECT_EQ(raised<std::runtime_error>(
                [&] { delete orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>(profiled, uri, {}, props()); }),
            "Failed to create publisher with profile:nope Uri: " + uri.string());
  std::unique_ptr<orv::dax::ps::Publisher<Probe>> pub(orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>(
      profiled, uri, {}, props({{"dds.qos.profile.name.publisher", "lcs_writer"}})));
  EXPECT_NE(pub, nullptr);
}

TEST_F(ReadWriteTest, AReaderDeadlineNoWriterOffersIsReportedAsIncompatible) {
  zpbtest::LogCapture log("daxDdsSubscriptionReaderListener");
  // The reader requests a 100 ms deadline and the publisher is built with default QoS. The
  // reader's listener must log the mismatch at WARN level.
  auto sub = subscriber({std::make_shared<orv::dax::ps::qos::Deadline>(100ms)});
  auto pub = publisher();
  EXPECT_TRUE(eventually([&] { return log.contains(log4cplus::WARN_LOG_LEVEL, "Requested incompatible QoS "); }));
}

}  // namespace
}  // namespace ddstest
