/*
 * Wraps the library's display reporter and adds ratios to what passes through it. Each batch of
 * runs is copied, baselines are remembered by size, thread count and aggregate, and runs are
 * divided by the entry found; the copy then goes on to the display. Since nothing is looked up
 * again later, a baseline has to be reported before the runs that use it. The ratios gathered on
 * the way are printed as a table at the end.
 */
#include "bench/ratio_reporter.h"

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

RatioReporter::RatioReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

bool RatioReporter::ReportContext(const Context& context) {
  return display_->ReportContext(context);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> withRatios = runs;
  for (Run& run : withRatios) {
    if (run.error_occurred) continue;
    // With repetitions, each aggregate (mean, median, ...) is held against the baseline's.
    const bool aggregate = run.run_type == Run::RT_Aggregate;
    // Aggregates in other units, such as the coefficient of variation in percent, are not times
    // and get no ratio.
    if (aggregate && run.aggregate_unit != benchmark::StatisticUnit::kTime) continue;
    const std::string name = run.benchmark_name();
    const std::string key = SizeAndThreads(name) + "/" + run.aggregate_name;
    const double time = run.GetAdjustedRealTime();
    // Stored before the lookup, so a baseline's own ratio is 1. A later baseline with the same key
    // replaces the earlier one for the runs after it.
    if (name.rfind("Baseline/", 0) == 0) baselines_[key] = time;
    const auto baseline = baselines_.find(key);
    if (baseline == baselines_.end() || baseline->second <= 0) continue;
    const double ratio = time / baseline->second;
    run.counters["x_baseline"] = benchmark::Counter(ratio);
    const auto paired = run.counters.find("x_paired");
    const double pairedRatio = paired == run.counters.end() ? 1.0 : paired->second.value;
    if (!aggregate || run.aggregate_name == "median") {
      ratios_.push_back({name, ratio, pairedRatio, aggregate});
    }
  }
  display_->ReportRuns(withRatios);
}

void RatioReporter::Finalize() {
  display_->Finalize();
  std::FILE* out = dynamic_cast<benchmark::ConsoleReporter*>(display_) != nullptr ? stdout : stderr;
  // Whatever is still buffered must come out before the table.
  std::fflush(stdout);
  // Medians where there were repetitions, single runs otherwise.
  bool medians = false;
  for (const Ratio& r : ratios_) medians = medians || r.median;
  std::fprintf(out,
               "\nReal time as a multiple of the baseline of the same size and threads%s,\n"
               "run apart and paired with each iteration:\n",
               medians ? " (medians)" : "");
  for (const Ratio& r : ratios_) {
    if (r.median == medians) {
      std::fprintf(out, "  %-56s %6.2fx %6.2fx\n", r.name.c_str(), r.ratio, r.paired);
    }
  }
}

}  // namespace keyfade::bench
