#pragma once
// Python's datetime as the outside reader of stored dates and times: a day number is the proleptic
// Gregorian ordinal (date.toordinal) and a time the milliseconds of the day.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace data::testing {

struct DayStamp {
  int32_t day;
  int32_t ms;
};

struct PythonDateTime {
  int32_t year, month, day, hour, minute, second, ms;
};

// Python's reading of each (day number, milliseconds): the calendar date and time. Empty when
// Python could not be run.
inline std::vector<PythonDateTime> PythonCalendarOf(const std::vector<DayStamp>& stamps) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/QVXdatesXXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream out(path);
    for (const DayStamp& s : stamps) out << s.day << ' ' << s.ms << '\n';
  }
  const std::string command =
      "/usr/bin/python3 -c \"import sys, datetime\n"
      "for line in open(sys.argv[1]):\n"
      "    d, ms = map(int, line.split())\n"
      "    t = datetime.datetime.fromordinal(d) + datetime.timedelta(milliseconds=ms)\n"
      "    print(t.year, t.month, t.day, t.hour, t.minute, t.second, t.microsecond // 1000)\n\" " +
      path;
  std::vector<PythonDateTime> result;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    PythonDateTime c{};
    while (std::fscanf(pipe, "%d %d %d %d %d %d %d", &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second,
                       &c.ms) == 7) {
      result.push_back(c);
    }
    pclose(pipe);
  }
  std::remove(path.c_str());
  return result;
}

}  // namespace data::testing
