#pragma once
// Test helper of the workbook folders: runs an outside reader (a Python script) through the
// shell and keeps what it printed and how it ended.

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <string>

namespace workbook::testing {

struct Outcome {
  int status = -1;
  std::string output;
};

// The command's standard output and its exit status; status -1 when it did not run or did not
// exit normally.
inline Outcome RunCommand(const std::string& command) {
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  std::array<char, 65536> chunk{};
  size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) outcome.output.append(chunk.data(), got);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace workbook::testing
