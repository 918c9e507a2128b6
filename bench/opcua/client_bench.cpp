// Round trips of our client against node-opcua's own, in one run against the same
// controller simulator: Read of the 119 nodes of the fast topic and a method Call.
// Prints both means and their ratio.
#include <chrono>
#include <cstdio>
#include <string>

#include <dax/util/OpcUaClient.h>
#include <log4cplus/initializer.h>
#include <lcs_sim/LcsSimulator.h>

#include "../BenchLogging.h"

using Clock = std::chrono::steady_clock;
using brix::test::LcsSimulator;
using orv::dax::util::OpcUaClient;

namespace {

// Wall time per call on the steady clock, averaged over all rounds, including the wait for each
// future.
template <class F>
double meanMicros(int rounds, F f) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

// Parses the number after "key=" anywhere in the text, ignoring what follows it. A missing key
// yields 0, which main treats as failure.
double field(const std::string& line, const std::string& key) {
  const auto at = line.find(key + "=");
  return at == std::string::npos ? 0.0 : std::stod(line.substr(at + key.size() + 1));
}

}  // namespace

int main(int argc, char** argv) {
  log4cplus::Initializer logging;
  benchlogging::configure();
  // Rounds come from the first argument, default 200. The same count goes to the node-opcua
  // script, so both sides average over equal runs.
  const int rounds = argc > 1 ? std::stoi(argv[1]) : 200;
  LcsSimulator sim;
  OpcUaClient client(sim.endpoint());
  // Waits up to 30 s for the connection before measuring.
  client.asyncConnect().wait_for(boost::chrono::seconds(30));
  const auto ns = static_cast<UA_UInt16>(sim.namespaceIndex());

  auto ids = LcsSimulator::topicNodeIds("SaMeasurements_fast");
  std::vector<OpcUaClient::NodeIdHolder> nodes;
  for (auto& id : ids) nodes.push_back(OpcUaClient::NodeIdHolder::copyOf(UA_NODEID_STRING(ns, &id[0])));
  const auto reads = OpcUaClient::makeReadValueIds(nodes);
  bool on = true;
  // The variant points at the local `on`. UA_VARIANT_DATA_NODELETE marks that data as not owned,
  // so clearing the variant never frees it.
  UA_Variant in{};
  UA_Variant_setScalar(&in, &on, &UA_TYPES[UA_TYPES_BOOLEAN]);
  in.storageType = UA_VARIANT_DATA_NODELETE;
  // Writable arrays, because UA_NODEID_STRING takes a non-const char* and the node ids only point
  // into these buffers, which must outlive `call`.
  char object[] = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness";
  char method[] = "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower";
  UA_CallMethodRequest call{};
  call.objectId = UA_NODEID_STRING(ns, object);
  call.methodId = UA_NODEID_STRING(ns, method);
  call.inputArguments = &in;
  call.inputArgumentsSize = 1;

  auto read = [&] { client.readValuesAsync(reads.data(), reads.size(), Clock::now() + std::chrono::seconds(5)).get(); };
  auto invoke = [&] { client.callMethodsAsync(&call, 1, Clock::now() + std::chrono::seconds(5), 0).get(); };
  // Twenty untimed calls of each kind first, so the timed rounds exclude connection and session
  // start-up.
  meanMicros(20, read);
  meanMicros(20, invoke);
  const double ourRead = meanMicros(rounds, read);
  const double ourCall = meanMicros(rounds, invoke);

  // Runs node-opcua's client through the shell and gathers its whole output, in which field() then
  // looks up both keys.
  const std::string command = "NODE_PATH=" + std::string(LCS_SIM_DIR) + "/node_modules node " +
                              std::string(BENCH_DIR) + "/client_bench.js " + sim.endpoint() + " " +
                              LcsSimulator::defaultNodesFile() + " " + std::to_string(ns) + " " +
                              std::to_string(rounds);
  std::string line;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof(buf), p)) line += buf;
    ::pclose(p);
  }
  const double nodeRead = field(line, "read119_us");
  const double nodeCall = field(line, "call_us");
  std::printf("rounds %d against the controller simulator\n", rounds);
  std::printf("read of 119 nodes: ours %.1f us, node-opcua %.1f us, ratio ours/node-opcua %.2f\n", ourRead, nodeRead,
              nodeRead > 0 ? ourRead / nodeRead : 0.0);
  std::printf("method call:       ours %.1f us, node-opcua %.1f us, ratio ours/node-opcua %.2f\n", ourCall, nodeCall,
              nodeCall > 0 ? ourCall / nodeCall : 0.0);
  // Exits with 1 when either node-opcua figure is missing or zero.
  return nodeRead > 0 && nodeCall > 0 ? 0 : 1;
}
