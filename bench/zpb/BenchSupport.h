// Small helpers shared by the ZPB benchmark's roles.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include "brix/testing/Ports.h"

namespace zpbbench {

using brix::testing::freePort;

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Resident set size of this process in KiB.
inline long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Bytes the allocator has handed out and not got back (live heap), in KiB.
inline long heapInUseKiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks / 1024);
}

// CPU time (user and system) this process has used, in seconds.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Voluntary and involuntary context switches of this process so far.
inline long contextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Whether a line waits on standard input (without reading it).
inline bool inputWaiting(int timeoutMs) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  return poll(&pfd, 1, timeoutMs) > 0;
}

// The q-quantile (0..1) of the values, by nearest rank.
inline double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(rank, values.size() - 1)];
}

// Runs this process on the CPUs of a taskset list ("2,3" or "4-7"); nothing when empty.
inline void pinSelf(const std::string& cpus) {
  if (cpus.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  std::istringstream in(cpus);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto dash = item.find('-');
    const int first = std::stoi(item.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  if (sched_setaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("cannot pin to CPUs " + cpus);
}

struct LatencyResult {
  std::vector<double> microseconds;
  uint64_t failures = 0;
  double cpuMicrosecondsPerCall = 0;  // of the calling process
};

}  // namespace zpbbench
