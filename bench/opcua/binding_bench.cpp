// The OPC UA binding against node-opcua's own client, in one run against the same controller
// simulator:
//   1. latency from a value change in the simulator to our subscriber's read returning the whole
//      sample, and to node-opcua's client doing the same job (monitored items on the 119 nodes,
//      then a Read of them; same publishing and sampling intervals);
//   2. client CPU time (getrusage / process.cpuUsage of each client process) per Read of the
//      119 nodes of SaMeasurements_fast into an entity, and per command Call.
// Ends with the lines of scripts/bench.sh's table (bench/BenchTable.h).
// usage: opcua_binding_bench [--quick] [rounds]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <log4cplus/initializer.h>

#include <lcs_sim/ChildProcess.h>
#include <lcs_sim/LcsSimulator.h>

#include "../BenchLogging.h"
#include "../BenchTable.h"
#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/opcua/SaMeasurements_fast.h"
#include "dax/DaxLoader.h"
#include "dax/OpcUaDax.h"
#include "dax/OpcUaUriHelper.h"
#include "dax/QapFactory.h"
#include "dax/ps/Subscriber.h"

using brix::test::ChildProcess;
using brix::test::LcsSimulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kWatched = "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.nActuatorHealth_3_nallbits";
// Requested by both clients; the simulator's server revises it to its fastest, 50 ms, which
// makes most of the change-to-read time of both (a change waits for the next publish).
constexpr const char* kPublishingMs = "20";
// Sampling interval of every monitored item, ours ("opc.ps.pollingPeriodMs") and node-opcua's.
constexpr const char* kSamplingMs = "0";

long long wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double cpuMicros() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

template <class F>
double cpuPer(int rounds, F f) {
  for (int i = 0; i < 20; ++i) f();
  const double before = cpuMicros();
  for (int i = 0; i < rounds; ++i) f();
  return (cpuMicros() - before) / rounds;
}

std::string uri(const LcsSimulator& sim, const char* scheme, const std::vector<std::string>& ids) {
  orv::dax::OpcUaUriHelper::FragmentBuilder fragment;
  for (const auto& id : ids) fragment.add(sim.namespaceIndex(), id);
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(sim.port()) + "/#" + fragment.string();
}

struct Stats {
  double mean, median, p90;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {sum / v.size(), v[v.size() / 2], v[v.size() * 9 / 10]};
}

std::string expectLine(ChildProcess& child, const std::string& prefix, std::chrono::seconds wait) {
  const auto deadline = Clock::now() + wait;
  while (auto line = child.readLine(deadline)) {
    if (line->rfind(prefix, 0) == 0) return *line;
  }
  throw std::runtime_error("node-opcua client: no \"" + prefix + "\" line");
}

double field(const std::string& line, const std::string& key) {
  const auto at = line.find(key + "=");
  return at == std::string::npos ? 0.0 : std::stod(line.substr(at + key.size() + 1));
}

}  // namespace

// Ratio of the medians in each of `blocks` consecutive runs of the changes: the spread.
std::vector<double> blockRatios(const std::vector<double>& ours, const std::vector<double>& theirs, size_t blocks) {
  std::vector<double> ratios;
  const size_t size = ours.size() / blocks;
  for (size_t b = 0; size > 0 && b < blocks; ++b) {
    const std::vector<double> a(ours.begin() + b * size, ours.begin() + (b + 1) * size);
    const std::vector<double> t(theirs.begin() + b * size, theirs.begin() + (b + 1) * size);
    ratios.push_back(benchtable::median(a) / benchtable::median(t));
  }
  return ratios;
}

int main(int argc, char** argv) {
  log4cplus::Initializer logging;
  benchlogging::configure();
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool quick = !args.empty() && args[0] == "--quick";
  if (quick) args.erase(args.begin());
  const int rounds = !args.empty() ? std::stoi(args[0]) : quick ? 50 : 200;
  const int changes = std::max(20, rounds / 4);
  LcsSimulator sim;
  auto& factory = orv::dax::QapFactory::getInstance();
  factory.registerDax("opc", orv::dax::loadDax("opcua"));
  // The first entity of the endpoint sets its client's publishing interval.
  const orv::dax::Dax::Properties properties{{"opc.ps.pollingPeriodMs", kSamplingMs}, {"opc.publishingIntervalMs", kPublishingMs}};
  auto subscriber = factory.getSubscriber<brixlcsif::SaMeasurements_fast>(
      orv::dax::Uri(uri(sim, "opc.ps", LcsSimulator::topicNodeIds("SaMeasurements_fast"))), {}, properties);

  ChildProcess node({"/usr/bin/env", "NODE_PATH=" + std::string(LCS_SIM_DIR) + "/node_modules", NODE_EXECUTABLE,
                     std::string(BENCH_DIR) + "/binding_bench.js", sim.endpoint(), LcsSimulator::defaultNodesFile(),
                     std::to_string(sim.namespaceIndex()), std::to_string(rounds), kPublishingMs, kSamplingMs},
                    "/dev/null");
  node.writeLine(std::string("watch ") + kWatched);
  expectLine(node, "watching", std::chrono::seconds(60));

  // 1. Change to read.
  std::vector<double> ours, theirs;
  // From the source time the server gave the change (ms resolution): without the simulator's
  // own command latency.
  std::vector<double> oursFromSource, theirsFromSource;
  std::vector<std::shared_ptr<orv::dax::ps::DataEvent<brixlcsif::SaMeasurements_fast>>> events;
  for (int i = 0; i < changes + 3; ++i) {
    const unsigned value = 5000 + i;
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + (i * 7) % 30));
    const long long t0 = wallMicros();
    sim.setValue(kWatched, value);
    std::optional<long long> ourTime;
    double ourSource = 0;  // the server's source time of the change, us
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!ourTime && Clock::now() < deadline) {
      events.clear();
      subscriber->readDataEvents({}, events, 1, std::chrono::milliseconds(1000));
      for (auto& e : events) {
        if (e->hasValidData() && e->getData()->getImplementations_fb_main_sa_sttlm_nActuatorHealth_3_nallbits() == value) {
          ourTime = wallMicros();
          ourSource = e->getSourceTimestamp() * 1e6;
        }
      }
    }
    std::istringstream line(expectLine(node, "change " + std::to_string(value) + " ", std::chrono::seconds(5)));
    std::string word;
    long long nodeTime = 0;
    double nodeSource = 0;
    line >> word >> word >> nodeSource >> nodeTime;
    if (!ourTime) throw std::runtime_error("our subscriber missed a change");
    if (i < 3) continue;  // warm-up
    ours.push_back((*ourTime - t0) / 1000.0);
    theirs.push_back((nodeTime - t0) / 1000.0);
    oursFromSource.push_back((static_cast<double>(*ourTime) - ourSource) / 1000.0);
    theirsFromSource.push_back((static_cast<double>(nodeTime) - nodeSource) / 1000.0);
  }
  subscriber->close();

  // 2. CPU per operation, one client after the other.
  auto fastIds = LcsSimulator::topicNodeIds("SaMeasurements_fast");
  auto client = std::static_pointer_cast<orv::dax::OpcUaDax>(factory.getDax("opc"))
                    ->getClient("opc.tcp://127.0.0.1:" + std::to_string(sim.port()) + "/", properties);
  std::vector<orv::dax::util::OpcUaClient::NodeIdHolder> nodes;
  for (auto& id : fastIds) {
    nodes.push_back(orv::dax::util::OpcUaClient::NodeIdHolder::copyOf(
        UA_NODEID_STRING(static_cast<UA_UInt16>(sim.namespaceIndex()), &id[0])));
  }
  const auto reads = orv::dax::util::OpcUaClient::makeReadValueIds(nodes);
  generated::opcua::brixlcsif::SaMeasurements_fast entity;
  const double ourRead = cpuPer(rounds, [&] {
    auto r = client->readValuesAsync(reads.data(), reads.size(), Clock::now() + std::chrono::seconds(5)).get();
    entity.setOpcUaDataValues(r->results);
  });
  std::string rr = "opc.rr://127.0.0.1:" + std::to_string(sim.port()) + "/#";
  {
    // Six (object, method) pairs: every command index reaches RPC_SetPower, the one measured.
    orv::dax::OpcUaUriHelper::FragmentBuilder pairs;
    for (int k = 0; k < 6; ++k) {
      pairs.add(sim.namespaceIndex(), "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness");
      pairs.add(sim.namespaceIndex(), "IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness%23RPC_SetPower");
    }
    rr += pairs.string();
  }
  auto sa = factory.getClient<brixlcsif::SaCmdsSync>(orv::dax::Uri(rr), {});
  const double ourCall = cpuPer(rounds, [&] { sa->RPC_SetPower(true); });

  node.writeLine("cpu");
  const std::string cpu = expectLine(node, "cpu ", std::chrono::seconds(300));
  const double nodeRead = field(cpu, "read119_us");
  const double nodeCall = field(cpu, "call_us");

  const Stats a = stats(ours), b = stats(theirs);
  const Stats as = stats(oursFromSource), bs = stats(theirsFromSource);
  std::printf("change to read (%zu changes, requested publishing interval %s ms, ms): ours mean %.2f median %.2f p90 %.2f; "
              "node-opcua mean %.2f median %.2f p90 %.2f; ratio of medians ours/node-opcua %.2f\n",
              ours.size(), kPublishingMs, a.mean, a.median, a.p90, b.mean, b.median, b.p90, a.median / b.median);
  std::printf("server change (source time) to read, ms: ours median %.2f p90 %.2f; node-opcua median %.2f p90 %.2f\n",
              as.median, as.p90, bs.median, bs.p90);
  std::printf("client CPU per Read of 119 nodes (%d rounds): ours %.1f us, node-opcua %.1f us, ratio %.3f\n", rounds,
              ourRead, nodeRead, ourRead / nodeRead);
  std::printf("client CPU per Call (%d rounds):              ours %.1f us, node-opcua %.1f us, ratio %.3f\n", rounds,
              ourCall, nodeCall, ourCall / nodeCall);
  benchtable::row("OPC UA change -> whole sample read, median (vs node-opcua: notification, then Read of 119)",
                  benchtable::format("%.1f ms", a.median), benchtable::format("%.1f ms", b.median), a.median / b.median,
                  "≤ 1.2", benchtable::spread(blockRatios(ours, theirs, 5)));
  benchtable::row("OPC UA server change (source time) -> whole sample read, median (vs node-opcua)",
                  benchtable::format("%.1f ms", as.median), benchtable::format("%.1f ms", bs.median),
                  as.median / bs.median, "≤ 1.2", benchtable::spread(blockRatios(oursFromSource, theirsFromSource, 5)));
  benchtable::row("OPC UA client CPU per Read of 119 nodes (vs node-opcua)", benchtable::format("%.0f µs", ourRead),
                  benchtable::format("%.0f µs", nodeRead), ourRead / nodeRead, "≤ 0.2", "-");
  benchtable::row("OPC UA client CPU per Call (vs node-opcua)", benchtable::format("%.0f µs", ourCall),
                  benchtable::format("%.0f µs", nodeCall), ourCall / nodeCall, "≤ 0.2", "-");
  return 0;
}
