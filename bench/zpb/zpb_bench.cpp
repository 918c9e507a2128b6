// Benchmark of the ZPB binding against raw ZeroMQ sockets carrying the same frames and bytes,
// in separate processes over TCP loopback: the highest loss-free publish rate of
// SaMeasurements_fast (one subscriber, and four), CPU time per sample on each side, round trips
// of SaCmds RPC_SetPower, and the resident memory of a subscriber over a long run of samples.
// Ends with the lines of scripts/bench.sh's table (bench/BenchTable.h).
//
//   zpb_bench [--quick] [--rounds N] [--only pubsub|fanout|rr|rss] [--calls N] [--confirm-seconds S]
//             [--probe-seconds S] [--cpu-rate N] [--pub-cpus LIST] [--sub-cpus LIST]
//             [--mixed 1]   (also raw client -> ZPB server and ZPB client -> raw server)
//             [--rss-samples N] [--rss-rate N] [--rss-kind raw|zpb]   (footprint run, only with --only rss)
//   zpb_bench peer <raw-pub|zpb-pub|raw-sub|zpb-sub|raw-server|zpb-server> <port>   (started by the benchmark)
// --pub-cpus and --sub-cpus (default: $BENCH_PUB_CPUS, $BENCH_SUB_CPUS) pin the publishing or
// calling side and the subscribing or serving side to their own cores.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <log4cplus/initializer.h>

#include "../BenchLogging.h"
#include "../BenchTable.h"
#include "BenchSupport.h"
#include "ChildProcess.h"
#include "PubSubRoles.h"
#include "RateSearch.h"
#include "RrRoles.h"
#include "ZpbRrRoles.h"

namespace zpbbench {
namespace {

struct Options {
  RateSearchOptions search;
  uint64_t calls = 20000;
  int rounds = 3;
  uint64_t rssSamples = 1000000;
  double rssRate = 50000;
  std::string only;
  bool mixed = false;
  std::string rssKind = "zpb";
};

std::unique_ptr<ChildProcess> startPeer(const std::string& role, int port, const std::string& cpus = "") {
  auto child = std::make_unique<ChildProcess>(pinned({selfPath(), "peer", role, std::to_string(port)}, cpus));
  const std::string line = child->readLine(std::chrono::seconds(15));
  if (line != "ready") throw std::runtime_error(role + " peer failed: " + line);
  return child;
}

// Reads until a sample arrives (the subscription is live); raises after 10 s.
void awaitFirstSample(const ReadFn& read) {
  std::vector<uint64_t> sequences;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (read(sequences, 100) == 0) {
    if (Clock::now() > deadline) throw std::runtime_error("no sample reached the subscriber");
  }
}

LatencyResult latency(const std::string& clientKind, const std::string& serverKind, uint64_t calls,
                      const std::string& serverCpus) {
  const int port = freePort();
  auto server = startPeer(serverKind + "-server", port, serverCpus);
  CallFn call = clientKind == "raw" ? makeRawClient(port) : makeZpbClient(port);
  LatencyResult result;
  // Connection set-up and first-touch costs stay out of the figures.
  for (int i = 0; i < 1000; ++i) call();
  result.microseconds.reserve(calls);
  const double cpuStart = cpuSeconds();
  for (uint64_t i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    try {
      call();
    } catch (const std::exception&) {
      ++result.failures;
      continue;
    }
    result.microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  result.cpuMicrosecondsPerCall = calls > 0 ? (cpuSeconds() - cpuStart) * 1e6 / static_cast<double>(calls) : 0;
  call = nullptr;
  server->send("quit");
  return result;
}

// Loss-free publish rate 1->1 and 1->subscribers, CPU per sample; rounds alternate which side goes first.
void runPubSub(const Options& options, int subscribers) {
  std::vector<double> rate[2], pubCpu[2], subCpu[2];
  for (int round = 0; round < options.rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const int side = (round + k) % 2;  // 0 raw, 1 zpb
      const RateFigures f = searchLossFreeRate(side == 0 ? "raw" : "zpb", subscribers, options.search);
      std::printf("  round %d %s 1->%d: loss-free %.0f samples/s; CPU per sample: publisher %.2f us, subscriber %.2f us\n",
                  round + 1, side == 0 ? "raw" : "zpb", subscribers, f.lossFreeRate, f.publisherCpuUs, f.subscriberCpuUs);
      std::fflush(stdout);
      rate[side].push_back(f.lossFreeRate);
      pubCpu[side].push_back(f.publisherCpuUs);
      subCpu[side].push_back(f.subscriberCpuUs);
    }
  }
  char figure[160];
  std::snprintf(figure, sizeof figure, "ZPB pub/sub 1->%d loss-free rate for %.0f s (vs raw ZeroMQ)", subscribers,
                options.search.confirmSeconds);
  benchtable::roundsRow(figure, "%.0f/s", rate[1], rate[0], "≥ 0.9");
  if (subscribers > 1) return;
  std::snprintf(figure, sizeof figure, "ZPB subscriber CPU per sample at %.0f/s (vs raw receive+parse)",
                options.search.cpuRate);
  benchtable::roundsRow(figure, "%.2f µs", subCpu[1], subCpu[0], "≤ 1.3");
  std::snprintf(figure, sizeof figure, "ZPB publisher CPU per sample at %.0f/s (vs raw)", options.search.cpuRate);
  benchtable::roundsRow(figure, "%.2f µs", pubCpu[1], pubCpu[0], "-");
}

void runLatency(const Options& options) {
  std::vector<double> p50[2], p99[2], cpu[2];
  for (int round = 0; round < options.rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const int side = (round + k) % 2;  // 0 raw, 1 zpb
      const std::string kind = side == 0 ? "raw" : "zpb";
      LatencyResult r = latency(kind, kind, options.calls, options.search.subCpus);
      std::printf("  round %d %-3s: %zu calls, %llu failed, p50 %.1f us, p99 %.1f us, client CPU %.1f us per call\n",
                  round + 1, kind.c_str(), r.microseconds.size(), static_cast<unsigned long long>(r.failures),
                  quantile(r.microseconds, 0.5), quantile(r.microseconds, 0.99), r.cpuMicrosecondsPerCall);
      std::fflush(stdout);
      p50[side].push_back(quantile(r.microseconds, 0.5));
      p99[side].push_back(quantile(r.microseconds, 0.99));
      cpu[side].push_back(r.cpuMicrosecondsPerCall);
    }
  }
  if (options.mixed) {
    // Which side costs: each ZPB side against the other's raw counterpart.
    for (const auto& pair : {std::make_pair("raw", "zpb"), std::make_pair("zpb", "raw")}) {
      LatencyResult r = latency(pair.first, pair.second, options.calls, options.search.subCpus);
      std::printf("  %s client -> %s server: p50 %.1f us, p99 %.1f us, client CPU %.1f us per call\n", pair.first,
                  pair.second, quantile(r.microseconds, 0.5), quantile(r.microseconds, 0.99), r.cpuMicrosecondsPerCall);
      std::fflush(stdout);
    }
  }
  benchtable::roundsRow("ZPB request/reply RPC_SetPower p50 (vs raw DEALER/ROUTER)", "%.1f µs", p50[1], p50[0], "≤ 1.1");
  benchtable::roundsRow("ZPB request/reply RPC_SetPower p99 (vs raw)", "%.1f µs", p99[1], p99[0], "≤ 1.2");
  benchtable::roundsRow("ZPB client CPU per call (vs raw)", "%.1f µs", cpu[1], cpu[0], "-");
}

void runFootprint(const Options& options) {
  const int port = freePort();
  auto publisher = startPeer(options.rssKind + "-pub", port);
  ReadFn read = options.rssKind == "raw" ? makeRawSubscriber(port) : makeZpbSubscriber(port);
  awaitFirstSample(read);
  const uint64_t total = options.rssSamples + 10000;
  publisher->send("rate " + std::to_string(total) + " " + std::to_string(options.rssRate));
  const double cpuStart = cpuSeconds();
  const long switchesStart = contextSwitches();
  std::vector<uint64_t> sequences;
  uint64_t received = 0;
  long baseline = -1;
  long heapBaseline = 0;
  long peak = 0;
  uint64_t nextReport = 10000;
  auto last = Clock::now();
  const auto giveUp = Clock::now() + std::chrono::seconds(600);
  while (Clock::now() < giveUp) {
    sequences.clear();
    read(sequences, 100);
    uint64_t measured = 0;
    for (uint64_t s : sequences) measured += s != 0;
    if (measured == 0) {
      if (received > 0 && Clock::now() - last > std::chrono::seconds(2)) break;
      continue;
    }
    last = Clock::now();
    received += measured;
    if (received >= nextReport) {
      const long rss = residentKiB();
      if (baseline < 0) {
        baseline = rss;
        heapBaseline = heapInUseKiB();
      }
      peak = std::max(peak, rss);
      if (nextReport % 200000 == 10000 || received >= total) {
        std::printf("  after %llu samples: RSS %ld KiB, heap in use %ld KiB\n",
                    static_cast<unsigned long long>(received), rss, heapInUseKiB());
        std::fflush(stdout);
      }
      nextReport += 10000;
    }
    if (received >= total) break;
  }
  const long end = residentKiB();
  const long heapEnd = heapInUseKiB();
  const double cpu = cpuSeconds() - cpuStart;
  const long switches = contextSwitches() - switchesStart;
  publisher->readLine(std::chrono::seconds(60));
  publisher->send("quit");
  std::printf("%s subscriber RSS: %ld KiB after the first 10000 samples, %ld KiB after %llu (peak %ld), growth %ld KiB "
              "(target: flat)\n",
              options.rssKind.c_str(), baseline, end, static_cast<unsigned long long>(received), peak, end - baseline);
  std::printf("%s subscriber heap in use: %ld KiB after the first 10000 samples, %ld KiB at the end, growth %ld KiB\n",
              options.rssKind.c_str(), heapBaseline, heapEnd, heapEnd - heapBaseline);
  // At a rate both keep up with, the subscribing process's CPU time per sample compares the
  // two sides without the scheduling noise of a saturated run.
  std::printf("%s subscriber CPU: %.2f us and %.2f context switches per sample at %.0f samples/s\n",
              options.rssKind.c_str(), received > 0 ? cpu * 1e6 / static_cast<double>(received) : 0.0,
              received > 0 ? static_cast<double>(switches) / static_cast<double>(received) : 0.0, options.rssRate);
}

int runPeer(const std::string& role, int port) {
  if (role == "raw-pub") return runPublisherPeer(makeRawPublisher(port));
  if (role == "zpb-pub") return runPublisherPeer(makeZpbPublisher(port));
  if (role == "raw-sub") return runSubscriberPeer(makeRawSubscriber(port));
  if (role == "zpb-sub") return runSubscriberPeer(makeZpbSubscriber(port));
  if (role == "raw-server") return runRawServerPeer(port);
  if (role == "zpb-server") return runZpbServerPeer(port);
  std::cerr << "unknown role " << role << "\n";
  return 2;
}

}  // namespace
}  // namespace zpbbench

int main(int argc, char** argv) {
  log4cplus::Initializer logging;
  benchlogging::configure();
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "peer") return zpbbench::runPeer(args[1], std::stoi(args[2]));
    zpbbench::Options options;
    const auto env = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : ""); };
    options.search.pubCpus = env("BENCH_PUB_CPUS");
    options.search.subCpus = env("BENCH_SUB_CPUS");
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& key = args[i];
      if (key == "--quick") {
        options.rounds = 1;
        options.calls = 5000;
        options.search.probeSeconds = 0.5;
        options.search.confirmSeconds = 2;
        options.search.cpuSeconds = 1;
        continue;
      }
      if (i + 1 >= args.size()) throw std::runtime_error("option " + key + " needs a value");
      const std::string& value = args[++i];
      if (key == "--calls") options.calls = std::stoull(value);
      else if (key == "--rounds") options.rounds = std::stoi(value);
      else if (key == "--confirm-seconds") options.search.confirmSeconds = std::stod(value);
      else if (key == "--probe-seconds") options.search.probeSeconds = std::stod(value);
      else if (key == "--cpu-rate") options.search.cpuRate = std::stod(value);
      else if (key == "--pub-cpus") options.search.pubCpus = value;
      else if (key == "--sub-cpus") options.search.subCpus = value;
      else if (key == "--rss-samples") options.rssSamples = std::stoull(value);
      else if (key == "--rss-rate") options.rssRate = std::stod(value);
      else if (key == "--only") options.only = value;
      else if (key == "--mixed") options.mixed = value == "1";
      else if (key == "--rss-kind") options.rssKind = value;
      else throw std::runtime_error("unknown option " + key);
    }
    // The calling side of the round trips runs here.
    zpbbench::pinSelf(options.search.pubCpus);
    if (options.only.empty() || options.only == "pubsub") zpbbench::runPubSub(options, 1);
    if (options.only.empty() || options.only == "fanout") zpbbench::runPubSub(options, 4);
    if (options.only.empty() || options.only == "rr") zpbbench::runLatency(options);
    if (options.only == "rss") zpbbench::runFootprint(options);
  } catch (const std::exception& e) {
    std::cerr << "zpb_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
