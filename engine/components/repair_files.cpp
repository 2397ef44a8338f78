#include "engine/components/repair_files.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/file_names.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

constexpr int64_t kCopyChunk = 1 << 16;

// The folder that holds the file, where its renames take place.
std::string FolderOf(const std::string& file_name) {
  const std::string folder = rtl::ExtractFilePath(file_name);
  return folder.empty() ? std::string(".") : folder;
}

}  // namespace

void DeleteRepairFileQuietly(rtl::FileSystem& files, const std::string& path) noexcept {
  try {
    if (files.FileExists(path)) files.Delete(path);
  } catch (...) {  // a file that cannot go now is cleared by the next repair
  }
}

TRepairFiles::TRepairFiles(rtl::FileSystem& files, const std::string& database_file_name)
    : files_(files),
      database_file_(database_file_name),
      folder_(FolderOf(database_file_name)),
      source_copy_(database_file_name + ".src"),
      work_file_(database_file_name + ".tmp"),
      backup_candidate_(database_file_name + ".bak.new"),
      backup_file_(database_file_name + ".bak"),
      log_file_(database_file_name + ".log") {}

TRepairFiles::~TRepairFiles() {
  DeleteRepairFileQuietly(files_, source_copy_);
  DeleteRepairFileQuietly(files_, work_file_);
  DeleteRepairFileQuietly(files_, backup_candidate_);
}

void TRepairFiles::RemoveLeftovers() {
  for (const std::string* path : {&source_copy_, &work_file_, &backup_candidate_}) {
    if (files_.FileExists(*path)) files_.Delete(*path);
  }
}

void TRepairFiles::CopyOriginal() {
  CopyFile(database_file_, source_copy_);
}

void TRepairFiles::PutRepairedInPlace() {
  // The repaired file's pages may still sit in the system's cache: they reach the disk before a
  // name points at them.
  SyncFile(work_file_);
  CopyFile(database_file_, backup_candidate_);
  files_.Rename(backup_candidate_, backup_file_);
  // The original's copy keeps its name through a power cut before the original gives up its own.
  files_.SyncDirectory(folder_);
  files_.Rename(work_file_, database_file_);
  // The repair is done only once the repaired file keeps the database's name through a power cut.
  files_.SyncDirectory(folder_);
}

std::string TRepairFiles::WriteLog(const std::string& text) noexcept {
  try {
    rtl::ScopeGuard remove_partial([&] { DeleteRepairFileQuietly(files_, log_file_); });
    std::unique_ptr<rtl::FileHandle> file = files_.Create(log_file_);
    file->WriteAt(text.data(), static_cast<int64_t>(text.size()), 0);
    file->Sync();
    file->Close();
    return log_file_;
  } catch (...) {  // the repaired file is in place; only the log is missing, and the text says so
    return {};
  }
}

void TRepairFiles::CopyFile(const std::string& from, const std::string& to) {
  std::unique_ptr<rtl::FileHandle> source = files_.Open(from, rtl::FileAccess::ReadOnly);
  rtl::ScopeGuard remove_partial([&] { DeleteRepairFileQuietly(files_, to); });
  std::unique_ptr<rtl::FileHandle> target = files_.Create(to);
  std::vector<uint8_t> chunk(static_cast<size_t>(kCopyChunk));
  for (int64_t offset = 0;;) {
    const int64_t got = source->ReadAt(chunk.data(), kCopyChunk, offset);
    if (got <= 0) break;
    target->WriteAt(chunk.data(), got, offset);
    offset += got;
  }
  target->Sync();
  target->Close();
  source->Close();
  remove_partial.Dismiss();
}

void TRepairFiles::SyncFile(const std::string& path) {
  std::unique_ptr<rtl::FileHandle> file = files_.Open(path, rtl::FileAccess::ReadWrite);
  file->Sync();
  file->Close();
}

}  // namespace qvx
