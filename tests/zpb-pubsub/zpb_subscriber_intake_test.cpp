// The queued subscriber's intake driven message by message: the test owns the socket the
// subscriber reads, so it decides what waits there and when it is read.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <zmq.hpp>

#include "LogCapture.h"
#include "ZpbTestSupport.h"
#include "brixlcsif/zpb/PsMeasurementsImpl.h"
#include "brixlcsif/zpb/brixlcsifTypeHashes.h"
#include "dax/ZpbDax.h"
#include "dax/ps/ZpbSubscriber.h"
#include "dax/util/ZpbUtil.h"
#include "zpb.pb.h"

namespace {

using namespace std::chrono_literals;
using orv::dax::ZpbDaxEvent;
using Ps = brixlcsif::PsMeasurements;
using PsImpl = brixlcsif::zpb::PsMeasurementsImpl;

// A subscriber that reads the test's socket instead of one from the back-end.
class OwnSocketSubscriber : public orv::dax::ps::ZpbSubscriber<Ps, PsImpl> {
 public:
  using ZpbSubscriber::ZpbSubscriber;
  void attach(std::shared_ptr<zmq::socket_t> socket) {
    events(socket, ZpbDaxEvent::REGISTERED);
    m_state.store(orv::dax::ps::internal::INITIALIZED);
  }
};

class ZpbSubscriberIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    zpbtest::quietLogs();
    const std::string address = "inproc://intake-" + std::to_string(reinterpret_cast<uintptr_t>(this));
    m_pub.bind(address);
    m_sub->set(zmq::sockopt::subscribe, "");
    m_sub->connect(address);
    // The subscription reaches the publisher asynchronously: probe until a message gets through.
    zmq::pollitem_t item{m_sub->handle(), 0, ZMQ_POLLIN, 0};
    zpbtest::eventually([&] {
      m_pub.send(zmq::str_buffer("probe"));
      return zmq::poll(&item, 1, 10ms) > 0;
    });
    zmq::message_t probe;
    while (m_sub->recv(probe, zmq::recv_flags::dontwait)) {
    }
    m_subscriber = std::make_shared<OwnSocketSubscriber>(orv::dax::Uri("zpb.ps://127.0.0.1:1/PsMeasurements"),
                                                         std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>{},
                                                         orv::dax::Dax::Properties{}, m_dax);
  }

  void TearDown() override {
    m_subscriber->close();
    m_subscriber.reset();
  }

  // Sends a message whose data frame is `data` (default: the sample of `seed`) and waits,
  // bounded, until it can be read.
  void send(int seed, const std::string* data = nullptr) {
    brixlcsif::memory::PsMeasurementsMemory memory;
    brixlcsif::memory::fill(memory, seed);
    PsImpl sample;
    static_cast<Ps&>(sample) = memory;
    zmq::message_t bytes;
    ASSERT_TRUE(sample.toByteArray(bytes));
    orv::dax::zpb::rr::ZpbHeader header;
    header.set_source_timestamp(1.0);
    header.set_type_hash(static_cast<uint32_t>(orv::dax::ps::ZpbTypeHash<Ps>::value));
    m_pub.send(zmq::buffer(m_frame0), zmq::send_flags::sndmore);
    m_pub.send(zmq::buffer(header.SerializeAsString()), zmq::send_flags::sndmore);
    if (data) {
      m_pub.send(zmq::buffer(*data), zmq::send_flags::none);
    } else {
      m_pub.send(bytes, zmq::send_flags::none);
    }
    ++m_sent;
  }

  // Seeds of the queued samples, oldest first; takes them out.
  std::vector<int> queuedSeeds() {
    std::vector<int> seeds;
    for (const auto& s : m_subscriber->read(0)) seeds.push_back(zpbtest::seedOf(*s, {1, 2, 3, 4, 5}));
    return seeds;
  }

  // Waits until the socket has a message to read.
  bool readable() {
    zmq::pollitem_t item{m_sub->handle(), 0, ZMQ_POLLIN, 0};
    return zmq::poll(&item, 1, 5000ms) == 1;
  }

  std::shared_ptr<orv::dax::ZpbDax> m_dax = std::make_shared<orv::dax::ZpbDax>();
  const std::string m_frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/PsMeasurements"));
  zmq::socket_t m_pub{m_dax->context(), zmq::socket_type::pub};
  std::shared_ptr<zmq::socket_t> m_sub = std::make_shared<zmq::socket_t>(m_dax->context(), zmq::socket_type::sub);
  std::shared_ptr<OwnSocketSubscriber> m_subscriber;
  int m_sent = 0;
};

TEST_F(ZpbSubscriberIntake, ReadDataTakesOneMessagePerCall) {
  zpbtest::LogCapture log("daxZpbSubscriber", log4cplus::WARN_LOG_LEVEL);
  send(1);
  ASSERT_TRUE(readable());
  m_subscriber->readData();  // not initialised yet: nothing is read
  EXPECT_EQ(log.texts(log4cplus::WARN_LOG_LEVEL),
            std::vector<std::string>{"Read data was called in INITIALIZING or CLOSED state. Ignoring..."});
  EXPECT_TRUE(queuedSeeds().empty());

  m_subscriber->attach(m_sub);
  send(2);
  send(3);
  for (const std::vector<int>& expected : {std::vector<int>{1}, {2}, {3}, {}}) {
    m_subscriber->readData();
    EXPECT_EQ(queuedSeeds(), expected);
  }
}

TEST_F(ZpbSubscriberIntake, EachSampleTheQueueRefusesIsLoggedAloneAndTheBatchGoesOn) {
  m_subscriber->attach(m_sub);
  // A filter instance of another binding makes the queue raise for every sample it is offered.
  auto foreign = std::make_shared<brixlcsif::memory::PsMeasurementsMemory>();
  auto subscription = m_subscriber->subscribeAsync(orv::dax::ps::DataEventFilter<Ps>().setInstance(foreign),
                                                   [](orv::dax::ps::Subscriber<Ps>&, const orv::dax::ps::DataEvent<Ps>&) {});
  for (int seed = 1; seed <= 3; ++seed) send(seed);
  ASSERT_TRUE(readable());  // inproc: the messages wait together once the first does
  std::shared_ptr<zmq::socket_t> socket = m_sub;
  {
    zpbtest::LogCapture log("daxZpbSubscriber", log4cplus::WARN_LOG_LEVEL);
    EXPECT_TRUE(m_subscriber->events(socket, ZpbDaxEvent::POLLER_READABLE));
    const std::string refused =
        "Failed to process message. msg:data type for instance or value is incorrect. Not a Dax supported type";
    EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL), (std::vector<std::string>{refused, refused, refused}));
  }
  subscription->close();
  send(4);
  ASSERT_TRUE(readable());
  EXPECT_TRUE(m_subscriber->events(socket, ZpbDaxEvent::POLLER_READABLE));
  EXPECT_EQ(queuedSeeds(), std::vector<int>{4});
}

TEST_F(ZpbSubscriberIntake, AMessageLackingRequiredFieldsWritesNothingToTheErrorOutput) {
  m_subscriber->attach(m_sub);
  const std::string lacking;  // every required field missing
  send(1, &lacking);
  send(2);
  ASSERT_TRUE(readable());
  zpbtest::LogCapture log("daxZpbSubscriber", log4cplus::WARN_LOG_LEVEL);
  ::testing::internal::CaptureStderr();
  m_subscriber->readData();
  m_subscriber->readData();
  const std::string errorOutput = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errorOutput, "");
  EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL),
            std::vector<std::string>{"Failed to process message. msg:Parsing zpbDataEntity failed for ZpbSubscriber socket:" +
                                     orv::dax::util::getSubscriberId(m_frame0)});
  EXPECT_EQ(queuedSeeds(), std::vector<int>{2});
}

}  // namespace
