// Benchmark of the ZPB binding against raw ZeroMQ sockets, in two processes over TCP loopback:
// publish/subscribe throughput of SaMeasurements_fast, round trips of SaCmds RPC_SetPower,
// and the resident memory of a subscriber that reads a long run of samples.
//
//   zpb_bench [--samples N] [--calls N] [--rounds N] [--rss-samples N] [--rss-rate N] [--only pubsub|rr|rss]
//             [--mixed 1]   (also ZPB publisher -> raw subscriber and raw publisher -> ZPB subscriber,
//                            raw client -> ZPB server and ZPB client -> raw server)
//             [--rss-kind raw|zpb]   (the sides of the footprint run; raw for comparison)
//   zpb_bench peer <raw-pub|zpb-pub|raw-server|zpb-server> <port>   (started by the benchmark itself)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include "BenchSupport.h"
#include "ChildProcess.h"
#include "PubSubRoles.h"
#include "RrRoles.h"
#include "ZpbRrRoles.h"

namespace zpbbench {
namespace {

struct Options {
  uint64_t samples = 1000000;  // a burst of a few seconds: shorter ones vary with scheduling
  uint64_t calls = 20000;
  int rounds = 5;
  uint64_t rssSamples = 1000000;
  double rssRate = 50000;
  std::string only;
  bool mixed = false;
  std::string rssKind = "zpb";
};

std::string self() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("cannot find own executable");
  return std::string(path, static_cast<size_t>(n));
}

std::unique_ptr<ChildProcess> startPeer(const std::string& role, int port) {
  auto child = std::make_unique<ChildProcess>(std::vector<std::string>{self(), "peer", role, std::to_string(port)});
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

ThroughputResult throughput(const std::string& publisherKind, const std::string& subscriberKind, uint64_t samples) {
  const int port = freePort();
  auto publisher = startPeer(publisherKind + "-pub", port);
  ReadFn read = subscriberKind == "raw"        ? makeRawSubscriber(port)
                : subscriberKind == "listener" ? makeZpbListenerSubscriber(port)
                                               : makeZpbSubscriber(port);
  awaitFirstSample(read);
  publisher->send("burst " + std::to_string(samples));

  ThroughputResult result;
  std::vector<uint64_t> sequences;
  Clock::time_point first{};
  Clock::time_point last{};
  const auto giveUp = Clock::now() + std::chrono::seconds(120);
  bool done = false;
  while (!done && Clock::now() < giveUp) {
    sequences.clear();
    read(sequences, 100);
    const auto now = Clock::now();
    // Samples the publishing side dropped never come: stop one second after the last one.
    if (result.received > 0 && now - last > std::chrono::seconds(1)) break;
    for (uint64_t sequence : sequences) {
      if (sequence == 0) continue;
      if (result.received++ == 0) first = now;
      last = now;
      if (sequence == samples) done = true;
    }
  }
  result.seconds = std::chrono::duration<double>(last - first).count();
  std::istringstream sent(publisher->readLine(std::chrono::seconds(30)));
  std::string word;
  sent >> word >> result.sent;
  publisher->send("quit");
  return result;
}

LatencyResult latency(const std::string& clientKind, const std::string& serverKind, uint64_t calls) {
  const int port = freePort();
  auto server = startPeer(serverKind + "-server", port);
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

double median(std::vector<double> values) { return quantile(std::move(values), 0.5); }

void runPubSub(const Options& options) {
  std::vector<double> raw;
  std::vector<double> zpb;
  for (int round = 0; round < options.rounds; ++round) {
    for (const std::string kind : {"raw", "zpb"}) {
      const ThroughputResult r = throughput(kind, kind, options.samples);
      std::printf("  round %d %-3s: %llu of %llu samples in %.3f s = %.0f samples/s\n", round + 1, kind.c_str(),
                  static_cast<unsigned long long>(r.received), static_cast<unsigned long long>(r.sent), r.seconds,
                  r.perSecond());
      std::fflush(stdout);
      (kind == "raw" ? raw : zpb).push_back(r.perSecond());
    }
  }
  if (options.mixed) {
    // Which side limits: each ZPB side against the other's raw counterpart.
    // "listener": the ZPB subscriber read by an asynchronous listener on the delivering thread.
    for (const auto& pair :
         {std::make_pair("raw", "zpb"), std::make_pair("raw", "listener"), std::make_pair("zpb", "raw")}) {
      const ThroughputResult r = throughput(pair.first, pair.second, options.samples);
      std::printf("  %s publisher -> %s subscriber: %.0f samples/s\n", pair.first, pair.second, r.perSecond());
    }
  }
  const double rawRate = median(raw);
  const double zpbRate = median(zpb);
  std::printf("pubsub SaMeasurements_fast throughput (median of %d): raw %.0f/s, zpb %.0f/s, ratio zpb/raw %.2f "
              "(target >= 0.80)\n",
              options.rounds, rawRate, zpbRate, rawRate > 0 ? zpbRate / rawRate : 0.0);
}

void runLatency(const Options& options) {
  std::map<std::string, std::vector<double>> all;
  for (int round = 0; round < options.rounds; ++round) {
    for (const std::string kind : {"raw", "zpb"}) {
      LatencyResult r = latency(kind, kind, options.calls);
      std::printf("  round %d %-3s: %zu calls, %llu failed, p50 %.1f us, p99 %.1f us, client CPU %.1f us per call\n",
                  round + 1, kind.c_str(), r.microseconds.size(), static_cast<unsigned long long>(r.failures),
                  quantile(r.microseconds, 0.5), quantile(r.microseconds, 0.99), r.cpuMicrosecondsPerCall);
      std::fflush(stdout);
      auto& into = all[kind];
      into.insert(into.end(), r.microseconds.begin(), r.microseconds.end());
    }
  }
  if (options.mixed) {
    // Which side costs: each ZPB side against the other's raw counterpart.
    for (const auto& pair : {std::make_pair("raw", "zpb"), std::make_pair("zpb", "raw")}) {
      LatencyResult r = latency(pair.first, pair.second, options.calls);
      std::printf("  %s client -> %s server: p50 %.1f us, p99 %.1f us, client CPU %.1f us per call\n", pair.first,
                  pair.second, quantile(r.microseconds, 0.5), quantile(r.microseconds, 0.99), r.cpuMicrosecondsPerCall);
      std::fflush(stdout);
    }
  }
  const double rawP50 = quantile(all["raw"], 0.5);
  const double zpbP50 = quantile(all["zpb"], 0.5);
  std::printf("rr SaCmds RPC_SetPower round trip: raw p50 %.1f us p99 %.1f us, zpb p50 %.1f us p99 %.1f us, "
              "ratio p50 zpb/raw %.2f (target <= 1.50), p99 %.2f\n",
              rawP50, quantile(all["raw"], 0.99), zpbP50, quantile(all["zpb"], 0.99),
              rawP50 > 0 ? zpbP50 / rawP50 : 0.0,
              quantile(all["raw"], 0.99) > 0 ? quantile(all["zpb"], 0.99) / quantile(all["raw"], 0.99) : 0.0);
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
  if (role == "raw-server") return runRawServerPeer(port);
  if (role == "zpb-server") return runZpbServerPeer(port);
  std::cerr << "unknown role " << role << "\n";
  return 2;
}

}  // namespace
}  // namespace zpbbench

int main(int argc, char** argv) {
  log4cplus::Initializer logging;
  log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "peer") return zpbbench::runPeer(args[1], std::stoi(args[2]));
    zpbbench::Options options;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
      const std::string& key = args[i];
      const std::string& value = args[i + 1];
      if (key == "--samples") options.samples = std::stoull(value);
      else if (key == "--calls") options.calls = std::stoull(value);
      else if (key == "--rounds") options.rounds = std::stoi(value);
      else if (key == "--rss-samples") options.rssSamples = std::stoull(value);
      else if (key == "--rss-rate") options.rssRate = std::stod(value);
      else if (key == "--only") options.only = value;
      else if (key == "--mixed") options.mixed = value == "1";
      else if (key == "--rss-kind") options.rssKind = value;
      else throw std::runtime_error("unknown option " + key);
    }
    if (args.size() % 2 != 0) throw std::runtime_error("options come in pairs");
    if (options.only.empty() || options.only == "pubsub") zpbbench::runPubSub(options);
    if (options.only.empty() || options.only == "rr") zpbbench::runLatency(options);
    if (options.only.empty() || options.only == "rss") zpbbench::runFootprint(options);
  } catch (const std::exception& e) {
    std::cerr << "zpb_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
