// The one line per figure that every benchmark prints for scripts/bench.sh's table:
//
//   BENCH|<figure>|<ours>|<peer>|<ratio>|<goal>|<spread>
//
// ours and peer carry their unit; ratio is ours/peer (the median of the rounds' ratios when
// there are rounds); goal is the bound the ratio should meet ("≥ 0.9", "≤ 1.2", "-" for none);
// spread is the lowest and highest ratio of the rounds ("0.85-0.97", "-" for one round).
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace benchtable {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Lowest and highest of the values, or "-" for fewer than two.
inline std::string spread(const std::vector<double>& ratios) {
  if (ratios.size() < 2) return "-";
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  return format("%.2f", *low) + "-" + format("%.2f", *high);
}

inline void row(const std::string& figure, const std::string& ours, const std::string& peer, double ratio,
                const std::string& goal, const std::string& spreadText) {
  std::printf("BENCH|%s|%s|%s|%.2f|%s|%s\n", figure.c_str(), ours.c_str(), peer.c_str(), ratio, goal.c_str(),
              spreadText.c_str());
  std::fflush(stdout);
}

// A figure measured in rounds: ours and peer as the medians, the ratio as the median of the
// rounds' ratios. `pattern` formats a value with its unit, e.g. "%.0f/s".
inline void roundsRow(const std::string& figure, const char* pattern, const std::vector<double>& ours,
                      const std::vector<double>& peer, const std::string& goal) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) {
    if (peer[i] > 0) ratios.push_back(ours[i] / peer[i]);
  }
  row(figure, format(pattern, median(ours)), format(pattern, median(peer)), median(ratios), goal, spread(ratios));
}

}  // namespace benchtable
