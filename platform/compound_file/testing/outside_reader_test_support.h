#pragma once
// Runs the outside readers of compound documents (Python's olefile in strict mode and xlrd's
// compound-document reader) over a file and collects what each of them found.

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace compound_file::testing {

struct ReadStream {
  std::string name;  // UTF-8
  uint64_t size = 0;
  uint32_t crc = 0;
  friend bool operator==(const ReadStream&, const ReadStream&) = default;
};

struct ReaderReport {
  bool succeeded = false;
  std::string output;  // everything the readers printed, for failure messages
  int olefile_issues = -1;
  std::map<std::string, std::vector<ReadStream>> streams;  // by reader: "olefile", "xlrd"
};

// script: the reader script of platform/compound_file/testdata, by default found beside the test.
inline ReaderReport ReadWithOutsideReaders(const std::string& path,
                                           const std::string& script = KORVEX_TESTDATA_DIR
                                           "/read_compound_file.py") {
  ReaderReport report;
  const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return report;
  std::array<char, 4096> chunk{};
  size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) report.output.append(chunk.data(), got);
  const int status = pclose(pipe);
  report.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::istringstream lines(report.output);
  std::string line;
  while (std::getline(lines, line)) {
    // "<reader> <name> <size> <crc>": the name may hold spaces, so it is taken from both ends.
    const size_t first = line.find(' ');
    if (first == std::string::npos) continue;
    const std::string reader = line.substr(0, first);
    if (reader == "olefile-issues") {
      report.olefile_issues = std::stoi(line.substr(first + 1));
      continue;
    }
    if (reader != "olefile" && reader != "xlrd") continue;
    const size_t last = line.rfind(' ');
    const size_t middle = line.rfind(' ', last - 1);
    if (middle == std::string::npos || middle <= first) continue;
    ReadStream stream;
    stream.name = line.substr(first + 1, middle - first - 1);
    stream.size = std::stoull(line.substr(middle + 1, last - middle - 1));
    stream.crc = static_cast<uint32_t>(std::stoul(line.substr(last + 1), nullptr, 16));
    report.streams[reader].push_back(stream);
  }
  return report;
}

}  // namespace compound_file::testing
