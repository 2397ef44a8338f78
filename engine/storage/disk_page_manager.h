#pragma once
// TQVXDiskPageManager: the page manager of a database file.
//
// File layout from the header base (0 in every file the engine creates): the 76-byte main
// header, the 280-byte password block, the 20-byte lock area, the 4-byte next object id, then
// the pages. In an encrypted file every page's data part except the free-space maps is
// enciphered on its way to the file; the cache always holds plain data.
//
// Commit: under the database lock byte the free-space maps that allocations left in memory are
// written (see TQVXDatabaseFreeSpaceManager), the header's state goes to 1 and is synced, the
// dirty pages are written (each run of neighbouring pages at once), removed pages freed,
// everything synced, and the state returns to 2 with the commit counter one higher (synced
// again when FlushOnCommit). A commit interrupted anywhere leaves state 1, which the next open
// reports as NeedsRepair. Nothing but a repair writes over a state 1 it finds: a commit refuses,
// so the mark survives until the file is repaired. A commit that fails on a write, a sync or a
// size change puts back what it had written (see TQVXCommitUndo): the file is again as the last
// commit left it, state 2, and the session still holds its changes for its rollback. Only when
// putting back fails too does the file keep state 1, and the open manager then refuses every
// further commit and every page read until the file is opened again.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/crypto/page_cipher.h"
#include "engine/storage/database_file.h"
#include "engine/storage/database_header.h"
#include "engine/storage/disk_table_pages_cache.h"
#include "engine/storage/free_space_manager.h"
#include "engine/storage/page_manager.h"
#include "platform/rtl/file_system.h"

namespace qvx {

class TQVXCommitUndo;

// The password of a database: empty for a plain database. The algorithm is a page cipher code,
// 0 "Rijndael_128" to 7 "Square".
struct TQVXPassword {
  std::string Password;
  uint8_t EncryptionAlgorithm = 0;
};

class TQVXDiskPageManager : public TQVXPageManager, private TQVXFreeSpaceHost {
 public:
  // Lock attempts and the pause between them wherever the database lock is waited for.
  static constexpr int32_t kLockRetries = 4500;
  static constexpr uint32_t kLockRetryDelay = 20;
  static constexpr uint16_t kDiskPageHeaderSize = 40;
  // The smallest data part a page may have.
  static constexpr uint16_t kMinPageDataSize = 64;

  // The file system comes from the database's open options; its clock paces the lock retries.
  explicit TQVXDiskPageManager(rtl::FileSystem& file_system);
  ~TQVXDiskPageManager() override;

  // Creates the file (refusing one that is in use, see TQVXDatabaseFile::CreateFile) with the
  // header, password block, lock area and next object id: 380 bytes, no page yet.
  // Errors: open manager (10461); page size below 40 + 64 (10478); no pages per extent (10479);
  // an algorithm code above 7 with a password (10463).
  // With syncs held the file is written without any sync until the hold ends (see
  // TQVXDatabaseFile::HoldBackSyncs).
  void CreateDatabaseFile(const std::string& file_name, const TQVXPassword& password, uint16_t page_size,
                          uint16_t pages_per_extent, bool syncs_held = false);
  // Opens an existing file. read_only is set when the file cannot be written; needs_repair when
  // a commit was interrupted, the format is old or the file's size disagrees with its header.
  // Errors: open manager (10462); locked (20230); no signature (10470); a damaged header or
  // password block (20237), page counts that disagree with the file only in a file that says it
  // was left consistent (see RecoverPageCount); an algorithm code above 7 (10465); a wrong password (30445).
  // A failed open leaves the manager closed.
  void OpenDatabaseFile(const std::string& file_name, const TQVXPassword& password, bool& read_only,
                        bool& needs_repair, bool exclusive, bool& multi_user);
  // A file whose commit was cut short may carry a page count and last used page that disagree
  // with each other or with the file's size: it opens as needing repair, with the counts in
  // memory taken from the file (every whole page readable). RecoverPageCount writes such counts
  // to the header: the page count from the file's whole pages, the last used page from the
  // free-space maps; the state stays as it is. For the repair, on a writable file.
  // Errors: closed (10460); read-only (10482); the database lock (20213).
  void RecoverPageCount();
  // Closes the file and drops the cached pages of it.
  void CloseDatabaseFile();
  bool IsOpen() const { return file_.Opened(); }

  void ReadHeader() override;
  void WriteHeader() override;
  void ReadPasswordBlock();
  void WritePasswordBlock();
  void ReadLockAreaSize();
  void WriteLockArea();
  const TQVXDatabaseHeader& GetHeader() const { return header_; }
  const TQVXPassword& GetPassword() const { return password_; }
  bool IsEncrypted() const { return header_.Encrypted(); }
  // The file was opened exclusively: no other process shares it.
  bool Exclusive() const { return exclusive_; }

  // The database lock is re-entrant within this manager; the others are not.
  bool LockDatabase();
  bool UnlockDatabase() override;
  bool LockTables();
  bool UnlockTables();
  bool LockNextObjectID();
  bool UnlockNextObjectID();
  // Takes the database lock within kLockRetries attempts, else "Database is locked".
  void RetryLockDatabase(int32_t error_code) override;

  int32_t GetNextObjectID() { return GetNextObjectIDs(1); }
  // count ids in a row taken from the file's counter at once (one lock, one read, one write);
  // the first of them is returned. alone: this process holds every session slot of the file,
  // so no other process takes ids until it closes the file: the counter needs no lock, once
  // read it is known from this manager's own takes, and it goes to the file once for all the
  // takes before a commit writes a page (which may name the ids), a take that is not alone, or
  // the close. Ids taken by work that never committed may so be taken again after a crash, as
  // nothing in the file names them.
  int32_t GetNextObjectIDs(int32_t count, bool alone = false);
  void InitNextObjectID();
  // Writes the counter of ids taken alone where the file does not hold it yet.
  void WriteNextObjectID();

  void TruncateFile();
  void DropLastPages(int32_t count) override;

  int64_t GetPageOffset(int32_t page_no) const;
  // Reads count neighbouring pages from first_page_no in one read; the reads of their bytes
  // that follow take them from memory, until the next read-ahead, any write to the file, or
  // EndPagesReadAhead (see TQVXDatabaseFile::ReadAhead). Only while no other process can write
  // the pages.
  void ReadPagesAhead(int32_t first_page_no, int32_t count) override;
  void EndPagesReadAhead() noexcept override { file_.EndReadAhead(); }
  // count bytes at offset within a page, straight to or from the file.
  void ReadPageBytes(void* buffer, int32_t page_no, int32_t count, int32_t offset);
  // The same read, false instead of an error when the bytes cannot all be read.
  bool TryReadPageBytes(void* buffer, int32_t page_no, int32_t count, int32_t offset);
  void WritePageBytes(const void* buffer, int32_t page_no, int32_t count, int32_t offset);
  bool LockPageByte(int32_t page_no, int32_t offset);
  bool UnlockPageByte(int32_t page_no, int32_t offset);
  // count bytes at offset within a page as one lock; unlocking names the same bytes.
  bool LockPageRegion(int32_t page_no, int32_t offset, int32_t count);
  bool UnlockPageRegion(int32_t page_no, int32_t offset, int32_t count);
  bool IsPageByteLocked(int32_t page_no, int32_t offset);
  bool IsPageRegionLocked(int32_t page_no, int32_t offset, int32_t count);

  // Holds the file's syncs back or ends the hold (see TQVXDatabaseFile::HoldBackSyncs). While
  // they are held on a file this open alone writes, nothing reads the file but this open, so a
  // commit writes its pages only: the free-space maps, the id counter and the header stay in
  // memory. Ending the hold writes them once, before the one sync (so does a close). Nor are the
  // database and table-operations lock bytes taken meanwhile: they keep other processes' reads
  // of the file apart from its changes.
  void HoldBackSyncs(bool hold);

  TQVXDatabaseFile& DatabaseFile() { return file_; }
  TQVXDatabaseFreeSpaceManager& FreeSpaceManager();
  TQVXDiskTablePagesCacheManager& TablePagesCache() { return table_pages_cache_; }
  int64_t HeaderBase() const { return base_offset_; }
  int64_t FirstPageOffset() const { return page0_offset_; }
  // Whether a commit syncs again after it marked the file consistent (default true): a commit
  // is durable when it returns only then.
  bool FlushOnCommit() const { return flush_on_commit_; }
  void SetFlushOnCommit(bool value) { flush_on_commit_ = value; }
  // A commit of this open failed after it began writing and could not be put back; every later
  // one is refused (20385), and every page read raises "needs repair" (20384).
  bool CommitsRefused() const { return commits_refused_; }
  // Whether the header, as the file holds it now, says that a commit was cut short and the file
  // needs repair: a consistent state is read without the database lock, any other under it; true
  // without a read after this open's own commit could not be put back. False while a repair works
  // on the file (it meets the damage on purpose) and when the header cannot be read.
  bool StoredStateNeedsRepair();

  int32_t GetPageCount() override;
  bool IsCachedPageCurrent(int32_t session_id, TQVXPage& page) override;
  void RememberPageStamp(int32_t session_id, TQVXPage& page) override;
  void AllocatePage(TQVXPage& page) override;
  void FreePage(int32_t page_no) override;
  // Each page is marked as freed in its header, then the maps free them all in one go.
  void FreePages(const std::vector<int32_t>& page_nos) override;
  bool ReadPage(TQVXPage& page) override;
  void WritePage(TQVXPage& page) override;
  // The run in one write: one system call instead of one per page. Plain pages go from their
  // own buffers; enciphered ones are copied to a scratch buffer and enciphered there.
  void WritePageRun(TQVXPage* const* pages, int32_t count) override;
  void RemovePage(int32_t session_id, int32_t page_no) override;
  // Errors beyond the base's: a map page (30434) or a number past the file (10471); an earlier commit of
  // this open failed and could not be put back, so the file may hold its half-written pages
  // (20384, the error a reader of a file marked as needing repair hears).
  TQVXPage* GetPage(int32_t session_id, int32_t page_no, uint16_t page_type, bool synchronize) override;
  // Errors beyond the base's: the database lock (20213); the file needs repair, unless the
  // repair itself commits (20384); an earlier commit of this open failed and could not be put
  // back (20385). A failure of the file raises its error after the put back.
  void ApplySessionPages(int32_t session_id) override;
  void ReloadPage(TQVXPage& page) override;

  // The stored write counter of a page; 0x7FFFFFFF when it cannot be read.
  int32_t ReadPageWriteCounter(int32_t page_no);

 private:
  TQVXDatabaseHeader& Header() override { return header_; }
  uint16_t MapDataSize() const override { return PageDataSize(); }
  std::unique_ptr<TQVXPage> NewMapPage(int32_t page_no) override;
  void ReadMapPage(TQVXPage& page) override;
  void WriteMapPage(TQVXPage& page) override;
  void AppendPages(int32_t count) override;
  bool SharedWithOtherProcesses() const override { return MultiUser(); }
  bool SoleWriter() const override { return !MultiUser() && Writable() && !counts_from_file_; }
  bool SyncsHeldBack() const override { return file_.SyncsHeldBack(); }
  // Whether the file's syncs are held back and this open alone writes it: until the hold ends
  // nothing but this open reads the file (see HoldBackSyncs).
  bool HeldForThisOpenAlone() const { return file_.SyncsHeldBack() && SoleWriter(); }
  // Writes what commits of pages only left in memory: the maps, the id counter and the header.
  void StoreHeldCommits();

  void OpenFileAndCheckFormat(const std::string& file_name, const TQVXPassword& password, bool& read_only,
                              bool& needs_repair, bool exclusive, bool& multi_user);
  // Copies count bytes at the file position from what the header search read, which starts at
  // the header; false when they lie outside it and must be read.
  bool CopyFromHeader(const std::vector<uint8_t>& from_header, int64_t position, void* buffer,
                      int64_t count) const;
  void ReadLockAreaSizeBytes(uint8_t (&size_bytes)[2]);
  // Places the next object id and page 0 after a lock area of the stored size.
  void SetLockAreaSize(int64_t size);
  void RequireOpenFile(int32_t error_code) const;
  bool Writable() const;
  bool IsEncipheredPage(const TQVXPage& page) const;
  void CheckHeaderFields(int64_t file_size, bool& needs_repair);
  bool CountsHold(int64_t file_size) const;
  int32_t WholePagesOfFile(int64_t file_size) const;
  // Takes the page count of the header in memory from the file's size.
  void AdoptPagesOfFile(int64_t file_size);
  void CheckPageNumber(int32_t page_no);
  // Gives the page its next write counter and copies it as the file stores it (enciphered
  // where it must be) to target.
  void PrepareStoredPage(TQVXPage& page, uint8_t* target);
  void WritePageWriteCounter(int32_t page_no, int32_t counter);
  // After a failed commit: the session's pages back in its hands and the file put back as the
  // last commit left it; raises when the put back fails, and this open then commits nothing more.
  void PutBackFailedCommit(SessionPages& entry, TQVXCommitUndo& undo, const TQVXDatabaseHeader& committed);
  bool RetryLock(bool (TQVXDiskPageManager::*lock)());

  rtl::FileSystem* file_system_;
  TQVXDatabaseFile file_;
  std::unique_ptr<TQVXDatabaseFreeSpaceManager> free_space_;
  TQVXDatabaseHeader header_;
  TQVXPasswordBlock password_block_;
  TQVXPassword password_;
  std::unique_ptr<crypto::TPageCipher> cipher_;
  std::vector<uint8_t> write_scratch_;
  // The buffers of a run of plain pages, written from where they lie.
  std::vector<std::span<const uint8_t>> write_pieces_;
  int32_t database_lock_count_ = 0;
  // Whether the lock bytes held now were taken in the file (see HoldBackSyncs).
  bool database_byte_locked_ = false;
  bool tables_byte_locked_ = false;
  bool exclusive_ = false;
  bool flush_on_commit_ = true;
  bool commits_refused_ = false;
  // A commit wrote its pages only, and the header in memory is ahead of the file's.
  bool header_unstored_ = false;
  // The header's counts did not hold at the open: the file's size gives the page count.
  bool counts_from_file_ = false;
  TQVXDiskTablePagesCacheManager table_pages_cache_;
  int64_t base_offset_ = 0;
  int64_t password_block_offset_ = 76;
  int64_t lock_area_offset_ = 356;
  int64_t next_object_id_offset_ = 376;
  int64_t page0_offset_ = 380;
  int32_t read_only_next_object_id_ = 0;
  // The counter as this manager last stored it while alone (see GetNextObjectIDs); -1: unknown.
  int32_t stored_next_object_id_ = -1;
  // Whether ids taken alone moved stored_next_object_id_ past the file's counter.
  bool next_object_id_unstored_ = false;
};

}  // namespace qvx
