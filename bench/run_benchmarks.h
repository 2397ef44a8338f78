#pragma once
// The runner of the benchmark programs: each registers its runs, then hands what follows them
// (its summary of the ratios against its peer, its clean-up) to RunBenchmarks, which runs what
// the command line selects. Goals measured beside SQLite register and print through the peer
// goal helpers below.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "bench/recording_reporter.h"

namespace bench {

// Runs the benchmarks the command line selects and then after_runs(reporter); returns the
// program's exit code, 1 for an argument Google Benchmark does not know.
template <class AfterRuns>
int RunBenchmarks(int argc, char** argv, AfterRuns&& after_runs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  after_runs(reporter);
  benchmark::Shutdown();
  return 0;
}

// Times each iteration's work alone, for runs registered with UseManualTime: work(run) gets
// the count of the runs before it, which goes on across the benchmark's repetitions.
template <class Work>
void TimeIterations(benchmark::State& state, int& run, Work&& work) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work(run);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++run;
  }
}

// Registers a run whose iterations time themselves (TimeIterations), repeated iterations times
// and shown in milliseconds: work of which one iteration is long or ends in a durable commit.
// args are what benchmark::RegisterBenchmark takes after the name.
template <class... Args>
benchmark::internal::Benchmark* RegisterTimedRuns(const char* name, int iterations, Args&&... args) {
  return benchmark::RegisterBenchmark(name, std::forward<Args>(args)...)
      ->UseManualTime()
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond);
}

// A line of a goal of at most SQLite's time: its title, the ratio, and whether the goal is met.
inline void PrintGoalRatio(const char* title, double ratio) {
  std::printf("  %-44s %6.2fx   goal at most 1.0x: %s\n", title, ratio, ratio <= 1.0 ? "met" : "NOT MET");
}

// A line per peer: our run's rate (a counter per second) beside the peer's, and their ratio.
inline void PrintRatesBesidePeers(const RecordingReporter& reporter, const char* counter, const char* ours,
                                  std::initializer_list<const char*> peers) {
  const double engine = reporter.CounterValue(counter, ours);
  for (const char* peer : peers) {
    const double other = reporter.CounterValue(counter, peer);
    std::printf("  engine %.0f/s, %s %.0f/s: ratio engine/peer %.2f\n", engine, peer, other,
                other > 0 ? engine / other : 0.0);
  }
}

// One goal measured beside SQLite: our run registers as "<name>/engine", the peer's as
// "<name>/sqlite", and their time ratio prints under the title.
struct PeerGoal {
  const char* title;
  const char* name;
  void (*engine)(benchmark::State&);
  void (*sqlite)(benchmark::State&);
};

inline void RegisterPeerGoals(std::span<const PeerGoal> goals) {
  for (const PeerGoal& goal : goals) {
    const std::string name = goal.name;
    benchmark::RegisterBenchmark((name + "/engine").c_str(), goal.engine)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/sqlite").c_str(), goal.sqlite)->Unit(benchmark::kMillisecond);
  }
}

// A line a goal that ran: its title in a column of title_width, the ratio, and whether the goal
// (at most SQLite's time) is met.
inline void PrintPeerGoalRatios(const RecordingReporter& reporter, std::span<const PeerGoal> goals,
                                int title_width) {
  for (const PeerGoal& goal : goals) {
    const std::string name = goal.name;
    if (const auto ratio = reporter.TimeRatio(name + "/engine", name + "/sqlite")) {
      std::printf("  %-*s %6.2fx   %s\n", title_width, goal.title, *ratio, *ratio <= 1.0 ? "met" : "NOT MET");
    }
  }
}

}  // namespace bench
