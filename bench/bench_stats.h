#pragma once
// Timings of repeated runs: median and 95th percentile in milliseconds.

#include <algorithm>
#include <cmath>
#include <vector>

namespace keyfade::bench {

struct Timings {
  std::vector<double> ms;
  double percentile(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const auto index = static_cast<std::size_t>(std::ceil(p / 100 * sorted.size())) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
  }
  double median() const { return percentile(50); }
};

}  // namespace keyfade::bench
