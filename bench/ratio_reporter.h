#pragma once
// Google Benchmark's own display (console, json or csv, as --benchmark_format says) with one
// more counter: each run's real time as a multiple of the baseline of the same image size
// and thread count ("x_baseline"), measured earlier in the same run. At the end comes a
// table of those ratios (of the medians, given --benchmark_repetitions) beside the passes'
// own paired ratios: on standard output after the console table, on standard error after
// json or csv, so that those stay whole documents.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace keyfade::bench {

class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  // After benchmark::Initialize, which reads the format flag.
  RatioReporter();

  bool ReportContext(const Context& context) override;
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
  benchmark::BenchmarkReporter* display_;  // the library's, for the format asked for; not owned
};

}  // namespace keyfade::bench
