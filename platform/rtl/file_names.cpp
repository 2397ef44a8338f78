/*
 * Answers questions about files and folders through stat, unlink, rename and a folder fsync, and
 * builds path spellings. ExpandFileName works on the text alone, resolving against the current
 * folder. CanonicalFileName builds on it and then follows links. It tries realpath first, then
 * weakly_canonical, and finally falls back to the expanded text.
 */
#include "platform/rtl/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace rtl {

bool FileExists(const std::string& path) {
  struct stat info {};
  // stat follows links, so a symlink to a file counts as a file; any failed stat, whether the path
  // is missing or unreachable, gives false.
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileIsReadOnly(const std::string& path) {
  struct stat info {};
  // Only the owner's write bit is read, so the answer does not depend on who runs the process; a
  // missing file is not read-only.
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& old_path, const std::string& new_path) {
  return std::rename(old_path.c_str(), new_path.c_str()) == 0;
}

bool SyncDirectory(const std::string& folder) {
  // An empty folder stands for the current one, which is what ExtractFilePath gives for a bare
  // name. O_DIRECTORY makes the open fail for anything that is not a folder.
  const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL;
  // errno is saved because close may overwrite it; the caller then sees the error that fsync left.
  const int sync_error = errno;
  ::close(descriptor);
  errno = sync_error;
  return synced;
}

std::string ExpandFileName(const std::string& path) {
  if (path.empty()) return std::string();
  std::filesystem::path p(path);
  if (p.is_relative()) {
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    // Without a current folder the path stays relative, normalised only.
    if (error) return p.lexically_normal().string();
    p = current / p;
  }
  std::string result = p.lexically_normal().string();
  // "/a/b/" names the same folder as "/a/b"; keep the root alone.
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

std::string CanonicalFileName(const std::string& path) {
  if (path.empty()) return std::string();
  const std::string expanded = ExpandFileName(path);
  // A path that exists (every database being opened) resolves in one call; the library's
  // weakly_canonical would ask for its status first and then resolve it all the same.
  if (char* resolved = ::realpath(expanded.c_str(), nullptr)) {
    // realpath allocated the result with malloc, so it is copied and then freed.
    std::string result(resolved);
    std::free(resolved);
    return result;
  }
  std::error_code error;
  // weakly_canonical resolves the part of the path that exists and appends the rest, so
  // "alias/x.db" with no x.db becomes ".../real/x.db".
  const auto canonical = std::filesystem::weakly_canonical(expanded, error);
  if (error) return expanded;
  std::string result = canonical.string();
  // Strips the trailing slash the same way ExpandFileName does.
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

std::string ExtractFilePath(std::string_view path) {
  const size_t slash = path.rfind('/');
  // Keeps the slash, so "a/b/c" gives "a/b/" and "/" stays "/".
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace rtl
