#pragma once
// Runs a Python peer program once per iteration and takes the seconds it prints as the
// iteration's time, so that the peer's interpreter start-up is not counted.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace bench {

inline void RunTimedPythonPeer(benchmark::State& state, const std::string& command, const char* missing) {
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    if (pipe != nullptr) {
      if (fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
      pclose(pipe);
    }
    if (seconds < 0) {
      state.SkipWithError(missing);
      break;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace bench
