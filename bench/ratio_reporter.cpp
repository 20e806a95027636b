#include "ratio_reporter.h"

#include <cstdio>

namespace keyfade::bench {
namespace {

// "Pass/RGB/curve:0/mp:24/threads:15/real_time" -> "mp:24/threads:15"
std::string SizeAndThreads(const std::string& name) {
  const std::size_t from = name.find("mp:");
  if (from == std::string::npos) return {};
  const std::size_t threads = name.find("threads:", from);
  if (threads == std::string::npos) return {};
  const std::size_t end = name.find('/', threads);
  return name.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> withRatios = runs;
  for (Run& run : withRatios) {
    if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
    const std::string name = run.benchmark_name();
    const std::string key = SizeAndThreads(name);
    const double time = run.GetAdjustedRealTime();
    if (name.rfind("Baseline/", 0) == 0) baselines_[key] = time;
    const auto baseline = baselines_.find(key);
    if (baseline == baselines_.end() || baseline->second <= 0) continue;
    const double ratio = time / baseline->second;
    run.counters["x_baseline"] = benchmark::Counter(ratio);
    ratios_.emplace_back(name, ratio);
  }
  ConsoleReporter::ReportRuns(withRatios);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\nReal time as a multiple of the baseline of the same size and threads:\n");
  for (const auto& [name, ratio] : ratios_) std::printf("  %-50s %6.2fx\n", name.c_str(), ratio);
}

}  // namespace keyfade::bench
