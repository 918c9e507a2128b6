// What an asynchronous callback may do with the entities of its own participant. It runs on the
// participant's listener thread, where Fast DDS cannot make or delete a reader or writer: making
// one fails at once with a text that says so, closing one works (the deletion finishes off that
// thread), and the participant goes on delivering to its other readers either way.
#include <gtest/gtest.h>

#include <fastdds/dds/domain/DomainParticipantFactory.hpp>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "ProbeFixture.h"
#include "dax/util/DdsUtil.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;
using orv::dax::IllegalStateException;
using orv::dax::Uri;
using orv::dax::ps::DataEvent;
using orv::dax::ps::Subscriber;

const std::string kRefused =
    "A DDS entity cannot be made inside a DDS callback of its participant: make entities outside the callback. Uri: ";

enum class Kind { LISTENER, NOTIFIER };

// Participant P (the fixture's middleware object) holds the callback's subscriber of topic A, a
// witness subscriber of topic W, a publisher of topic B and a subscriber of topic C; participant
// Q (a second middleware object) publishes A and W.
struct Entities {
  std::shared_ptr<orv::dax::DdsDax> q;
  std::string base;
  std::unique_ptr<orv::dax::ps::Subscriber<Probe>> subject;  // A
  std::unique_ptr<orv::dax::ps::Subscriber<Probe>> witness;  // W
  std::unique_ptr<orv::dax::ps::Publisher<Probe>> otherPublisher;  // B
  std::unique_ptr<orv::dax::ps::Subscriber<Probe>> otherSubscriber;  // C
  std::unique_ptr<orv::dax::ps::Publisher<Probe>> made;  // D, by the callback in Q
  std::shared_ptr<Dax> p;

  Uri uri(const char* topic) const { return Uri("dds.ps:///" + base + "_" + topic); }
  std::string topicName(const char* topic) const { return base + "_" + topic; }
};

struct Case {
  const char* name;
  // Runs in the callback; the text it raised, or "nothing raised".
  std::function<std::string(Entities&, Subscriber<Probe>& own)> action;
  std::string expected;  // kRefused is followed by the URI of topic D
  const char* goneTopic;  // a topic P no longer holds afterwards
};

Dax::Properties quick() { return {{"dds.wait_for_ack.timeout_ms", "0"}}; }

std::shared_ptr<orv::dax::DdsDax> dds(const std::shared_ptr<Dax>& dax) {
  return std::static_pointer_cast<orv::dax::DdsDax>(dax);
}

// What making an entity of topic D in P with a factory of the binding raised.
template <class Entity>
std::string making(Entities& e, Entity* (*create)(const std::shared_ptr<orv::dax::DdsDax>&, const Uri&, const QoSList&,
                                                  const Dax::Properties&)) {
  return raised<IllegalStateException>([&] { delete create(dds(e.p), e.uri("D"), {}, quick()); });
}

const Case kCases[] = {
    {"MakesAPublisher",
     [](Entities& e, Subscriber<Probe>&) { return making(e, orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>); },
     kRefused, "D"},
    {"MakesASubscriber",
     [](Entities& e, Subscriber<Probe>&) { return making(e, orv::dax::ps::createDdsSubscriber<Probe, ProbeImpl>); },
     kRefused, "D"},
    {"MakesAMostRecentValueSubscriber",
     [](Entities& e, Subscriber<Probe>&) { return making(e, orv::dax::ps::createDdsMrvSubscriber<Probe, ProbeImpl>); },
     kRefused, "D"},
    {"MakesAPublisherOfAnotherParticipant",
     [](Entities& e, Subscriber<Probe>&) {
       return raised<IllegalStateException>([&] {
         e.made.reset(orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>(e.q, e.uri("D"), {}, quick()));
       });
     },
     "nothing raised", "D"},
    {"ClosesAnotherTopicsPublisher",
     [](Entities& e, Subscriber<Probe>&) { return raised<IllegalStateException>([&] { e.otherPublisher->close(); }); },
     "nothing raised", "B"},
    {"ClosesAnotherTopicsSubscriber",
     [](Entities& e, Subscriber<Probe>&) { return raised<IllegalStateException>([&] { e.otherSubscriber->close(); }); },
     "nothing raised", "C"},
    {"ClosesItsOwnSubscriber",
     [](Entities&, Subscriber<Probe>& own) { return raised<IllegalStateException>([&] { own.close(); }); },
     "nothing raised", "A"},
};

class CallbackEntitiesTest : public ProbeFixture, public ::testing::WithParamInterface<std::tuple<Case, Kind>> {};

TEST_P(CallbackEntitiesTest, CallbackActsAndTheParticipantGoesOnDelivering) {
  const Case& c = std::get<0>(GetParam());
  const Kind kind = std::get<1>(GetParam());
  Entities e;
  e.p = dax;
  e.q = std::make_shared<orv::dax::DdsDax>();
  e.base = std::string("CB_") + c.name + (kind == Kind::LISTENER ? "_listener" : "_notifier");
  const auto sub = [&](const std::shared_ptr<orv::dax::DdsDax>& m, const char* topic) {
    return std::unique_ptr<Subscriber<Probe>>(
        orv::dax::ps::createDdsSubscriber<Probe, ProbeImpl>(m, e.uri(topic), {}, quick()));
  };
  const auto pub = [&](const std::shared_ptr<orv::dax::DdsDax>& m, const char* topic) {
    return std::unique_ptr<orv::dax::ps::Publisher<Probe>>(
        orv::dax::ps::createDdsPublisher<Probe, ProbeImpl>(m, e.uri(topic), {}, quick()));
  };
  e.subject = sub(dax, "A");
  e.witness = sub(dax, "W");
  e.otherPublisher = pub(dax, "B");
  e.otherSubscriber = sub(dax, "C");
  auto publisherA = pub(e.q, "A");
  auto publisherW = pub(e.q, "W");
  auto participant = dax->getDomainParticipant(e.uri("A"), quick());

  std::promise<std::string> outcome;
  auto result = outcome.get_future();
  std::once_flag once;
  const auto act = [&](Subscriber<Probe>& own) {
    std::call_once(once, [&] { outcome.set_value(c.action(e, own)); });
  };
  auto subscription = kind == Kind::LISTENER
                          ? e.subject->subscribeAsync({}, [&](Subscriber<Probe>& s, const DataEvent<Probe>&) { act(s); })
                          : e.subject->subscribeAsync({}, [&](Subscriber<Probe>& s) { act(s); });
  ASSERT_TRUE(eventually(
      [&] {
        publishCounts(*publisherA, 1);
        return result.wait_for(0s) == std::future_status::ready;
      },
      60s))
      << "the callback did not finish";
  const std::string expected = c.expected == kRefused ? kRefused + e.uri("D").string() : c.expected;
  EXPECT_EQ(result.get(), expected);

  // P still delivers to its other reader, and lets go of what the callback closed or never made.
  EXPECT_TRUE(eventually(
      [&] {
        publishCounts(*publisherW, 1);
        return !e.witness->read(0).empty();
      },
      60s));
  if (e.made) {
    EXPECT_NO_THROW(publishCounts(*e.made, 1));
  }
  EXPECT_TRUE(eventually([&] { return participant->lookup_topicdescription(e.topicName(c.goneTopic)) == nullptr; }));
  if (std::string(c.goneTopic) == "B") {
    EXPECT_EQ(raised<IllegalStateException>([&] { publishCounts(*e.otherPublisher, 1); }),
              "Entity closed Uri: " + e.uri("B").string());
  }

  // Nothing stays behind: both participants are deleted once their last holders go.
  subscription.reset();
  e = Entities();
  publisherA.reset();
  publisherW.reset();
  const int domain = orv::dax::util::dds::domainId({});
  dax.reset();
  participant.reset();
  // Deleted once the deletions that still hold it are done; a participant that holds anything
  // is refused by Fast DDS and stays.
  EXPECT_TRUE(eventually([&] {
    return eprosima::fastdds::dds::DomainParticipantFactory::get_instance()->lookup_participant(domain) == nullptr;
  })) << "a participant of domain " << domain << " is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, CallbackEntitiesTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Kind::LISTENER, Kind::NOTIFIER)),
                         [](const ::testing::TestParamInfo<CallbackEntitiesTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Kind::LISTENER ? "_Listener" : "_Notifier");
                         });

}  // namespace
}  // namespace ddstest
