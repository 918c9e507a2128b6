/*
 * Runs the simulator script under the node program as a child process and talks to it in JSON
 * lines. start launches it and waits for a line with an event key, taking the endpoint, port and
 * namespace index from a ready event. command then sends each request with a fresh id under mutex_
 * and returns the reply with the same id; the setters and queries below only build such requests.
 * The child's stderr goes to a temporary file, and its tail is appended to error messages. stop
 * closes the child's stdin and kills it if it does not exit in time; restart starts it again on
 * the port it reported.
 */
#include "lcs_sim/LcsSimulator.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lcs_sim/ChildProcess.h"

namespace brix {
namespace test {

namespace json = boost::json;
using Clock = ChildProcess::Clock;

namespace {

// mkstemp creates a unique file by replacing the XXXXXX. The file is closed at once because
// ChildProcess reopens it by name.
std::string tempStderrFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/lcs-sim-stderr-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw LcsSimulatorError("cannot create a file for the simulator's stderr in " + pattern);
  ::close(fd);
  return name.data();
}

// Turns a wait status into text, e.g. a normal exit with code 127 gives "exit status 127".
std::string describeExit(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

}  // namespace

// Empty options fall back to defaults fixed at build time. If start throws, no destructor runs, so
// the stderr file is removed here.
LcsSimulator::LcsSimulator(LcsSimulatorOptions options) : options_(std::move(options)) {
  if (options_.node.empty()) options_.node = LCS_SIM_NODE;
  if (options_.script.empty()) options_.script = LCS_SIM_SCRIPT;
  if (options_.nodesFile.empty()) options_.nodesFile = defaultNodesFile();
  if (options_.pkiDir.empty()) options_.pkiDir = LCS_SIM_PKI_DIR;
  stderrFile_ = tempStderrFile();
  try {
    start();
  } catch (...) {
    ::unlink(stderrFile_.c_str());
    throw;
  }
}

LcsSimulator::~LcsSimulator() {
  try {
    stop();
  } catch (...) {
    // stop() ends in SIGKILL; nothing more can be done here.
  }
  ::unlink(stderrFile_.c_str());
}

std::string LcsSimulator::defaultNodesFile() { return LCS_SIM_NODES_FILE; }

json::object LcsSimulator::nodeList(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw LcsSimulatorError("cannot read the node list " + file);
  std::stringstream text;
  text << in.rdbuf();
  // Throws if the file is not JSON or if its top level is not an object.
  return json::parse(text.str()).as_object();
}

// Node ids of the first topic with that name, in the order of its fields; throws when no topic
// matches.
std::vector<std::string> LcsSimulator::topicNodeIds(const std::string& topic, const std::string& file) {
  const auto nodes = nodeList(file);
  for (const auto& t : nodes.at("topics").as_array()) {
    if (t.at("name") != topic.c_str()) continue;
    std::vector<std::string> ids;
    for (const auto& field : t.at("fields").as_array()) ids.push_back(json::value_to<std::string>(field.at("nodeId")));
    return ids;
  }
  throw LcsSimulatorError("no topic " + topic + " in " + file);
}

void LcsSimulator::start() {
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{options_.node, options_.script, "--nodes", options_.nodesFile, "--port",
                               std::to_string(options_.port), "--pki", options_.pkiDir},
      stderrFile_);
  json::object ready;
  try {
    const auto deadline = Clock::now() + options_.startTimeout;
    // Lines that are not JSON objects, and objects without an event key, are skipped until the
    // deadline.
    for (;;) {
      auto line = process_->readLine(deadline);
      if (!line) {
        // Its stdout closed before the deadline: it is ending, give it a moment to be reaped.
        const bool closed = Clock::now() < deadline;
        // When the output closed, the child gets up to stopTimeout to be reaped; when the deadline
        // passed, only one check is made.
        const auto status = process_->waitExit(Clock::now() + (closed ? options_.stopTimeout : Clock::duration(0)));
        // 127 is the code the child exits with when its setup or its exec fails.
        const bool notRun = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 127;
        throw LcsSimulatorError(status ? "the simulator ended before it was ready (" + describeExit(*status) + ")" +
                                             (notRun ? ": cannot run " + options_.node : "")
                                       : "the simulator was not ready within " +
                                             std::to_string(options_.startTimeout.count()) + " ms");
      }
      json::error_code ec;
      auto value = json::parse(*line, ec);
      if (ec || !value.is_object()) continue;
      ready = value.as_object();
      if (ready.contains("event")) break;
    }
    // Any other event is a failure. Its error text is used when it is a string, otherwise the
    // whole object is shown.
    if (ready.at("event") != "ready") {
      const auto* error = ready.if_contains("error");
      throw LcsSimulatorError("the simulator failed to start: " +
                              (error && error->is_string() ? std::string(error->as_string()) : json::serialize(ready)));
    }
    endpoint_ = json::value_to<std::string>(ready.at("endpoint"));
    // at and to_number throw when a field is absent or not a number, and the second handler
    // reports that as a bad ready line.
    port_ = static_cast<unsigned short>(ready.at("port").to_number<int>());
    namespaceIndex_ = ready.at("namespaceIndex").to_number<int>();
  } catch (const LcsSimulatorError& e) {
    // Both handlers kill the child first, so a failed start leaves no process running. Simulator
    // errors also get the stderr tail appended.
    process_->kill();
    throw LcsSimulatorError(std::string(e.what()) + "\n" + stderrTail());
  } catch (const std::exception& e) {
    process_->kill();
    throw LcsSimulatorError(std::string("bad ready line from the simulator: ") + e.what());
  }
}

void LcsSimulator::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second call finds no process and returns.
  if (!process_) return;
  process_->closeInput();
  if (!process_->waitExit(Clock::now() + options_.stopTimeout)) process_->kill();
  // Destroying the ChildProcess closes its descriptors.
  process_.reset();
}

void LcsSimulator::restart() {
  // The reported port is taken before stop so that the new simulator starts on it. For example, a
  // requested port 0 and a reported port 50123 start the new one with --port 50123. options_.port
  // is restored afterwards, on failure too.
  const unsigned short port = port_;
  stop();
  // stop takes mutex_ itself, so the lock is taken only after stop returns.
  std::lock_guard<std::mutex> lock(mutex_);
  const unsigned short requested = options_.port;
  options_.port = port;
  try {
    start();
  } catch (...) {
    options_.port = requested;
    throw;
  }
  options_.port = requested;
}

int LcsSimulator::pid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return process_ ? process_->pid() : -1;
}

bool LcsSimulator::running() {
  std::lock_guard<std::mutex> lock(mutex_);
  // waitExit with the present time checks once without blocking, so a reaped child counts as not
  // running.
  return process_ && !process_->waitExit(Clock::now());
}

std::string LcsSimulator::stderrTail() const {
  std::ifstream in(stderrFile_);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  constexpr std::size_t kMax = 4000;
  // Keeps the last 4000 characters: a 5000-character file gives "..." followed by its final 4000.
  if (s.size() > kMax) s = "..." + s.substr(s.size() - kMax);
  return "simulator stderr:\n" + s;
}

json::object LcsSimulator::readJson(const char* waitingFor) {
  // The deadline covers one reply; lines that are not JSON objects are skipped.
  const auto deadline = Clock::now() + options_.replyTimeout;
  for (;;) {
    auto line = process_->readLine(deadline);
    if (!line) {
      throw LcsSimulatorError(std::string("no reply from the simulator to ") + waitingFor + " within " +
                              std::to_string(options_.replyTimeout.count()) + " ms\n" + stderrTail());
    }
    json::error_code ec;
    auto value = json::parse(*line, ec);
    if (!ec && value.is_object()) return std::move(value.as_object());
  }
}

json::object LcsSimulator::command(json::object request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!process_) throw LcsSimulatorError("the simulator is stopped");
  // Ids rise by one per command. The lock is held for the whole exchange, so replies of concurrent
  // commands stay apart.
  const long long id = nextId_++;
  request["id"] = id;
  const std::string text = json::serialize(request);
  if (!process_->writeLine(text)) throw LcsSimulatorError("the simulator no longer reads requests\n" + stderrTail());
  for (;;) {
    // Each readJson call starts a new replyTimeout, so every reply skipped here restarts the wait.
    json::object reply = readJson(text.c_str());
    const auto* replyId = reply.if_contains("id");
    if (!replyId || !replyId->is_int64() || replyId->as_int64() != id) continue;  // a late or stray line
    // A reply whose ok is not true throws with its error field, which must be a string.
    if (reply.at("ok") != true) {
      throw LcsSimulatorError(json::value_to<std::string>(reply.at("error")));
    }
    // Only the payload fields are returned to the caller.
    reply.erase("id");
    reply.erase("ok");
    return reply;
  }
}

void LcsSimulator::setValue(const std::string& nodeId, json::value value) {
  // The reply's payload is discarded; a failure throws from command.
  command({{"cmd", "set"}, {"nodeId", nodeId}, {"value", std::move(value)}});
}

// Several node values in one request; items is passed on as given.
void LcsSimulator::setValues(json::array items) { command({{"cmd", "set"}, {"values", std::move(items)}}); }

json::object LcsSimulator::getValue(const std::string& nodeId) { return command({{"cmd", "get"}, {"nodeId", nodeId}}); }

void LcsSimulator::failNextCall(const std::string& methodId, const std::string& status, int count) {
  command({{"cmd", "failCall"}, {"methodId", methodId}, {"status", status}, {"count", count}});
}

void LcsSimulator::delayCalls(const std::string& methodId, std::chrono::milliseconds delay, int count) {
  // The delay is sent as whole milliseconds in the ms field.
  command({{"cmd", "delayCall"}, {"methodId", methodId}, {"ms", delay.count()}, {"count", count}});
}

void LcsSimulator::setCallResult(const std::string& methodId, bool result) {
  command({{"cmd", "callResult"}, {"methodId", methodId}, {"result", result}});
}

void LcsSimulator::failNextWrite(const std::string& nodeId, const std::string& status, int count) {
  command({{"cmd", "failWrite"}, {"nodeId", nodeId}, {"status", status}, {"count", count}});
}

void LcsSimulator::faultService(const std::string& service, const std::string& status, int count) {
  command({{"cmd", "faultService"}, {"service", service}, {"status", status}, {"count", count}});
}

void LcsSimulator::delayService(const std::string& service, std::chrono::milliseconds delay, int count) {
  command({{"cmd", "delayService"}, {"service", service}, {"ms", delay.count()}, {"count", count}});
}

void LcsSimulator::clearRules() { command({{"cmd", "clearRules"}}); }

void LcsSimulator::dropConnections(std::chrono::milliseconds down, bool closeSessions) {
  // down is sent as milliseconds in downMs.
  command({{"cmd", "drop"}, {"downMs", down.count()}, {"closeSessions", closeSessions}});
}

json::array LcsSimulator::calls(bool clear) {
  // Throws if the reply has no calls array.
  return std::move(command({{"cmd", "calls"}, {"clear", clear}}).at("calls").as_array());
}

json::array LcsSimulator::writes(bool clear) {
  // Throws if the reply has no writes array.
  return std::move(command({{"cmd", "writes"}, {"clear", clear}}).at("writes").as_array());
}

// The whole reply apart from id and ok.
json::object LcsSimulator::stats() { return command({{"cmd", "stats"}}); }

}  // namespace test
}  // namespace brix
