// Messages a subscriber must refuse or repair, each followed by a good one that must arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "ZpbEndToEndFixture.h"
#include "dax/util/ZpbUtil.h"

namespace {

using namespace std::chrono_literals;
using orv::dax::QapFactory;
using orv::dax::ps::DataEvent;
using orv::dax::ps::DataEventFilter;
using zpbtest::ZpbEndToEnd;
using zpbtest::hasSeed;
using Ps = brixlcsif::PsMeasurements;

// One kind of odd message the peer sends on request, with what the queued subscriber must do with
// it.
struct Case {
  const char* kind;
  // ERROR entry of the queued subscriber (empty: none); {frame0}, {id} and {received} are
  // replaced by the subscriber's frame 0 in hex, its id and the received frame 0 in hex.
  std::string error;
  // Whether the odd message itself is delivered, and with which source timestamp.
  bool delivered;
  // A negative stamp means the timestamp is not checked, as for extra_frame.
  double stamp;
};

// Cases run in this order and each one takes the next seed, so case i uses seed 10 + i.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"topic_mismatch", "Topic Id mismatch on received frame, expected: {frame0} received: {received}", false, 0},
      {"only_topic", "Failed to process message. msg:Missing frames in message", false, 0},
      {"no_data", "Failed to process message. msg:Missing frames in message", false, 0},
      {"bad_header", "Failed to process message. msg:Parsing zpbHeader failed for {kind} socket:{id}", false, 0},
      {"wrong_hash",
       "Failed to process message. msg:Remote data entity type hash does not match (-1832130106 != -1832130105).",
       false, 0},
      {"no_hash", "Failed to process message. msg:Remote data entity type hash does not match (-1832130106 != 0).",
       false, 0},
      {"bad_data", "Failed to process message. msg:Parsing zpbDataEntity failed for {kind} socket:{id}", false, 0},
      {"empty_data", "Failed to process message. msg:Parsing zpbDataEntity failed for {kind} socket:{id}", false, 0},
      {"extra_frame", "", true, -1},
      {"no_timestamp", "", true, 0.0},
      {"nan_timestamp", "", true, 0.0},
      {"inf_timestamp", "", true, 0.0},
      {"huge_timestamp", "", true, 0.0},
  };
  return table;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains from is not
  // replaced again, and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string expectedError(const Case& c, const std::string& kind) {
  const std::string frame0 = orv::dax::util::createFrame0(orv::dax::util::topicNameHash("/PsMeasurements"));
  std::string text = replaceAll(c.error, "{frame0}", orv::dax::util::hexStr(frame0));
  // The mismatching frame is expected to be the subscriber's frame 0 followed by the two bytes 01
  // 02.
  text = replaceAll(text, "{received}", orv::dax::util::hexStr(frame0 + std::string("\x01\x02", 2)));
  text = replaceAll(text, "{id}", orv::dax::util::getSubscriberId(frame0));
  return replaceAll(text, "{kind}", kind);
}

class ZpbMalformed : public ZpbEndToEnd {};

TEST_F(ZpbMalformed, QueuedSubscriberDropsBadMessagesWholeAndReadsTheNextOne) {
  auto sub = subscriber<Ps>();
  waitJoined(*sub);
  int seed = 10;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.kind);
    zpbtest::LogCapture log("daxZpbSubscriber", log4cplus::WARN_LOG_LEVEL);
    raw<Ps>(c.kind, seed);
    // Every odd message is followed by a good sample with seed. A delivered odd message arrives
    // first and carries seed + 1000, so two events are expected instead of one.
    const size_t expected = c.delivered ? 2 : 1;
    std::vector<std::shared_ptr<DataEvent<Ps>>> events;
    // readDataEvents waits up to 5 s and returns how many events it read, which must equal
    // expected.
    ASSERT_EQ(sub->readDataEvents(DataEventFilter<Ps>(), events, expected, 5000ms), expected);
    EXPECT_TRUE(hasSeed(*events.back()->getData(), seed));
    if (c.delivered) {
      EXPECT_TRUE(hasSeed(*events.front()->getData(), seed + 1000));
      if (c.stamp >= 0) {
        EXPECT_EQ(events.front()->getSourceTimestamp(), c.stamp);
      }
    }
    std::vector<std::string> errors;
    if (!c.error.empty()) errors.push_back(expectedError(c, "ZpbSubscriber"));
    // WARN and above are captured, but only ERROR entries are compared; an empty vector means none
    // may appear.
    EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL), errors);
    ++seed;
  }
  std::this_thread::sleep_for(50ms);
  // After all cases nothing extra may be left, so no part of a bad message turns up later as a
  // sample.
  EXPECT_TRUE(sub->read(0).empty());
}

TEST_F(ZpbMalformed, MostRecentValueSubscriberDropsBadMessagesAndKeepsTheNextOne) {
  auto mrv = QapFactory::getInstance().getMrvSubscriber<Ps>(uri<Ps>(), {});
  waitJoined(*mrv);
  int seed = 10;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.kind);
    zpbtest::LogCapture log("daxZpbMrvSubscriber", log4cplus::WARN_LOG_LEVEL);
    raw<Ps>(c.kind, seed);
    // Waits until the single most recent value is the good sample of this case.
    ASSERT_TRUE(zpbtest::eventually([&] {
      auto values = mrv->readMostRecent(0ms);
      return values.size() == 1 && hasSeed(*values[0], seed);
    }));
    std::vector<std::string> errors;
    // This subscriber does not report messages of another topic.
    if (!c.error.empty() && std::string(c.kind) != "topic_mismatch") errors.push_back(expectedError(c, "subscriber"));
    EXPECT_EQ(log.texts(log4cplus::ERROR_LOG_LEVEL), errors);
    ++seed;
  }
}

TEST_F(ZpbMalformed, WithTheTypeHashCheckOffAnotherHashIsAccepted) {
  // With this property the type hash is not compared. The wrong_hash message then arrives first
  // with seed 1005, followed by the good one with seed 5.
  auto sub = subscriber<Ps>({}, {{"zpb.ps.disableTypeHashCheck", "1"}});
  waitJoined(*sub);
  raw<Ps>("wrong_hash", 5);
  std::vector<std::shared_ptr<DataEvent<Ps>>> events;
  ASSERT_EQ(sub->readDataEvents(DataEventFilter<Ps>(), events, 2, 5000ms), 2u);
  EXPECT_TRUE(hasSeed(*events[0]->getData(), 1005));
  EXPECT_TRUE(hasSeed(*events[1]->getData(), 5));
}

}  // namespace
