#include "RateSearch.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ChildProcess.h"

namespace zpbbench {
namespace {

struct Trial {
  bool lossFree = false;
  double achievedRate = 0;   // what the publisher managed
  double publisherCpu = 0;   // seconds
  double subscriberCpu = 0;  // seconds, all subscribers
  uint64_t fewest = 0;       // samples the worst subscriber received
};

class Peers {
 public:
  Peers(const std::string& kind, int subscribers, const RateSearchOptions& options) {
    const int port = freePort();
    // Subscribers first: the publisher's warm-up samples tell each one it is connected.
    m_publisher = startPeer(kind + "-pub", port, options.pubCpus);
    for (int i = 0; i < subscribers; ++i) m_subscribers.push_back(startPeer(kind + "-sub", port, options.subCpus));
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (auto& subscriber : m_subscribers) {
      while (field(subscriber->call("report"), 2) == 0) {
        if (Clock::now() > deadline) throw std::runtime_error("a subscriber received no warm-up sample");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  ~Peers() {
    for (auto& child : m_subscribers) child->send("quit");
    m_publisher->send("quit");
  }

  // Publishes `rate` samples/s for `seconds` and waits until the subscribers have settled.
  Trial run(double rate, double seconds) {
    const auto count = static_cast<uint64_t>(std::llround(rate * seconds));
    for (auto& subscriber : m_subscribers) subscriber->call("reset");
    char command[64];
    std::snprintf(command, sizeof command, "rate %llu %.0f", static_cast<unsigned long long>(count), rate);
    const std::string sent = m_publisher->call(command, std::chrono::seconds(static_cast<long>(seconds * 4) + 30));
    Trial trial;
    trial.achievedRate = static_cast<double>(count) / std::max(field(sent, 2), 1e-9);
    trial.publisherCpu = field(sent, 3);
    trial.fewest = count;
    // Samples still on their way arrive within moments; a lost one never does.
    for (auto& subscriber : m_subscribers) {
      uint64_t got = 0;
      auto lastChange = Clock::now();
      std::string report;
      for (;;) {
        report = subscriber->call("report");
        const auto now = static_cast<uint64_t>(field(report, 1));
        if (now != got) lastChange = Clock::now();
        got = now;
        if (got >= count || Clock::now() - lastChange > std::chrono::milliseconds(300)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      trial.fewest = std::min(trial.fewest, got);
      trial.subscriberCpu += field(report, 3);
    }
    // A rate the publisher itself cannot hold is not reached either.
    trial.lossFree = trial.fewest == count && trial.achievedRate >= rate * 0.97;
    return trial;
  }

 private:
  static double field(const std::string& line, int index) {
    std::istringstream in(line);
    std::string word;
    for (int i = 0; i <= index; ++i) in >> word;
    return std::stod(word);
  }

  static std::unique_ptr<ChildProcess> startPeer(const std::string& role, int port, const std::string& cpus) {
    auto child = std::make_unique<ChildProcess>(pinned({selfPath(), "peer", role, std::to_string(port)}, cpus));
    const std::string line = child->readLine(std::chrono::seconds(15));
    if (line != "ready") throw std::runtime_error(role + " peer failed: " + line);
    return child;
  }

  std::unique_ptr<ChildProcess> m_publisher;
  std::vector<std::unique_ptr<ChildProcess>> m_subscribers;
};

void progress(const std::string& kind, int subscribers, const char* step, double rate, const Trial& t) {
  std::printf("    %s 1->%d %-7s %9.0f/s: %s (publisher reached %.0f/s, worst subscriber %llu)\n", kind.c_str(),
              subscribers, step, rate, t.lossFree ? "loss-free" : "lost", t.achievedRate,
              static_cast<unsigned long long>(t.fewest));
  std::fflush(stdout);
}

}  // namespace

RateFigures searchLossFreeRate(const std::string& kind, int subscribers, const RateSearchOptions& options) {
  Peers peers(kind, subscribers, options);
  RateFigures figures;
  // CPU time per sample at a rate every side holds, so both sides do the same work.
  const Trial cpu = peers.run(options.cpuRate, options.cpuSeconds);
  const double samples = options.cpuRate * options.cpuSeconds;
  figures.publisherCpuUs = cpu.publisherCpu * 1e6 / samples;
  figures.subscriberCpuUs = cpu.subscriberCpu * 1e6 / samples / subscribers;

  // Doubling until a loss, then halving the interval to within 5 %.
  double low = 0;
  double high = 0;
  for (double rate = options.startRate; rate < 1e8; rate *= 2) {
    const Trial t = peers.run(rate, options.probeSeconds);
    progress(kind, subscribers, "probe", rate, t);
    if (!t.lossFree) {
      high = rate;
      break;
    }
    low = rate;
  }
  if (low == 0) low = options.startRate / 8;
  while (high > 0 && high - low > 0.05 * low) {
    const double rate = (low + high) / 2;
    const Trial t = peers.run(rate, options.probeSeconds);
    progress(kind, subscribers, "probe", rate, t);
    (t.lossFree ? low : high) = rate;
  }
  // The rate must hold for the whole confirming run; each loss steps it down, by 15 % at first,
  // then by 40 % (a loaded machine's stalls can cost any rate some samples in 10 s).
  for (int attempt = 0; attempt < 10; ++attempt, low *= attempt <= 3 ? 0.85 : 0.6) {
    const Trial t = peers.run(low, options.confirmSeconds);
    progress(kind, subscribers, "confirm", low, t);
    if (t.lossFree) {
      figures.lossFreeRate = low;
      return figures;
    }
  }
  return figures;
}

}  // namespace zpbbench
