// The highest publish rate at which every subscriber receives every sample, found by stepping
// the rate; publisher and subscribers are child processes (raw ZeroMQ or ZPB, same frames and
// bytes), each optionally pinned to its own cores.
#pragma once

#include <string>

namespace zpbbench {

struct RateSearchOptions {
  double probeSeconds = 1;      // each step of the search
  double confirmSeconds = 10;   // the rate found must hold this long
  double startRate = 20000;     // samples/s of the first step
  double cpuRate = 20000;       // samples/s of the run that measures CPU time per sample
  double cpuSeconds = 3;
  std::string pubCpus;          // taskset lists; empty: not pinned
  std::string subCpus;
};

struct RateFigures {
  double lossFreeRate = 0;        // samples/s every subscriber received whole for confirmSeconds
  double publisherCpuUs = 0;      // per sample, at cpuRate
  double subscriberCpuUs = 0;     // per sample and subscriber, at cpuRate
};

// kind "raw" or "zpb"; `subscribers` reading processes; progress lines go to stdout.
RateFigures searchLossFreeRate(const std::string& kind, int subscribers, const RateSearchOptions& options);

}  // namespace zpbbench
