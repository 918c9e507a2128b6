/*
 * Tests MapMrvSubscriber on SaMeasurements_slow samples: newData stores a sample, readMostRecent
 * returns the latest stored one without removing it, and the timeout is slept in full before
 * reading. Samples are told apart by the seed given to fill and compared field by field through
 * firstDifference.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "brixlcsif/memory/SaMeasurements_slowMemory.h"
#include "dax/ps/queue/MapMrvSubscriber.h"

namespace {

using T = brixlcsif::SaMeasurements_slow;
using ST = brixlcsif::memory::SaMeasurements_slowMemory;
using Map = orv::dax::ps::queue::MapMrvSubscriber<T, ST>;
using std::chrono::milliseconds;

std::unique_ptr<ST> sample(int seed) {
  auto s = std::make_unique<ST>();
  brixlcsif::memory::fill(*s, seed);
  return s;
}

bool isSample(const std::shared_ptr<T>& data, int seed) {
  ST expected;
  brixlcsif::memory::fill(expected, seed);
  return data && brixlcsif::memory::firstDifference(*data, expected).empty();
}

// Keyless samples share one slot, so after 1000 stores only seed 1000 remains; the second round
// shows reading leaves it in place.
TEST(MrvMap, KeylessKeepsOnlyTheLastSampleAndReadingDoesNotConsume) {
  Map map;
  // An empty map with a zero timeout yields an empty vector rather than raising.
  EXPECT_TRUE(map.readMostRecent(milliseconds(0)).empty());
  for (int i = 1; i <= 1000; ++i) map.newData(sample(i));
  for (int round = 0; round < 2; ++round) {
    const auto samples = map.readMostRecent(milliseconds(0));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_TRUE(isSample(samples[0], 1000));
  }
}

// Sample 2 arrives about 20 ms into a 200 ms read; getting it back instead of sample 1 shows the
// result is taken when the sleep ends, not when it starts.
TEST(MrvMap, SleepsTheWholeTimeoutAndSeesSamplesStoredMeanwhile) {
  Map map;
  map.newData(sample(1));
  std::thread producer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    map.newData(sample(2));
  });
  const auto start = std::chrono::steady_clock::now();
  const auto samples = map.readMostRecent(milliseconds(200));
  const auto slept = std::chrono::steady_clock::now() - start;
  producer.join();
  EXPECT_GE(slept, milliseconds(200));
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_TRUE(isSample(samples[0], 2));
}

TEST(MrvMap, ClosedAndNegativeTimeoutRaiseWithoutSleeping) {
  Map map;
  try {
    map.readMostRecent(milliseconds(-1));
    FAIL() << "negative timeout accepted";
  } catch (const orv::dax::DaxException& e) {
    EXPECT_STREQ(e.what(), "negative timeout given to Mrv subscriber readMostRecent");
  }
  map.close();
  // A second close must be harmless.
  map.close();
  const auto start = std::chrono::steady_clock::now();
  try {
    map.readMostRecent(milliseconds(10000));
    FAIL() << "read after close";
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "ZpbMrvSubscriber already closed");
  }
  // The 5000 ms bound is half the timeout, so passing shows the closed check comes before any
  // sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000));
  EXPECT_NO_THROW(map.newData(sample(1)));  // still stored after close
  // A null sample is accepted too.
  EXPECT_NO_THROW(map.newData(nullptr));
}

}  // namespace
