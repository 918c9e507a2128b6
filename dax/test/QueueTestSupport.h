// Shared helpers of the queue tests: an engine over the in-memory PS topic with a settable clock
// and identifier source.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "dax/ps/queue/QueuedSubscriber.h"

namespace queuetest {

using T = brixlcsif::PsMeasurements;
using ST = brixlcsif::memory::PsMeasurementsMemory;
using Engine = orv::dax::ps::queue::detail::QueuedSubscriberImpl<T, ST>;
using Filter = orv::dax::ps::DataEventFilter<T>;
using EventPtr = std::shared_ptr<orv::dax::ps::DataEvent<T>>;

// A wall-clock instant in ms, with an exact representation in seconds as a double.
constexpr int64_t kNow = 1700000000000;

inline double seconds(int64_t millis) { return static_cast<double>(millis) / 1000.0; }

inline std::unique_ptr<T> sample(int seed) {
  auto s = std::make_unique<ST>();
  brixlcsif::memory::fill(*s, seed);
  return s;
}

// Whether data holds the sample made by sample(seed).
inline bool isSample(const std::shared_ptr<T>& data, int seed) {
  if (!data) return false;
  ST expected;
  brixlcsif::memory::fill(expected, seed);
  return brixlcsif::memory::firstDifference(*data, expected).empty();
}

struct TestServices {
  std::shared_ptr<std::atomic<int64_t>> clock = std::make_shared<std::atomic<int64_t>>(kNow);
  // Identifiers in the order given, then generated ones after them.
  std::shared_ptr<std::vector<std::string>> ids = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::atomic<int>> generated = std::make_shared<std::atomic<int>>(0);

  orv::dax::ps::queue::detail::Services services() const {
    orv::dax::ps::queue::detail::Services s;
    auto c = clock;
    s.currentTimeMillis = [c] { return c->load(); };
    auto i = ids;
    auto g = generated;
    s.newUUID = [i, g] {
      const int n = (*g)++;
      if (n < static_cast<int>(i->size())) return (*i)[n];
      return "zz-" + std::to_string(1000000 + n);
    };
    return s;
  }
};

inline std::shared_ptr<Engine> makeEngine(const TestServices& t,
                                          const std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>>& qos = {}) {
  auto engine = std::make_shared<Engine>(t.services());
  engine->initQos(qos);
  return engine;
}

// Takes every queued event without waiting.
inline std::vector<EventPtr> drain(Engine& engine) {
  std::vector<EventPtr> out;
  engine.readDataEvents(Filter(), out, 0, std::chrono::milliseconds(0));
  return out;
}

}  // namespace queuetest
