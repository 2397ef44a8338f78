#pragma once
// File names and the few file-system operations the engine needs besides TFile.

#include <string>
#include <string_view>

namespace rtl {

bool FileExists(const std::string& path);  // an existing file that is not a directory
bool DirectoryExists(const std::string& path);
// True when an existing file has no write permission for its owner (the "read-only attribute").
bool FileIsReadOnly(const std::string& path);
// Both return false on failure; errno tells why.
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& old_path, const std::string& new_path);
// Makes the names in the folder durable (fsync of the folder): the files created, deleted and
// renamed in it so far survive a power cut; a rename is not durable before. A file system that
// keeps no folder data of its own to sync (fsync answers EINVAL) has nothing to do. False on
// failure; errno tells why.
bool SyncDirectory(const std::string& folder);

// Absolute, lexically normalised path ("." and ".." resolved, doubled slashes removed);
// links are not followed and the file need not exist.
std::string ExpandFileName(const std::string& path);
// The canonical path of an existing file (links followed); falls back to ExpandFileName
// when the file does not exist. Compare the result case-sensitively.
std::string CanonicalFileName(const std::string& path);
// The folder part including its trailing '/' ("" when there is none), and the name part.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);

}  // namespace rtl
