#include "platform/rtl/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace rtl {
namespace {

// Creates the file from a "QVX" template and returns its descriptor; name receives the path.
int MakeUniqueFile(std::string& name) {
  name = TempDirectory() + "/QVXXXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) RaiseOSError(errno);
  name.assign(pattern.data());
  return fd;
}

}  // namespace

std::string TempDirectory() {
  const char* value = std::getenv("TMPDIR");
  std::string directory = value && *value ? value : "/tmp";
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

TFile CreateTempFile() {
  std::string name;
  const int fd = MakeUniqueFile(name);
  // Unlinked at once: the data lives only as long as the handle, even if the process dies.
  if (::unlink(name.c_str()) != 0) {
    const int error_code = errno;
    ::close(fd);
    RaiseOSError(error_code);
  }
  return TFile::Adopt(fd, name, true);
}

std::string MakeTempFileName() {
  std::string name;
  const int fd = MakeUniqueFile(name);
  ::close(fd);
  return name;
}

}  // namespace rtl
