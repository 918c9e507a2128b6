// The publishing thread of a data set against a recording publisher.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DataSetPublisher.h"
#include "dax/DaxException.h"
#include "LogCapture.h"
#include "toskstubif/memory/AltAzMemory.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using toskstub::DataSetPublisher;
using toskstubif::AltAz;

// Shared between the test and the publishing thread and guarded by mutex. While fail is set, every
// publish throws a timeout.
struct Record {
  std::mutex mutex;
  std::vector<double> alts;  // the published samples' alt
  std::vector<Clock::time_point> times;
  bool fail = false;

  // Takes the lock because the publishing thread appends to alts at the same time.
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return alts.size();
  }
};

// Records each sample's alt and arrival time instead of sending it anywhere. Only the plain
// publish overload is expected, always with the 25 ms timeout that the tests pass.
class RecordingPublisher : public orv::dax::ps::Publisher<AltAz> {
 public:
  explicit RecordingPublisher(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
  std::shared_ptr<AltAz> createDataEntity() override { return std::make_shared<toskstubif::memory::AltAzMemory>(); }
  std::shared_ptr<orv::dax::Dax> getDax() const override { return nullptr; }
  void publish(const AltAz& data, const std::chrono::milliseconds& timeout) override {
    EXPECT_EQ(timeout, 25ms);
    std::lock_guard<std::mutex> lock(m_record->mutex);
    // The throw happens before anything is appended, so a failed publish leaves the record
    // unchanged.
    if (m_record->fail) throw orv::dax::TimeoutException("timeout");
    m_record->alts.push_back(data.getAlt());
    m_record->times.push_back(Clock::now());
  }
  // The stamped overload counts as a test failure because the data set publisher must use only the
  // plain one.
  void publish(double, const AltAz&, const std::chrono::milliseconds&) override { ADD_FAILURE() << "stamped publish"; }
  void close() override {}
  std::unique_ptr<orv::dax::ps::InstancePublisher<AltAz>> createInstancePublisher(const AltAz&) override {
    return nullptr;
  }

 private:
  std::shared_ptr<Record> m_record;
};

// Samples at the given times; each one's alt is its index.
DataSetPublisher<AltAz>::Samples series(const std::vector<double>& times) {
  DataSetPublisher<AltAz>::Samples samples;
  for (size_t i = 0; i < times.size(); ++i) {
    auto s = std::make_shared<toskstubif::memory::AltAzMemory>();
    s->setAlt(static_cast<double>(i));
    s->setAz(20.0);
    // Samples are keyed by their stamps, so a repeated time would keep the later sample.
    samples[times[i]] = s;
  }
  return samples;
}

// Builds a publisher over the given stamps with the 25 ms timeout, a fixed URI and the AltAz
// formatter. It records into `record`, which is a fresh Record for each fixture unless one is
// passed in.
struct Fixture {
  explicit Fixture(const std::vector<double>& times, std::shared_ptr<Record> r = std::make_shared<Record>())
      : record(std::move(r)),
        publisher(std::make_unique<RecordingPublisher>(record), series(times), 25ms, "zpb.ps://127.0.0.1:1/T",
                  toskstub::FormatAltAz) {}

  // Stop must end the thread within 5 s. The future then yields true, whereas a data set that
  // ended on its own (empty, or after a failed publish) yields false.
  bool stopAndWait(std::future<bool>& done) {
    publisher.Stop();
    EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
    return done.get();
  }

  std::shared_ptr<Record> record;
  DataSetPublisher<AltAz> publisher;
};

// Polls every 5 ms for up to 10 s, so a stalled publisher fails the test instead of hanging it.
bool waitForCount(Record& record, size_t n) {
  const auto deadline = Clock::now() + 10s;
  while (record.count() < n && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return record.count() >= n;
}

// Each pause is asked for from its cycle's start, for the gap to the sample that follows.
TEST(DataSetPublisher, WalksForwardsAndBackAtThePaceOfTheStamps) {
  zpbtest::LogCapture log("toskstub.DataSetPublisher", log4cplus::INFO_LOG_LEVEL);
  auto record = std::make_shared<Record>();
  std::mutex mutex;
  Clock::time_point cycleStart;
  std::vector<Clock::duration> pauses;
  // The injected timing records each cycle's start in now. sleepUntil records the requested
  // deadline relative to that start and then sleeps only 1 ms, so the walk runs fast.
  toskstub::DataSetTiming timing;
  timing.now = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    // Assigning and returning in one step ties each recorded pause to the now() of its own cycle.
    return cycleStart = Clock::now();
  };
  timing.sleepUntil = [&](Clock::time_point until) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      pauses.push_back(until - cycleStart);
    }
    std::this_thread::sleep_for(1ms);
  };
  DataSetPublisher<AltAz> publisher(std::make_unique<RecordingPublisher>(record), series({10.0, 10.5, 12.0}), 25ms,
                                    "u", toskstub::FormatAltAz, timing);
  // true makes the walk turn back at each end. With false (see the calm-wait test) the walk makes
  // one forward pass and then publishes nothing more.
  auto done = publisher.PublishAsync(true);
  ASSERT_TRUE(waitForCount(*record, 7));
  publisher.Stop();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(done.get());
  std::lock_guard<std::mutex> recordLock(record->mutex);
  std::lock_guard<std::mutex> lock(mutex);
  // Stamps 10, 10.5 and 12 give alts 0 1 2, then back through 1 to 0, then forwards again, with
  // each end visited once per turn.
  EXPECT_EQ(std::vector<double>(record->alts.begin(), record->alts.begin() + 7),
            (std::vector<double>{0, 1, 2, 1, 0, 1, 2}));
  // Each pause is the gap from the current stamp to the next one on the walk. 10 to 10.5 is 500 ms
  // and 10.5 to 12 is 1500 ms; going back repeats the same gaps in reverse (1500, 500), and the
  // next forward pass starts over (500, 1500).
  const std::vector<Clock::duration> gaps = {500ms, 1500ms, 1500ms, 500ms, 500ms, 1500ms};
  ASSERT_GE(pauses.size(), gaps.size());
  EXPECT_EQ(std::vector<Clock::duration>(pauses.begin(), pauses.begin() + 6), gaps);
  EXPECT_EQ(log.texts(log4cplus::INFO_LOG_LEVEL),
            (std::vector<std::string>{"Start publishing AltAz", "Stopped publishing AltAz"}));
}

// On the real clock: a publish follows the one before by about its gap.
TEST(DataSetPublisher, PausesOnTheSteadyClock) {
  // Two samples 100 ms apart, so every pause is 100 ms on the real steady clock.
  Fixture f({0.0, 0.1});
  auto done = f.publisher.PublishAsync(true);
  ASSERT_TRUE(waitForCount(*f.record, 4));
  EXPECT_TRUE(f.stopAndWait(done));
  std::lock_guard<std::mutex> lock(f.record->mutex);
  // Three pauses of 100 ms; only the start of the first one is not seen here.
  EXPECT_GE(f.record->times[3] - f.record->times[0], 300ms - 50ms);
}

TEST(DataSetPublisher, DebugLineShowsValuesPeriodAndUri) {
  zpbtest::LogCapture log("toskstub.DataSetPublisher", log4cplus::DEBUG_LOG_LEVEL);
  auto record = std::make_shared<Record>();
  DataSetPublisher<AltAz>::Samples samples;
  auto s = std::make_shared<toskstubif::memory::AltAzMemory>();
  s->setAlt(10);
  s->setAz(20);
  samples[0.0] = s;
  // Both stamps share one sample object. Period is the gap to the next stamp, here 0.5 s.
  samples[0.5] = s;
  DataSetPublisher<AltAz> publisher(std::make_unique<RecordingPublisher>(record), samples, 25ms, "dds.ps:///X",
                                    toskstub::FormatAltAz);
  auto done = publisher.PublishAsync(true);
  ASSERT_TRUE(waitForCount(*record, 1));
  publisher.Stop();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  const auto lines = log.texts(log4cplus::DEBUG_LOG_LEVEL);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Published: AltAz Values: Alt: 10.000000 Az: 20.000000 Period: 0.5[s] Uri: dds.ps:///X");

  // Without a formatter the debug line has no Values part. 0.125 is exact in binary and prints as
  // written.
  DataSetPublisher<AltAz> bare(std::make_unique<RecordingPublisher>(record), {{0.0, s}, {0.125, s}}, 25ms, "u");
  log.clear();
  auto bareDone = bare.PublishAsync(true);
  ASSERT_TRUE(waitForCount(*record, 2));
  bare.Stop();
  ASSERT_EQ(bareDone.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(log.texts(log4cplus::DEBUG_LOG_LEVEL).at(0), "Published: AltAz Period: 0.125[s] Uri: u");
}

TEST(DataSetPublisher, AFailedPublishEndsTheDataSet) {
  zpbtest::LogCapture log("toskstub.DataSetPublisher", log4cplus::WARN_LOG_LEVEL);
  auto record = std::make_shared<Record>();
  record->fail = true;
  // Failing from the first publish, the thread ends by itself with false and logs exactly one
  // warning.
  Fixture f({0.0, 0.01}, record);
  auto done = f.publisher.PublishAsync(true);
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(done.get());
  EXPECT_EQ(log.texts(log4cplus::WARN_LOG_LEVEL), std::vector<std::string>{"Timeout occured during publish"});
}

TEST(DataSetPublisher, NothingToPublish) {
  zpbtest::LogCapture log("toskstub.DataSetPublisher", log4cplus::INFO_LOG_LEVEL);
  // With no samples the thread ends at once with false and logs the empty container.
  Fixture f({});
  auto done = f.publisher.PublishAsync(true);
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(done.get());
  EXPECT_EQ(log.texts(log4cplus::INFO_LOG_LEVEL), std::vector<std::string>{"Empty data container"});

  // A null publisher is rejected by PublishAsync itself, so the runtime_error reaches the caller
  // directly rather than through a future.
  DataSetPublisher<AltAz> none(nullptr, series({0.0}), 25ms, "u");
  try {
    none.PublishAsync(true);
    FAIL() << "nothing raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Dax publisher is nullptr in DataSetPublisher");
  }
}

// Neither case has a next sample to wait for: no busy loop, and a stop is seen at once.
TEST(DataSetPublisher, ASingleSampleOrAFinishedRunWaitsCalmly) {
  // A single sample has no gap to pause for. At most two publishes in roughly 300 ms shows it is
  // not republished in a tight loop.
  Fixture single({3.0});
  auto singleDone = single.publisher.PublishAsync(true);
  Fixture oneWay({0.0, 0.01, 0.02});
  // With false, the three samples are published once each and then nothing more until Stop.
  auto oneWayDone = oneWay.publisher.PublishAsync(false);
  ASSERT_TRUE(waitForCount(*oneWay.record, 3));
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(single.record->count(), 2u);  // republished once a second
  EXPECT_EQ(oneWay.record->count(), 3u);
  EXPECT_TRUE(single.stopAndWait(singleDone));
  EXPECT_TRUE(oneWay.stopAndWait(oneWayDone));
}

TEST(DataSetPublisher, CanBeStartedAgainAfterItStopped) {
  Fixture f({0.0, 0.01});
  auto first = f.publisher.PublishAsync(true);
  ASSERT_TRUE(waitForCount(*f.record, 2));
  EXPECT_TRUE(f.stopAndWait(first));
  const size_t before = f.record->count();
  // A second start after a stop begins again at the first sample, not where the earlier walk left
  // off.
  auto second = f.publisher.PublishAsync(true);
  ASSERT_TRUE(waitForCount(*f.record, before + 2));
  EXPECT_TRUE(f.stopAndWait(second));
  std::lock_guard<std::mutex> lock(f.record->mutex);
  EXPECT_EQ(f.record->alts[before], 0.0);  // from the first sample again
}

}  // namespace
