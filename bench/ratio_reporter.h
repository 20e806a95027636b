#pragma once
// Console output with one more column: each run's real time as a multiple of the baseline of
// the same image size and thread count ("x_baseline"), measured earlier in the same run; and
// at the end a table of those ratios (of the medians, given --benchmark_repetitions) beside
// the passes' own paired ratios.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace keyfade::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Ratio {
    std::string name;
    double ratio;   // to the baseline benchmark
    double paired;  // to the baseline runs inside the same iterations (x_paired)
    bool median;
  };
  std::map<std::string, double> baselines_;  // "mp:N/threads:N/<aggregate>" -> real time
  std::vector<Ratio> ratios_;
};

}  // namespace keyfade::bench
