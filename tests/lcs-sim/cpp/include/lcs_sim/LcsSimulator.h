// Runs the controller simulator (a node-opcua server) for a test and drives its control channel.
//
//   brix::test::LcsSimulator sim;              // started on a free loopback port, ready to serve
//   connect(sim.endpoint());                   // "opc.tcp://127.0.0.1:<port>", namespace index 4
//   sim.failNextCall(sim::kStop, "BadInternalError");
//   ... exercise the client ...
//   auto calls = sim.calls();                  // what the server received
//
// Node ids are the controller's string identifiers, listed in the generated node list
// (LcsSimulator::defaultNodesFile()). Every wait is bounded; the destructor ends the process.
#pragma once

#include <boost/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace brix {
namespace test {

class ChildProcess;

// The simulator failed to start, answered with an error, or did not answer in time.
class LcsSimulatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LcsSimulatorOptions {
  std::string node;       // the node executable; empty: the one found at configure time
  std::string script;     // lcs-sim.js; empty: the one of this source tree
  std::string nodesFile;  // the generated node list; empty: defaultNodesFile()
  std::string pkiDir;     // the server certificate's folder; empty: shared one in the build tree
  unsigned short port = 0;  // 0: a free port chosen at start
  // Generous: a loaded machine takes seconds just to load node-opcua.
  std::chrono::milliseconds startTimeout{60000};
  std::chrono::milliseconds replyTimeout{20000};
  std::chrono::milliseconds stopTimeout{10000};
};

class LcsSimulator {
 public:
  explicit LcsSimulator(LcsSimulatorOptions options = {});
  ~LcsSimulator();
  LcsSimulator(const LcsSimulator&) = delete;
  LcsSimulator& operator=(const LcsSimulator&) = delete;

  static std::string defaultNodesFile();
  // The generated node list, parsed.
  static boost::json::object nodeList(const std::string& file = defaultNodesFile());
  // The node ids of a topic's fields, in field order ("SaMeasurements_fast": 119 ids).
  static std::vector<std::string> topicNodeIds(const std::string& topic, const std::string& file = defaultNodesFile());

  const std::string& endpoint() const { return endpoint_; }
  unsigned short port() const { return port_; }
  int namespaceIndex() const { return namespaceIndex_; }
  int pid() const;
  // False once the process ended, by stop() or on its own.
  bool running();

  // Sends one request ({"cmd": ...}); returns the reply. Throws LcsSimulatorError with the
  // simulator's own text when it refuses the request, or when no reply comes in time.
  boost::json::object command(boost::json::object request);

  // Values: JSON numbers, booleans, arrays of them; 64-bit integers as decimal strings.
  void setValue(const std::string& nodeId, boost::json::value value);
  // Items {"nodeId", "value", optional "dataType", "anyType", "sourceTimeMs", "status"}.
  void setValues(boost::json::array items);
  // {"value": {"dataType", "array", "value"}, "status", "sourceTimestamp"}.
  boost::json::object getValue(const std::string& nodeId);

  // Method rules; methodId "*" matches every method. count < 0: until changed.
  void failNextCall(const std::string& methodId, const std::string& status, int count = 1);
  void delayCalls(const std::string& methodId, std::chrono::milliseconds delay, int count = -1);
  void setCallResult(const std::string& methodId, bool result);
  void failNextWrite(const std::string& nodeId, const std::string& status, int count = 1);
  // Service rules ("Read", "Write", "Call", "Publish", "CreateMonitoredItems", ...; "*" for all).
  void faultService(const std::string& service, const std::string& status, int count = 1);
  void delayService(const std::string& service, std::chrono::milliseconds delay, int count = 1);
  void clearRules();

  // Closes every client connection; with down > 0 refuses new ones for that long. With
  // closeSessions the sessions and their subscriptions end too, as in a server restart.
  void dropConnections(std::chrono::milliseconds down = std::chrono::milliseconds(0), bool closeSessions = false);
  // Recorded calls: {"seq", "timeMs", "methodId", "objectId", "inputs": [{"dataType", "array",
  // "value"}], "status", "result"}; writes: {"seq", "timeMs", "nodeId", "value",
  // "sourceTimestamp", "sourcePicoseconds", "serverTimestamp", "status"}.
  boost::json::array calls(bool clear = false);
  boost::json::array writes(bool clear = false);
  // {"channels", "sessions", "subscriptions", "monitoredItems"}.
  boost::json::object stats();

  // Ends the process and starts a fresh one on the same port (recorded data and rules are lost).
  void restart();
  // Ends the process: end of its input, then SIGKILL after stopTimeout. Idempotent.
  void stop();

 private:
  void start();
  boost::json::object readJson(const char* waitingFor);
  std::string stderrTail() const;

  LcsSimulatorOptions options_;
  std::string stderrFile_;
  std::unique_ptr<ChildProcess> process_;
  std::string endpoint_;
  unsigned short port_ = 0;
  int namespaceIndex_ = 0;
  long long nextId_ = 1;
  mutable std::mutex mutex_;
};

}  // namespace test
}  // namespace brix
