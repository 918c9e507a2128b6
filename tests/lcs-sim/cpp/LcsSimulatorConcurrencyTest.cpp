/*
 * Checks that four threads sharing one LcsSimulator, each setting and reading back its own node 25
 * times, always read the value they just wrote. A mismatch count per thread must stay zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lcs_sim/LcsSimulator.h"

namespace {

using brix::test::LcsSimulator;
namespace json = boost::json;

// Tests drive the simulator from their own threads and from client callbacks at once.
TEST(LcsSimulatorConcurrency, RequestsFromSeveralThreadsEachGetTheirOwnReply) {
  LcsSimulator sim;
  const std::vector<std::string> nodes = {
      "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.nActuatorHealth_0_nallbits",
      "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.nActuatorHealth_1_nallbits",
      "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.nActuatorHealth_2_nallbits",
      "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.nActuatorHealth_3_nallbits",
  };
  std::vector<int> mismatches(nodes.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < nodes.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Thread 2 writes 2000 to 2024, so no two threads write the same number and a crossed
        // reply would show.
        const auto value = static_cast<std::int64_t>(t * 1000 + i);
        sim.setValue(nodes[t], value);
        if (sim.getValue(nodes[t]).at("value").at("value") != value) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(nodes.size(), 0));
}

}  // namespace
