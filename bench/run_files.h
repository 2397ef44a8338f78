#pragma once
// The files that a benchmark run writes beside no folder of its own: in $TMPDIR (else /tmp), kept
// apart from other runs' by the process id.

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace bench {

inline std::string RunFilePath(const char* name) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/QVXbench-" +
         std::to_string(getpid()) + "-" + name;
}

}  // namespace bench
