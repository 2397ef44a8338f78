/*
 * Renames a file, then syncs the folder that holds the new name, or the current folder when the
 * target has no parent. Rename errors propagate from std::filesystem, and a failed sync becomes a
 * system_error carrying errno.
 */
#include "app/schema/durable_rename.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/rtl/file_names.h"

namespace app {

void RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::rename(from, to);
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  if (!rtl::SyncDirectory(folder.string()))
    throw std::system_error(errno, std::generic_category(),
                            "Cannot make the name of " + to.string() + " durable");
}

}  // namespace app
