// Captures response bodies from a live server as fuzzing seeds:
//   opcua_capture_seeds <endpoint> <output dir>
// Uses the test server's nodes (platform/opcua/test/uaserver).
#include <atomic>
#include <fstream>
#include <iostream>
#include <thread>

#include <dax/util/OpcUaClient.h>

#include "channel/SecureChannel.h"

using namespace std::chrono_literals;
using orv::dax::util::OpcUaClient;

int main(int argc, char** argv) {
  // Exactly two arguments are required; any other count prints the usage and exits with 2.
  if (argc != 3) {
    std::cerr << "usage: opcua_capture_seeds <endpoint> <output dir>\n";
    return 2;
  }
  const std::string dir = argv[2];
  // Numbers the seed files response-1.bin, response-2.bin and so on, in the order the bodies
  // arrive.
  std::atomic<int> n{0};
  // From here on, each response body that the secure channel receives is written to its own file
  // in the output directory.
  orv::dax::opcua::channel::SecureChannel::setBodyObserver([&](const std::vector<std::uint8_t>& body) {
    std::ofstream(dir + "/response-" + std::to_string(++n) + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  });
  OpcUaClient client(argv[1]);
  // Waits at most 30 s for the connection; the outcome is not checked, and the requests below are
  // sent either way.
  client.asyncConnect().wait_for(boost::chrono::seconds(30));
  // One deadline, 5 s from now, for every request below.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  auto id = [](const char* s) { return UA_NODEID_STRING(4, const_cast<char*>(s)); };
  std::vector<UA_ReadValueId> reads;
  // One read request for all seven nodes, so a single response body holds all of their results.
  for (const char* s : {"Double", "UInt64", "String", "DoubleArray", "BooleanArray", "UInt16Array", "NoSuchNode"}) {
    UA_ReadValueId r{};
    r.nodeId = id(s);
    r.attributeId = 13;
    reads.push_back(r);
  }
  client.readValuesAsync(reads.data(), reads.size(), deadline).wait_for(boost::chrono::seconds(5));
  client.readValuesAsync(nullptr, 0, deadline).wait_for(boost::chrono::seconds(5));  // service fault
  double a = 1.5;
  UA_WriteValue w{};
  w.nodeId = id("Double");
  w.attributeId = 13;
  UA_Variant_setScalar(&w.value.value, &a, &UA_TYPES[UA_TYPES_DOUBLE]);
  // NODELETE keeps the variant from freeing the stack variable a.
  w.value.value.storageType = UA_VARIANT_DATA_NODELETE;
  w.value.hasValue = true;
  client.writeValuesAsync(&w, 1, deadline).wait_for(boost::chrono::seconds(5));
  // Two inputs, both the Double a, for the call of Test#Add on Test, marked NODELETE for the same
  // reason.
  UA_Variant in[2]{};
  UA_Variant_setScalar(&in[0], &a, &UA_TYPES[UA_TYPES_DOUBLE]);
  UA_Variant_setScalar(&in[1], &a, &UA_TYPES[UA_TYPES_DOUBLE]);
  in[0].storageType = in[1].storageType = UA_VARIANT_DATA_NODELETE;
  UA_CallMethodRequest call{};
  call.objectId = id("Test");
  call.methodId = id("Test#Add");
  call.inputArguments = in;
  call.inputArgumentsSize = 2;
  client.callMethodsAsync(&call, 1, deadline, 0).wait_for(boost::chrono::seconds(5));
  {
    // The item samples Counter every 50 ms for one second, so that responses to it are captured;
    // it is released at the end of this block.
    auto item = client.monitor(id("Counter"), 50ms, [](UA_DataValue*) {});
    std::this_thread::sleep_for(1s);
  }
  // Gives responses still in flight after the item's release time to arrive before the observer is
  // removed.
  std::this_thread::sleep_for(300ms);
  // Removed before main returns, so the observer never runs after dir and n are gone.
  orv::dax::opcua::channel::SecureChannel::setBodyObserver(nullptr);
  std::cout << n << " responses captured\n";
  return 0;
}
