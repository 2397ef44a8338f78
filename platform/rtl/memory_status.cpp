#include "platform/rtl/memory_status.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rtl {
namespace {

// MemAvailable from /proc/meminfo in bytes, or -1 when it cannot be read.
int64_t MemAvailableFromProc() {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  if (!file) return -1;
  int64_t result = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      // Anything past the cap is the cap; avoids overflow on absurd values.
      result = kib > static_cast<unsigned long long>(kMaxReportedPhysicalMemory / 1024)
                   ? kMaxReportedPhysicalMemory
                   : static_cast<int64_t>(kib) * 1024;
      break;
    }
  }
  std::fclose(file);
  return result;
}

}  // namespace

int64_t GetAvailablePhysicalMemory() {
  int64_t available = MemAvailableFromProc();
  if (available < 0) {
    // Kernels without MemAvailable: free RAM is a lower bound of what is available.
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    const unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
    const unsigned long long cap = static_cast<unsigned long long>(kMaxReportedPhysicalMemory);
    available =
        info.freeram > cap / unit ? kMaxReportedPhysicalMemory : static_cast<int64_t>(info.freeram * unit);
  }
  return std::clamp<int64_t>(available, 0, kMaxReportedPhysicalMemory);
}

}  // namespace rtl
