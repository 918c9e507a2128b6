// Shared pieces of the ZPB publish/subscribe tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "brixlcsif/memory/SaMeasurements_slowMemory.h"
#include "brix/testing/Ports.h"
#include "brix/testing/Wait.h"

namespace zpbtest {

using brix::testing::eventually;
using brix::testing::freePort;

// Log entries go nowhere unless a test captures them.
inline void quietLogs() {
  // The static local adds the null appender once per process, however many fixtures call this.
  static const bool done = [] {
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    return true;
  }();
  (void)done;
}

inline std::string loopbackBase(int port) { return "zpb.ps://127.0.0.1:" + std::to_string(port); }

// The sample the peer publishes for `seed`.
template <class T>
struct MemoryOf;
// Each specialisation ties a sample type to a memory type that fill can give known contents and to
// the topic name used in URIs and peer commands.
template <>
struct MemoryOf<brixlcsif::PsMeasurements> {
  using type = brixlcsif::memory::PsMeasurementsMemory;
  static constexpr const char* name = "PsMeasurements";
};
template <>
struct MemoryOf<brixlcsif::SaMeasurements_slow> {
  using type = brixlcsif::memory::SaMeasurements_slowMemory;
  static constexpr const char* name = "SaMeasurements_slow";
};
template <>
struct MemoryOf<brixlcsif::SaMeasurements_medium> {
  using type = brixlcsif::memory::SaMeasurements_mediumMemory;
  static constexpr const char* name = "SaMeasurements_medium";
};
template <>
struct MemoryOf<brixlcsif::SaMeasurements_fast> {
  using type = brixlcsif::memory::SaMeasurements_fastMemory;
  static constexpr const char* name = "SaMeasurements_fast";
};

template <class T>
bool hasSeed(const T& sample, int seed) {
  // Builds the sample that fill gives for seed and compares the two. An empty result from
  // firstDifference means every field matches.
  typename MemoryOf<T>::type expected;
  brixlcsif::memory::fill(expected, seed);
  return brixlcsif::memory::firstDifference(sample, expected).empty();
}

// Which of `seeds` the sample carries, or -1000000 when none.
template <class T>
int seedOf(const T& sample, const std::vector<int>& seeds) {
  // Seeds are tried in order and the first match wins. The -1000000 result lies outside the seeds
  // these tests use, so a sample with other contents shows up plainly in a comparison.
  for (int s : seeds) {
    if (hasSeed(sample, s)) return s;
  }
  return -1000000;
}

}  // namespace zpbtest
