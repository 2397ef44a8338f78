#pragma once
// The files of a database repair, named after the database file:
//   name.src      the repair's own copy of the original, which the copy of the tables may write
//                 to (a table whose record page index is rebuilt commits it); the original is
//                 only ever read
//   name.tmp      the repaired file being built
//   name.bak.new  a copy of the original on its way to name.bak
//   name.bak      the original as it was, byte for byte, once the repair is in place
//   name.log      what the repair did and every problem it met, beside the backup
// Putting the repaired file in place takes two renames, each atomic and each made durable by a
// sync of the folder before the next step: the copy of the original becomes name.bak, then the
// repaired file replaces the original. Whatever step is cut short, the original stays under its
// name; after the last rename and its sync the pair is complete, also after a power cut.

#include <string>

namespace rtl {
class FileSystem;
}

namespace qvx {

class TRepairFiles {
 public:
  TRepairFiles(rtl::FileSystem& files, const std::string& database_file_name);
  // Deletes what the repair made and did not put in place (the original and name.bak never).
  ~TRepairFiles();
  TRepairFiles(const TRepairFiles&) = delete;
  TRepairFiles& operator=(const TRepairFiles&) = delete;

  const std::string& SourceCopy() const { return source_copy_; }
  const std::string& WorkFile() const { return work_file_; }
  const std::string& BackupFile() const { return backup_file_; }

  // Leftovers of an earlier repair that stopped short are removed.
  void RemoveLeftovers();
  // The repair's own copy of the original, on the disk when this returns.
  void CopyOriginal();
  // The repaired file on the disk, the original's copy kept as name.bak, and the repaired file
  // under the database's name, each name durable. A failing sync of the folder after the last
  // rename raises with the pair in place, its names not known to survive a power cut.
  void PutRepairedInPlace();
  // Writes the repair's log beside the backup as name.log; answers its name, or an empty one
  // when it could not be written (the repair stands all the same).
  std::string WriteLog(const std::string& text) noexcept;

 private:
  void CopyFile(const std::string& from, const std::string& to);
  void SyncFile(const std::string& path);

  rtl::FileSystem& files_;
  std::string database_file_;
  std::string folder_;
  std::string source_copy_;
  std::string work_file_;
  std::string backup_candidate_;
  std::string backup_file_;
  std::string log_file_;
};

// Deletes a file when it is there; a failure is left for the next repair to clear up.
void DeleteRepairFileQuietly(rtl::FileSystem& files, const std::string& path) noexcept;

}  // namespace qvx
