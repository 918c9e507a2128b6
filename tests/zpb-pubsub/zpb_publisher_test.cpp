// Publisher and subscriber life cycle and error texts, in one process over real sockets.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "ZpbTestSupport.h"
#include "brixlcsif/zpb/PsMeasurementsImpl.h"
#include "brixlcsif/zpb/brixlcsifTypeHashes.h"
#include "dax/DaxException.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ZpbDax.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/ZpbPublisher.h"
#include "dax/ps/qos/QoS.h"
#include "brix/testing/Raised.h"

namespace {

using brix::testing::raised;

using namespace std::chrono_literals;
using orv::dax::QapFactory;
using orv::dax::Uri;
using orv::dax::ZpbDax;
using Ps = brixlcsif::PsMeasurements;
using QoSList = std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>;

// Text of the IllegalStateException raised when a sample did not come from the publisher's own
// createDataEntity; the same text is logged at ERROR.
const char* const kForeign = "data type for instance or value is incorrect. Not a Zpb supported type";

class ZpbPublisherTest : public ::testing::Test {
 protected:
  // Each test binds its own free port. m_dax is the ZpbDax registered as "zpb", used for
  // registration counts and for building a publisher directly.
  void SetUp() override {
    zpbtest::quietLogs();
    m_base = zpbtest::loopbackBase(zpbtest::freePort());
    orv::dax::loadDaxForUri(m_base + "/x");
    m_dax = std::dynamic_pointer_cast<ZpbDax>(QapFactory::getInstance().getDax("zpb"));
    ASSERT_NE(m_dax, nullptr);
  }

  // uri("Other") gives a second topic on the same base, so its publisher does not clash with the
  // default one.
  Uri uri(const std::string& topic = "PsMeasurements") const { return Uri(m_base + "/" + topic); }

  std::string m_base;
  std::shared_ptr<ZpbDax> m_dax;
};

TEST_F(ZpbPublisherTest, RefusalsCarryTheirExactTexts) {
  auto publisher = QapFactory::getInstance().getPublisher<Ps>(uri(), {});
  auto sample = publisher->createDataEntity();
  brixlcsif::memory::fill(*sample, 1);
  brixlcsif::memory::PsMeasurementsMemory foreign;
  brixlcsif::memory::fill(foreign, 1);

  // Nobody subscribes: the sample is dropped, the call succeeds.
  EXPECT_NO_THROW(publisher->publish(*sample, 0ms));
  // The same holds for the overload that also takes a source timestamp, here 12.5.
  EXPECT_NO_THROW(publisher->publish(12.5, *sample, 100ms));

  // A negative timeout is refused with a DaxException carrying this text.
  EXPECT_EQ(raised<orv::dax::DaxException>([&] { publisher->publish(*sample, -1ms); }),
            "negative timeout given to publish");
  {
    zpbtest::LogCapture log("daxZpbPublisher", log4cplus::ERROR_LOG_LEVEL);
    // A plain memory object, filled just like the sample but not made by createDataEntity, is
    // refused.
    EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->publish(foreign, 100ms); }), kForeign);
    EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL), std::vector<std::string>{kForeign});
  }
  {
    zpbtest::LogCapture log("daxZpbInstancePublisher", log4cplus::ERROR_LOG_LEVEL);
    EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->createInstancePublisher(foreign); }),
              kForeign);
    EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL), std::vector<std::string>{kForeign});
  }

  // The instance publisher takes the sample's contents: its createDataEntity returns data with
  // seed 1.
  auto instance = publisher->createInstancePublisher(*sample);
  EXPECT_TRUE(zpbtest::hasSeed(*instance->createDataEntity(), 1));
  EXPECT_NO_THROW(instance->publish(*sample, 10ms));
  EXPECT_EQ(instance->getDax(), publisher->getDax());

  publisher->close();
  // A second close must neither throw nor change anything.
  publisher->close();
  const std::string closed = "Entity closed";
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->publish(*sample, 10ms); }), closed);
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->publish(1.0, *sample, 10ms); }), closed);
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->createDataEntity(); }), closed);
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { publisher->createInstancePublisher(*sample); }), closed);
  // Closing the publisher also closes the instance publishers made from it, and they report their
  // own text.
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { instance->publish(*sample, 10ms); }),
            "InstanceZpbPublisher closed");
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { instance->createDataEntity(); }),
            "InstanceZpbPublisher closed");
  // getDax still answers after close.
  EXPECT_NE(publisher->getDax(), nullptr);
}

TEST_F(ZpbPublisherTest, ClosingAnInstancePublisherLeavesThePublisherOpen) {
  auto publisher = QapFactory::getInstance().getPublisher<Ps>(uri(), {});
  auto sample = publisher->createDataEntity();
  brixlcsif::memory::fill(*sample, 2);
  auto instance = publisher->createInstancePublisher(*sample);
  instance->close();
  // Closing twice is harmless, and the publisher that made the instance stays usable.
  instance->close();
  EXPECT_EQ(raised<orv::dax::IllegalStateException>([&] { instance->publish(*sample, 10ms); }),
            "InstanceZpbPublisher closed");
  EXPECT_NO_THROW(publisher->publish(*sample, 10ms));
}

TEST_F(ZpbPublisherTest, FactoriesRefuseAUriOfAnotherProfile) {
  using Factory = void* (*)(const Uri&, const QoSList&, const orv::dax::Dax::Properties&,
                            const std::shared_ptr<ZpbDax>&);
  const Uri wrong("zpb.rr://127.0.0.1:5555/PsMeasurements");
  for (const char* role : {"Publisher", "Subscriber", "MrvSubscriber"}) {
    SCOPED_TRACE(role);
    auto factory = reinterpret_cast<Factory>(
        orv::dax::plugin::findFactory("zpb", "brixlcsif", role, "brixlcsif_PsMeasurements"));
    zpbtest::LogCapture log("daxZpbBasePubSub", log4cplus::ERROR_LOG_LEVEL);
    // A zpb.rr URI belongs to another profile. Each factory must refuse it with this exact text
    // and log one ERROR entry.
    EXPECT_EQ(raised<orv::dax::DaxException>([&] { factory(wrong, {}, {}, m_dax); }),
              "Uri zpb.rr://127.0.0.1:5555/PsMeasurements is not Zpb PubSub profile");
    EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL).size(), 1u);
  }
}

TEST_F(ZpbPublisherTest, NoRegistrationOutlivesItsEntity) {
  // Counts are compared with the value at the start, not with zero.
  const int before = m_dax->registrationCount();
  // Polls for up to 2 s, so a registration that goes away some time after the reset still counts
  // as gone.
  auto settlesAt = [&](int n) { return zpbtest::eventually([&] { return m_dax->registrationCount() == n; }, 2000ms); };

  auto mrv = QapFactory::getInstance().getMrvSubscriber<Ps>(uri(), {});
  EXPECT_TRUE(settlesAt(before + 1));
  // An entity dropped without close must still give up its registration.
  mrv.reset();  // never closed
  EXPECT_TRUE(settlesAt(before));

  auto sub = QapFactory::getInstance().getSubscriber<Ps>(uri(), {});
  EXPECT_TRUE(settlesAt(before + 1));
  sub.reset();
  EXPECT_TRUE(settlesAt(before));

  // The instance publisher keeps the shared publisher, and its registration, alive.
  auto publisher = QapFactory::getInstance().getPublisher<Ps>(uri(), {});
  EXPECT_TRUE(settlesAt(before + 1));
  auto sample = publisher->createDataEntity();
  brixlcsif::memory::fill(*sample, 3);
  auto instance = publisher->createInstancePublisher(*sample);
  // Releasing the publisher handle must not drop the registration while the instance publisher
  // still holds the publisher.
  publisher.reset();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_dax->registrationCount(), before + 1);
  EXPECT_NO_THROW(instance->publish(*sample, 10ms));
  instance.reset();
  EXPECT_TRUE(settlesAt(before));
}

TEST_F(ZpbPublisherTest, SlowJoinerDelayHoldsTheFactoryBack) {
  const auto start = std::chrono::steady_clock::now();
  // With a delay of 250, getPublisher returns no sooner than 250 ms after the call.
  auto publisher = QapFactory::getInstance().getPublisher<Ps>(uri(), {}, {{"zpb.ps.slowJoinerDelayMs", "250"}});
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  // A value that is not a number is refused with the exact text, even though the default delay is
  // valid.
  EXPECT_EQ(raised<orv::dax::DaxException>([&] {
              QapFactory::getInstance().getPublisher<Ps>(uri("Other"), {}, {{"zpb.ps.slowJoinerDelayMs", "soon"}});
            }),
            "invalid value for DAX property \"zpb.ps.slowJoinerDelayMs\": soon");
}

TEST_F(ZpbPublisherTest, TheMiddlewaresPropertiesAreTheDefaultsOfItsEntities) {
  auto& factory = QapFactory::getInstance();
  // The dax is registered again with the delay set at load. Entities made without the property
  // take it as their default, while a per-entity value is still checked.
  factory.unregisterDax("zpb");
  factory.registerDax("zpb", orv::dax::loadDax("zpb", {{"zpb.ps.slowJoinerDelayMs", "250"}}));
  const auto start = std::chrono::steady_clock::now();
  auto publisher = factory.getPublisher<Ps>(uri(), {});
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_EQ(raised<orv::dax::DaxException>([&] {
              factory.getPublisher<Ps>(uri("Other"), {}, {{"zpb.ps.slowJoinerDelayMs", "later"}});
            }),
            "invalid value for DAX property \"zpb.ps.slowJoinerDelayMs\": later");
  publisher.reset();
  // Unregistered at the end so the delayed middleware does not stay registered.
  factory.unregisterDax("zpb");
}

TEST_F(ZpbPublisherTest, SubscriberInTheSameProcessReceivesThePublishersSamples) {
  auto publisher = QapFactory::getInstance().getPublisher<Ps>(uri(), {});
  auto sub = QapFactory::getInstance().getSubscriber<Ps>(uri(), {});
  auto sample = publisher->createDataEntity();
  brixlcsif::memory::fill(*sample, 4);
  std::vector<std::shared_ptr<Ps>> got;
  // Publishes again on each try, since the subscription joins some time after it is made.
  ASSERT_TRUE(zpbtest::eventually([&] {
    publisher->publish(*sample, 10ms);
    for (auto& s : sub->read(0)) got.push_back(s);
    return !got.empty();
  }));
  EXPECT_TRUE(zpbtest::hasSeed(*got[0], 4));
}

// Each round makes a publisher and a subscriber, gets a sample across and closes both; the
// next round binds the endpoint again at once.
TEST_F(ZpbPublisherTest, AClosedPublishersEndpointCanBeBoundAgainAtOnce) {
  struct Case {
    const char* name;
    bool subscriberClosedLast;
    int rounds;
  };
  // Both close orders are tried, 500 rounds and 100 rounds, on the same endpoint.
  const Case cases[] = {{"subscriber closed last", true, 500}, {"publisher closed last", false, 100}};
  auto& factory = QapFactory::getInstance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int failures = 0;
    std::string firstFailure;
    for (int round = 0; round < c.rounds; ++round) {
      std::shared_ptr<orv::dax::ps::Publisher<Ps>> publisher;
      // A failed bind is counted instead of ending the test, so the assertion at the end reports
      // the total and the first message.
      try {
        publisher = factory.getPublisher<Ps>(uri(), {});
      } catch (const orv::dax::DaxException& e) {
        if (failures++ == 0) firstFailure = e.what();
        continue;
      }
      auto sub = factory.getSubscriber<Ps>(uri(), {});
      auto sample = publisher->createDataEntity();
      brixlcsif::memory::fill(*sample, round);
      std::vector<std::shared_ptr<orv::dax::ps::DataEvent<Ps>>> events;
      ASSERT_TRUE(zpbtest::eventually([&] {
        publisher->publish(*sample, 10ms);
        // Default filter, at most one event and a 2 ms wait per try.
        return sub->readDataEvents({}, events, 1, 2ms) > 0;
      })) << "round " << round;
      if (c.subscriberClosedLast) {
        publisher->close();
        sub->close();
      } else {
        sub->close();
        publisher->close();
      }
    }
    EXPECT_EQ(failures, 0) << "first: " << firstFailure;
  }
}

// A publisher whose socket fails or refuses one frame of the next message, as told.
class FailingPublisher : public orv::dax::ps::ZpbPublisher<Ps, brixlcsif::zpb::PsMeasurementsImpl> {
 public:
  // None sends the frame normally; Error throws zmq::error_t(EINTR) from the send; Refuse returns
  // false as if the socket had not taken the frame.
  enum class Failure { None, Error, Refuse };
  using ZpbPublisher::ZpbPublisher;

  // Arms one failure for the next frame whose trace text contains frame. Nothing guards these
  // fields, so it is only called from the test thread between publishes.
  void failOnce(const std::string& frame, Failure failure) {
    m_frame = frame;
    m_failure = failure;
  }

 protected:
  bool sendFrame(zmq::message_t& frame, zmq::send_flags flags, const char* traceText) override {
    // Frames are matched by a substring of their trace text, such as "zpbHeaderFrameMsg".
    if (m_failure != Failure::None && std::string(traceText).find(m_frame) != std::string::npos) {
      const Failure failure = m_failure;
      // The failure is disarmed before it acts, so only one frame fails and a retry of that frame
      // goes through.
      m_failure = Failure::None;
      if (failure == Failure::Error) throw zmq::error_t(EINTR);
      return false;
    }
    return ZpbPublisher::sendFrame(frame, flags, traceText);
  }

 private:
  std::string m_frame;
  Failure m_failure = Failure::None;
};

TEST_F(ZpbPublisherTest, AMessageBrokenOffAfterItsFirstFrameNeverSpoilsTheNext) {
  using Failure = FailingPublisher::Failure;
  struct Case {
    const char* frame;
    Failure failure;
    std::chrono::milliseconds timeout;
    const char* raised;  // empty: none
    bool delivered;      // whether the broken-off sample arrives all the same
  };
  // Expected outcomes: an error with a 0 ms timeout raises "timeout" and the sample is lost. With
  // 500 ms the failed frame is sent again and the sample arrives. A refusal drops the sample
  // without raising anything.
  const Case cases[] = {
      {"zpbHeaderFrameMsg", Failure::Error, 0ms, "timeout", false},
      {"zpbDataEntityMsg", Failure::Error, 0ms, "timeout", false},
      {"zpbHeaderFrameMsg", Failure::Error, 500ms, "", true},
      {"zpbDataEntityMsg", Failure::Error, 500ms, "", true},
      {"zpbHeaderFrameMsg", Failure::Refuse, 500ms, "", false},
      {"zpbDataEntityMsg", Failure::Refuse, 500ms, "", false},
  };
  // Built directly so that its sendFrame override is used; init() is called before any publish.
  auto publisher = std::make_shared<FailingPublisher>(uri(), QoSList{}, orv::dax::Dax::Properties{}, m_dax);
  publisher->init();
  auto sub = QapFactory::getInstance().getSubscriber<Ps>(uri(), {});
  auto sample = publisher->createDataEntity();
  brixlcsif::memory::fill(*sample, 1);
  ASSERT_TRUE(zpbtest::eventually([&] {
    publisher->publish(*sample, 10ms);
    return !sub->read(0).empty();
  }));
  // Drains late probes so each case sees only its own two seeds.
  std::this_thread::sleep_for(50ms);
  sub->read(0);

  int seed = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.frame) + (c.failure == Failure::Error ? " error " : " refused ") +
                 std::to_string(c.timeout.count()) + " ms");
    brixlcsif::memory::fill(*sample, seed);
    publisher->failOnce(c.frame, c.failure);
    // An empty raised text means the publish must not throw.
    if (*c.raised != '\0') {
      EXPECT_EQ(raised<orv::dax::TimeoutException>([&] { publisher->publish(*sample, c.timeout); }), c.raised);
    } else {
      EXPECT_NO_THROW(publisher->publish(*sample, c.timeout));
    }
    // The next sample, seed + 1, must arrive whole, so a message broken off halfway must not merge
    // with it.
    brixlcsif::memory::fill(*sample, seed + 1);
    publisher->publish(*sample, 100ms);
    std::vector<int> seeds;
    ASSERT_TRUE(zpbtest::eventually([&] {
      // Any sample that carries neither seed maps to -1000000 and makes the comparison below fail.
      for (auto& s : sub->read(0)) seeds.push_back(zpbtest::seedOf(*s, {seed, seed + 1}));
      return !seeds.empty() && seeds.back() == seed + 1;
    })) << "the next message did not arrive whole";
    EXPECT_EQ(seeds, (c.delivered ? std::vector<int>{seed, seed + 1} : std::vector<int>{seed + 1}));
    // Seeds step by 10, so each case uses its own pair: 10 and 11, then 20 and 21, and so on.
    seed += 10;
  }
}

}  // namespace
