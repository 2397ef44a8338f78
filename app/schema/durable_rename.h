#pragma once
// Renaming a finished file onto its target so that the new name survives a power cut: the
// rename, then a sync of the folder, without which the system may lose the rename although the
// file's own contents were synced.

#include <filesystem>

namespace app {

// Renames from onto to (both in one folder) and syncs that folder. Errors raise
// std::filesystem::filesystem_error (the rename) or std::system_error (the sync); a failing sync
// leaves the file under its new name, the name not known to be durable.
void RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace app
