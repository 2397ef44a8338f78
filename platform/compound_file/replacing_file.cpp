#include "platform/compound_file/replacing_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/scope_guard.h"

namespace compound_file {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The permissions a plainly created file would get: those of the file replaced, else what the
// process's umask leaves of rw-rw-rw-.
mode_t PermissionsFor(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void WriteReplacingFile(const std::string& path, const std::function<void(rtl::TStream&)>& write) {
  if (path.empty() || path.back() == '/') {
    throw rtl::EFCreateError("Cannot create file \"" + path + "\". " + rtl::SysErrorMessage(EISDIR));
  }
  const std::string folder = FolderOf(path);
  std::string name = (folder == "/" ? std::string() : folder) + "/QVXXXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    throw rtl::EFCreateError("Cannot create file \"" + path + "\". " + rtl::SysErrorMessage(errno));
  }
  name.assign(pattern.data());
  // Declared before the stream, so that the file is closed before its name goes.
  rtl::ScopeGuard remove_unfinished([&] { ::unlink(name.c_str()); });
  rtl::TFileStream stream(rtl::TFile::Adopt(fd, name, true));
  if (::fchmod(fd, PermissionsFor(path)) != 0) rtl::RaiseOSError(errno);
  write(stream);
  // On the device before the name points at it, so that a crash leaves the old or the new file.
  stream.File().Sync();
  stream.File().Close();
  if (::rename(name.c_str(), path.c_str()) != 0) rtl::RaiseOSError(errno);
  remove_unfinished.Dismiss();
}

}  // namespace compound_file
