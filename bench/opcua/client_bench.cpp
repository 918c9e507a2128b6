// Round trips of our client against node-opcua's own, in one run against the same server:
// Read of 119 nodes and a method Call. Prints both means and their ratio.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include <dax/util/OpcUaClient.h>

#include "UaTestServer.h"

using Clock = std::chrono::steady_clock;
using orv::dax::util::OpcUaClient;

namespace {

template <class F>
double meanMicros(int rounds, F f) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

double field(const std::string& line, const std::string& key) {
  const auto at = line.find(key + "=");
  return at == std::string::npos ? 0.0 : std::stod(line.substr(at + key.size() + 1));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::stoi(argv[1]) : 200;
  opcuatest::UaTestServer server;
  OpcUaClient client(server.endpoint());
  client.asyncConnect().wait_for(boost::chrono::seconds(30));

  std::vector<std::string> names;
  for (int i = 0; i < 119; ++i) names.push_back("Many#" + std::to_string(i));
  std::vector<OpcUaClient::NodeIdHolder> nodes;
  for (auto& n : names) nodes.push_back(OpcUaClient::NodeIdHolder::copyOf(UA_NODEID_STRING(4, &n[0])));
  const auto reads = OpcUaClient::makeReadValueIds(nodes);
  double a = 1.5, b = 2.25;
  UA_Variant in[2]{};
  UA_Variant_setScalar(&in[0], &a, &UA_TYPES[UA_TYPES_DOUBLE]);
  UA_Variant_setScalar(&in[1], &b, &UA_TYPES[UA_TYPES_DOUBLE]);
  in[0].storageType = in[1].storageType = UA_VARIANT_DATA_NODELETE;
  char object[] = "Test", method[] = "Test#Add";
  UA_CallMethodRequest call{};
  call.objectId = UA_NODEID_STRING(4, object);
  call.methodId = UA_NODEID_STRING(4, method);
  call.inputArguments = in;
  call.inputArgumentsSize = 2;

  auto read = [&] { client.readValuesAsync(reads.data(), reads.size(), Clock::now() + std::chrono::seconds(5)).get(); };
  auto invoke = [&] { client.callMethodsAsync(&call, 1, Clock::now() + std::chrono::seconds(5), 0).get(); };
  meanMicros(20, read);
  meanMicros(20, invoke);
  const double ourRead = meanMicros(rounds, read);
  const double ourCall = meanMicros(rounds, invoke);

  const std::string command = "NODE_PATH=" + std::string(UA_TEST_SERVER_DIR) + "/node_modules node " +
                              std::string(BENCH_DIR) + "/client_bench.js " + server.endpoint() + " " +
                              std::to_string(rounds);
  std::string line;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof(buf), p)) line += buf;
    ::pclose(p);
  }
  const double nodeRead = field(line, "read119_us");
  const double nodeCall = field(line, "call_us");
  std::printf("rounds %d\n", rounds);
  std::printf("read of 119 nodes: ours %.1f us, node-opcua %.1f us, ratio ours/node-opcua %.2f\n", ourRead, nodeRead,
              nodeRead > 0 ? ourRead / nodeRead : 0.0);
  std::printf("method call:       ours %.1f us, node-opcua %.1f us, ratio ours/node-opcua %.2f\n", ourCall, nodeCall,
              nodeCall > 0 ? ourCall / nodeCall : 0.0);
  return nodeRead > 0 && nodeCall > 0 ? 0 : 1;
}
