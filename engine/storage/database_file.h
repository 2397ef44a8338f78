#pragma once
// TQVXDatabaseFile: the storage engine's only path to a database file. It creates and opens the
// file through the file system of the database's open options, reads and writes at 64-bit
// positions, flushes, takes the byte-range locks through which processes sharing the file
// coordinate, and finds the database header inside a file that may hold other data before it.
// Failures raise EQVXException naming the file, the system's error code and its text.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/file_system.h"

namespace qvx {

// What keeps the bytes a change of the file replaces, told before each write and size change
// while it is attached (TQVXCommitUndo). A failure it raises stops the change.
class TQVXFileUndo {
 public:
  virtual ~TQVXFileUndo() = default;
  virtual void BeforeWrite(int64_t position, int64_t count, int32_t error_code) = 0;
  virtual void BeforeSetSize(int64_t size, int32_t error_code) = 0;
};

// The 16 signature bytes that start a database header, followed by the header size 76.
inline constexpr char kDatabaseSignature[] = "QVX0STOREKEEPDAT";
inline constexpr int32_t kDatabaseSignatureSize = 16;
inline constexpr int32_t kDatabaseHeaderSize = 76;

class TQVXDatabaseFile {
 public:
  static constexpr uint8_t kAccessReadOnly = 0;
  static constexpr uint8_t kAccessReadWrite = 1;
  static constexpr uint8_t kShareNone = 0;
  static constexpr uint8_t kShareReadWrite = 1;
  static constexpr uint8_t kShareRead = 2;

  explicit TQVXDatabaseFile(rtl::FileSystem& file_system);
  ~TQVXDatabaseFile();  // closes quietly
  TQVXDatabaseFile(const TQVXDatabaseFile&) = delete;
  TQVXDatabaseFile& operator=(const TQVXDatabaseFile&) = delete;

  rtl::FileSystem& FileSystem() const { return *file_system_; }
  const std::string& FileName() const { return file_name_; }
  uint8_t AccessMode() const { return access_mode_; }
  uint8_t ShareMode() const { return share_mode_; }
  bool Opened() const { return handle_ != nullptr; }
  bool LockingUnavailable() const { return locking_unavailable_; }

  // Creates the file, replacing an existing one, open for reading and writing. Refused with
  // "Error - database file %s is in use." (10472) when the file is open in this process (by
  // identity, whatever its spelling) or another process holds a byte lock on it: on Linux the
  // replaced file would vanish under its users. Errors: blank name (30374), open object
  // (30377), a failing create (30361).
  void CreateFile(const std::string& file_name);
  // Opens an existing file. Errors: access above 1 (30366), share above 2 (30367), open object
  // (30377), a failing open (30364). Sharing is not enforced by Linux; processes cooperate
  // through the byte locks.
  void OpenFile(const std::string& file_name, uint8_t access_mode, uint8_t share_mode);
  // OpenFile for reading and writing, except that an existing file the system will not open for
  // writing (no write permission, a read-only file system) leaves this object closed and gives
  // false: the one open answers what asking first whether the file can be written would.
  bool OpenFileIfWritable(const std::string& file_name, uint8_t share_mode);
  void CloseFile();

  int64_t GetSize();
  void SetSize(int64_t size);
  // Whether the file reaches at least end bytes. A size seen since the open that reaches as far
  // answers without asking the system. Only another process can have shrunk the file since
  // (dropping its last pages): a page that went with them fails at its read instead.
  bool Reaches(int64_t end);
  // True when all count bytes were read; a read that fails or ends early is false.
  bool ReadBuffer(void* buffer, int64_t position, int64_t count);
  // ReadBuffer, raising "Cannot Read from file: ..." with the caller's native code on failure.
  void ReadBufferEx(void* buffer, int32_t error_code, int64_t position, int64_t count);
  // Reads count bytes at position in one go and answers every later read that lies wholly
  // inside them from those bytes, until EndReadAhead, a write, a change of size or the close:
  // no read sees bytes older than this process's own writes. Only for reads close together in
  // a step during which no other process writes the file. The bytes that cannot be read are
  // simply not held: the reads of them go to the file and fail there as before.
  void ReadAhead(int64_t position, int64_t count);
  void EndReadAhead() noexcept;
  // Raises "Cannot Write to file: ..." with the caller's native code on failure.
  void WriteBuffer(const void* buffer, int32_t error_code, int64_t position, int64_t count);
  // WriteBuffer of the pieces laid end to end from position, without copying them together.
  void WriteGathered(std::span<const std::span<const uint8_t>> pieces, int32_t error_code, int64_t position);
  // Makes every write so far durable (fdatasync); "Cannot flush file buffers ..." (30379).
  // While syncs are held back it does nothing.
  void FlushFileBuffers();
  // Holds the syncs back, or ends the hold with one sync. Only for a file that nothing
  // relies on before it is complete (a copy written under a work name and renamed onto its
  // target when done): a crash meanwhile may leave it half written. Every open and create
  // starts with syncs made as they come.
  void HoldBackSyncs(bool hold);
  bool SyncsHeldBack() const { return syncs_held_back_; }

  // While an undo is attached, every write and size change first lets it keep what it is about
  // to replace; nullptr detaches it. The undo outlives its attachment.
  void AttachUndo(TQVXFileUndo* undo) noexcept { undo_ = undo; }

  // Byte locks: true when granted, or always once the file system turned out to have none.
  bool LockByte(int64_t count, int64_t position);
  bool UnlockByte(int64_t count, int64_t position);
  bool IsByteLocked(int64_t position);
  bool IsRegionLocked(int64_t count, int64_t position);

  // The offset of the first database header in the file: the signature followed by the
  // header size 76, with the whole header inside the file.
  bool FindHeader(int64_t& offset);
  // The same, handing back the bytes the search read from the header on (as far as its window
  // went) and the file size it searched, so that the open takes the header and the blocks after
  // it without reading or asking again.
  bool FindHeader(int64_t& offset, std::vector<uint8_t>& from_header, int64_t& file_size);

  // The identity of the open file.
  rtl::FileIdentity Identity() const { return identity_; }

 private:
  void RequireOpen(const char* operation) const;
  void RequireClosed(const char* operation) const;
  void Attach(std::unique_ptr<rtl::FileHandle> handle);
  // The name and modes of a handle just attached by an open.
  void AdoptOpenedName(const std::string& file_name, uint8_t access_mode, uint8_t share_mode);
  bool LockResultGranted(const rtl::LockResult& result);
  int64_t SizeForMessage();
  // Copies a read that lies wholly inside the bytes read ahead; false for any other.
  bool ReadFromAhead(void* buffer, int64_t position, int64_t count) const;
  [[noreturn]] void RaiseFileError(int32_t error_code, const char* what, int64_t position, int64_t count,
                                   int os_error, const std::string& os_message);

  rtl::FileSystem* file_system_;
  std::unique_ptr<rtl::FileHandle> handle_;
  rtl::FileIdentity identity_;
  std::string file_name_;
  uint8_t access_mode_ = kAccessReadWrite;
  uint8_t share_mode_ = kShareNone;
  bool locking_unavailable_ = false;
  bool syncs_held_back_ = false;
  TQVXFileUndo* undo_ = nullptr;
  // The largest size seen since the open: sizes asked for, set, or reached by a write.
  int64_t seen_size_ = 0;
  // The bytes read ahead (ahead_size_ of them, in a buffer of ahead_capacity_) and where they start.
  std::unique_ptr<uint8_t[]> ahead_;
  int64_t ahead_capacity_ = 0;
  int64_t ahead_size_ = 0;
  int64_t ahead_position_ = 0;
};

}  // namespace qvx
