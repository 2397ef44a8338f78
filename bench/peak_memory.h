#pragma once
// The process's resident memory as Linux reports it, for benchmarks that show peak memory: the
// high-water mark (VmHWM) and the current size (VmRSS) in KiB, and the reset of the mark to the
// current size.

#include <fstream>
#include <string>

namespace bench {

inline long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return 0;
}

inline long PeakResidentKiB() {
  return StatusKiB("VmHWM");
}
inline long CurrentResidentKiB() {
  return StatusKiB("VmRSS");
}
inline void ResetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace bench
