#pragma once
// The console reporter of the benchmark programs. It also keeps what every run measured, so that
// a program can print its ratios against the peer measured in the same run after the last one.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      times_[name] = run.GetAdjustedRealTime();
      cpu_times_[name] = run.GetAdjustedCPUTime();
      for (const auto& [counter, value] : run.counters) counters_[counter][name] = value.value;
    }
  }

  // The time per iteration of a run, in the run's time unit; nothing when it did not run.
  std::optional<double> Time(const std::string& run) const {
    const auto found = times_.find(run);
    if (found == times_.end()) return std::nullopt;
    return found->second;
  }

  // The time per iteration of the first run divided by that of the second; nothing when either
  // did not run or the second took no time.
  std::optional<double> TimeRatio(const std::string& run, const std::string& peer) const {
    const auto a = times_.find(run), b = times_.find(peer);
    if (a == times_.end() || b == times_.end() || b->second <= 0) return std::nullopt;
    return a->second / b->second;
  }

  // The same for the CPU time, which a machine busy with other work disturbs less.
  std::optional<double> CpuTimeRatio(const std::string& run, const std::string& peer) const {
    const auto a = cpu_times_.find(run), b = cpu_times_.find(peer);
    if (a == cpu_times_.end() || b == cpu_times_.end() || b->second <= 0) return std::nullopt;
    return a->second / b->second;
  }

  // The value of a counter for one run; 0 when the run did not report it.
  double CounterValue(const std::string& counter, const std::string& run) const {
    const auto found = counters_.find(counter);
    if (found == counters_.end()) return 0;
    const auto value = found->second.find(run);
    return value == found->second.end() ? 0 : value->second;
  }

  // The value of a counter by the name of each run that reported it.
  std::map<std::string, double> Counter(const std::string& counter) const {
    const auto found = counters_.find(counter);
    return found == counters_.end() ? std::map<std::string, double>{} : found->second;
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, double> cpu_times_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

}  // namespace bench
