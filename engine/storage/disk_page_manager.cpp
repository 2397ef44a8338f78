#include "engine/storage/disk_page_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/compress/crc32.h"
#include "engine/core/qvx_exception.h"
#include "engine/storage/held_database_lock.h"
#include "engine/storage/page_header.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

constexpr int64_t kTableLockByte = 3;
constexpr int64_t kDatabaseLockByte = 4;
// The lock area must reach past the database lock byte.
constexpr int64_t kMinLockAreaSize = kDatabaseLockByte + 1;

// Random bytes from the file system's source: a test file system repeats them, or fails.
void FillRandomBytes(rtl::FileSystem& file_system, void* buffer, size_t count) {
  try {
    file_system.FillRandom(buffer, count);
  } catch (const rtl::Exception& error) {
    throw EQVXException(10480, "Cannot get random bytes: %s", {std::string(error.what())});
  }
}

// 256 random bytes, each 0 to 254.
void FillPasswordCheckBytes(rtl::FileSystem& file_system, uint8_t* bytes, int32_t count) {
  int32_t filled = 0;
  uint8_t pool[64];
  while (filled < count) {
    FillRandomBytes(file_system, pool, sizeof pool);
    for (size_t i = 0; i < sizeof pool && filled < count; ++i) {
      if (pool[i] != 0xFF) bytes[filled++] = pool[i];
    }
  }
}

uint32_t RandomSeed(rtl::FileSystem& file_system) {
  uint8_t bytes[4];
  FillRandomBytes(file_system, bytes, sizeof bytes);
  return rtl::LoadLE32(bytes);
}

std::string PrintableSignature(const uint8_t* bytes) {
  std::string text(reinterpret_cast<const char*>(bytes), kDatabaseSignatureSize);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
  }
  return text;
}

}  // namespace

TQVXDiskPageManager::TQVXDiskPageManager(rtl::FileSystem& file_system)
    : file_system_(&file_system), file_(file_system) {
  // Drawn only when a page is written: a read asks the random source nothing.
  SeedRandomAtFirstDraw([files = &file_system] { return RandomSeed(*files); });
  header_.SetSignature();
  header_.SetHeaderSize(TQVXDatabaseHeader::kSize);
  header_.SetVersion(kDatabaseFormatVersion);
  header_.SetLastUsedPage(-1);
  header_.SetState(kStateConsistent);
  password_block_.SetBlockSize(kPasswordBlockSize);
}

TQVXDiskPageManager::~TQVXDiskPageManager() = default;

TQVXDatabaseFreeSpaceManager& TQVXDiskPageManager::FreeSpaceManager() {
  if (free_space_ == nullptr)
    throw EQVXException(30376, "Cannot perform this operation (%s) on a closed file", {"FreeSpace"});
  return *free_space_;
}

bool TQVXDiskPageManager::Writable() const {
  return file_.AccessMode() == TQVXDatabaseFile::kAccessReadWrite;
}

void TQVXDiskPageManager::RequireOpenFile(int32_t error_code) const {
  if (!file_.Opened()) throw EQVXException(error_code, "Error - database file is not opened.");
}

// ---- Creating and opening ---------------------------------------------------------------

void TQVXDiskPageManager::CreateDatabaseFile(const std::string& file_name, const TQVXPassword& password,
                                             uint16_t page_size, uint16_t pages_per_extent, bool syncs_held) {
  stored_next_object_id_ = -1;
  next_object_id_unstored_ = false;
  if (file_.Opened()) throw EQVXException(10461, "Error - database file %s is in use.", {file_name});
  if (page_size < kDiskPageHeaderSize + kMinPageDataSize) {
    throw EQVXException(10478, "Invalid page size: %d", {int{page_size}});
  }
  if (pages_per_extent == 0) throw EQVXException(10479, "Invalid number of pages per extent: %d", {0});
  const bool encrypted = !password.Password.empty();
  if (encrypted && password.EncryptionAlgorithm >= crypto::kPageAlgorithmCount) {
    throw EQVXException(10463, "Unknown encryption algorithm: %d", {int{password.EncryptionAlgorithm}});
  }
  SetPageSizes(page_size, kDiskPageHeaderSize);
  password_ = password;
  cipher_.reset();
  if (encrypted)
    cipher_ = std::make_unique<crypto::TPageCipher>(password.EncryptionAlgorithm, password.Password);

  file_.CreateFile(file_name);
  if (syncs_held) file_.HoldBackSyncs(true);
  commits_refused_ = false;
  counts_from_file_ = false;
  base_offset_ = 0;
  password_block_offset_ = TQVXDatabaseHeader::kSize;
  lock_area_offset_ = password_block_offset_ + kPasswordBlockSize;
  next_object_id_offset_ = lock_area_offset_ + kLockAreaSize;
  page0_offset_ = next_object_id_offset_ + 4;

  header_.Clear();
  header_.SetSignature();
  header_.SetHeaderSize(TQVXDatabaseHeader::kSize);
  header_.SetVersion(kDatabaseFormatVersion);
  header_.SetPageSize(page_size);
  header_.SetPagesPerExtent(pages_per_extent);
  header_.SetPageCount(0);
  header_.SetLastUsedPage(-1);
  header_.SetCommitCounter(0);
  header_.SetState(kStateConsistent);
  header_.SetEncrypted(encrypted);

  password_block_.Clear();
  password_block_.SetBlockSize(kPasswordBlockSize);
  if (encrypted) {
    password_block_.SetAlgorithm(password.EncryptionAlgorithm);
    FillPasswordCheckBytes(*file_system_, password_block_.CheckBytes(), kPasswordCheckSize);
    password_block_.SetCheckCrc(CRC32(0, password_block_.CheckBytes(), kPasswordCheckSize));
    cipher_->Encrypt(password_block_.CheckBytes(), kPasswordCheckSize);
  }
  WriteHeader();
  RequireOpenFile(30437);
  file_.WriteBuffer(password_block_.Bytes(), 30438, password_block_offset_, kPasswordBlockSize);
  WriteLockArea();
  InitNextObjectID();
  file_.FlushFileBuffers();
  free_space_ = std::make_unique<TQVXDatabaseFreeSpaceManager>(static_cast<TQVXFreeSpaceHost&>(*this));
  SetPageCountField(0);
}

void TQVXDiskPageManager::OpenDatabaseFile(const std::string& file_name, const TQVXPassword& password,
                                           bool& read_only, bool& needs_repair, bool exclusive,
                                           bool& multi_user) {
  stored_next_object_id_ = -1;
  next_object_id_unstored_ = false;
  if (file_.Opened()) throw EQVXException(10462, "Error - database file %s is in use.", {file_name});
  // A failed open leaves the manager closed, ready for another attempt (another password).
  rtl::ScopeGuard close_file([&] { CloseDatabaseFile(); });
  OpenFileAndCheckFormat(file_name, password, read_only, needs_repair, exclusive, multi_user);
  close_file.Dismiss();
}

void TQVXDiskPageManager::OpenFileAndCheckFormat(const std::string& file_name, const TQVXPassword& password,
                                                 bool& read_only, bool& needs_repair, bool exclusive,
                                                 bool& multi_user) {
  password_ = password;
  cipher_.reset();
  exclusive_ = exclusive;
  // The open for writing itself tells whether the file can be written: an existing file that
  // cannot be is opened read-only, and shared by nobody.
  if (!read_only && !file_.OpenFileIfWritable(file_name, exclusive ? TQVXDatabaseFile::kShareNone
                                                                   : TQVXDatabaseFile::kShareReadWrite)) {
    read_only = true;
    multi_user = false;
  }
  if (read_only && !file_.Opened()) {
    file_.OpenFile(file_name, TQVXDatabaseFile::kAccessReadOnly, TQVXDatabaseFile::kShareReadWrite);
  }
  SetMultiUser(multi_user && (read_only || !exclusive));

  base_offset_ = 0;
  lock_area_offset_ = base_offset_ + TQVXDatabaseHeader::kSize + kPasswordBlockSize;
  database_lock_count_ = 0;
  database_byte_locked_ = false;
  tables_byte_locked_ = false;
  commits_refused_ = false;
  counts_from_file_ = false;
  bool found = false;
  int64_t file_size = 0;
  std::vector<uint8_t> from_header;  // what the search read: the header and the blocks after it
  {
    THeldDatabaseLock lock(*this, 20230);
    int64_t offset = 0;
    found = file_.FindHeader(offset, from_header, file_size);
    if (found) {
      base_offset_ = offset;
      // The size that goes with this header is the one the search read under the lock: once
      // the lock is given back another process may grow or shrink the file, and a size read
      // later would disagree with a sound header.
      if (!CopyFromHeader(from_header, base_offset_, header_.Bytes(), TQVXDatabaseHeader::kSize)) {
        ReadHeader();
        file_size = file_.GetSize();
      }
    } else {
      header_.Clear();
      file_.ReadBuffer(header_.Bytes(), 0, std::min<int64_t>(file_.GetSize(), kDatabaseSignatureSize));
    }
  }
  if (!found || !header_.HasSignature()) {
    throw EQVXException(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
                        {PrintableSignature(header_.Bytes()), kDatabaseSignature});
  }
  needs_repair = header_.State() != kStateConsistent || header_.Version() < kOldestCleanFormatVersion;
  if (header_.PageSize() < kDiskPageHeaderSize + kMinPageDataSize || header_.PagesPerExtent() == 0) {
    throw EQVXException(20237, "Invalid database format");
  }
  SetPageSizes(header_.PageSize(), kDiskPageHeaderSize);
  password_block_offset_ = base_offset_ + header_.HeaderSize();
  lock_area_offset_ = password_block_offset_ + kPasswordBlockSize;

  if (!CopyFromHeader(from_header, password_block_offset_, password_block_.Bytes(), kPasswordBlockSize))
    ReadPasswordBlock();
  if (header_.Encrypted()) {
    const uint8_t algorithm = password_block_.Algorithm();
    if (algorithm >= crypto::kPageAlgorithmCount) {
      throw EQVXException(10465, "Unknown encryption algorithm: %d", {int{algorithm}});
    }
    password_.EncryptionAlgorithm = algorithm;
    cipher_ = std::make_unique<crypto::TPageCipher>(algorithm, password.Password);
    uint8_t check[kPasswordCheckSize];
    std::memcpy(check, password_block_.CheckBytes(), sizeof check);
    cipher_->Decrypt(check, kPasswordCheckSize);
    if (CRC32(0, check, kPasswordCheckSize) != password_block_.CheckCrc()) {
      cipher_.reset();
      throw EQVXException(30445, "Cannot open database because incorrect password");
    }
  }
  if (password_block_.BlockSize() != kPasswordBlockSize)
    throw EQVXException(20237, "Invalid database format");

  uint8_t lock_area_size[2];
  if (!CopyFromHeader(from_header, lock_area_offset_, lock_area_size, sizeof lock_area_size))
    ReadLockAreaSizeBytes(lock_area_size);
  SetLockAreaSize(rtl::LoadLE16(lock_area_size));
  CheckHeaderFields(file_size, needs_repair);
  free_space_ = std::make_unique<TQVXDatabaseFreeSpaceManager>(static_cast<TQVXFreeSpaceHost&>(*this));
  SetPageCountField(header_.PageCount());
}

bool TQVXDiskPageManager::CountsHold(int64_t file_size) const {
  // Every page the header counts must be inside the file, and the last used page among them.
  const int32_t page_count = header_.PageCount();
  const int32_t last_used = header_.LastUsedPage();
  return page_count >= 0 && last_used >= -1 && last_used < std::max(page_count, 1) &&
         file_size >= page0_offset_ + int64_t{page_count} * PageSize();
}

void TQVXDiskPageManager::CheckHeaderFields(int64_t file_size, bool& needs_repair) {
  if (!CountsHold(file_size)) {
    // A commit cut short (state 1) may leave counts that disagree with each other or with the
    // file: the file still opens, as needing repair, so that the repair can be offered. In a
    // file that says it was left consistent such counts are not ours.
    if (header_.State() == kStateConsistent) throw EQVXException(20237, "Invalid database format");
    needs_repair = true;
    counts_from_file_ = true;
    AdoptPagesOfFile(file_size);
    return;
  }
  // A longer file grew or shrank without its header (a crash in between) and is left to repair.
  if (file_size > page0_offset_ + int64_t{header_.PageCount()} * PageSize()) needs_repair = true;
}

int32_t TQVXDiskPageManager::WholePagesOfFile(int64_t file_size) const {
  const int64_t pages = file_size > page0_offset_ ? (file_size - page0_offset_) / PageSize() : 0;
  return static_cast<int32_t>(std::min<int64_t>(pages, std::numeric_limits<int32_t>::max()));
}

void TQVXDiskPageManager::AdoptPagesOfFile(int64_t file_size) {
  // In memory only: opening does not repair. Every page the file holds can be read, and the
  // last used page stays inside the file. Every later read of the header that finds the counts
  // still broken does the same, until RecoverPageCount stores them.
  const int32_t pages = WholePagesOfFile(file_size);
  header_.SetPageCount(pages);
  header_.SetLastUsedPage(std::clamp(header_.LastUsedPage(), -1, pages - 1));
}

void TQVXDiskPageManager::RecoverPageCount() {
  RequireOpenFile(10460);
  if (!Writable()) throw EQVXException(10482, "Cannot recover the page count of a read-only database file");
  THeldDatabaseLock lock(*this, 20213);
  FreeSpaceManager().WriteDeferredChanges();
  ReadHeader();
  AdoptPagesOfFile(file_.GetSize());
  WriteHeader();
  // The maps, read against the recovered count, decide the last used page.
  try {
    FreeSpaceManager().RecountLastUsedPage();
  } catch (const EQVXException&) {
    // A map page that cannot be read leaves the last used page inside the file, as adopted:
    // the repair copies what it can read and builds new maps.
  }
  // The counts are on the disk before anything relies on them.
  file_.FlushFileBuffers();
  SetPageCountField(header_.PageCount());
}

void TQVXDiskPageManager::CloseDatabaseFile() {
  rtl::ScopeGuard close_file([this] {
    if (file_.Opened()) file_.CloseFile();
    free_space_.reset();
    cipher_.reset();
    database_lock_count_ = 0;
    database_byte_locked_ = false;
    tables_byte_locked_ = false;
    DropCachedPages();
    stored_next_object_id_ = -1;
    next_object_id_unstored_ = false;
    header_unstored_ = false;
  });
  // Allocations whose map writes were left for later reach the file as they would have one by
  // one, and so does the counter of ids taken since the last commit, and the header of commits
  // that wrote their pages only; the file closes whether that works or not.
  if (file_.Opened()) StoreHeldCommits();
  close_file.RunNow();
}

void TQVXDiskPageManager::StoreHeldCommits() {
  if (free_space_ != nullptr) free_space_->WriteDeferredChanges();
  WriteNextObjectID();
  if (header_unstored_) WriteHeader();
}

void TQVXDiskPageManager::HoldBackSyncs(bool hold) {
  RequireOpenFile(10460);
  if (!hold && file_.SyncsHeldBack()) StoreHeldCommits();
  file_.HoldBackSyncs(hold);
}

// ---- Header, password block, lock area --------------------------------------------------

void TQVXDiskPageManager::ReadHeader() {
  RequireOpenFile(10459);
  header_.Clear();
  file_.ReadBufferEx(header_.Bytes(), 10464, base_offset_, TQVXDatabaseHeader::kSize);
  if (counts_from_file_) {
    const int64_t file_size = file_.GetSize();
    if (!CountsHold(file_size)) AdoptPagesOfFile(file_size);
  }
  // Allocations not yet written are this open's own: the header in memory keeps them.
  if (free_space_ != nullptr) free_space_->KeepDeferredCounts(header_);
}

void TQVXDiskPageManager::WriteHeader() {
  RequireOpenFile(10460);
  file_.WriteBuffer(header_.Bytes(), 10462, base_offset_, TQVXDatabaseHeader::kSize);
  header_unstored_ = false;
}

void TQVXDiskPageManager::ReadPasswordBlock() {
  RequireOpenFile(30436);
  file_.ReadBufferEx(password_block_.Bytes(), 30439, password_block_offset_, kPasswordBlockSize);
}

void TQVXDiskPageManager::WritePasswordBlock() {
  RequireOpenFile(30437);
  file_.WriteBuffer(password_block_.Bytes(), 30438, password_block_offset_, kPasswordBlockSize);
}

bool TQVXDiskPageManager::CopyFromHeader(const std::vector<uint8_t>& from_header, int64_t position,
                                         void* buffer, int64_t count) const {
  const int64_t start = position - base_offset_;
  if (start < 0 || count < 0 || start + count > static_cast<int64_t>(from_header.size())) return false;
  std::memcpy(buffer, from_header.data() + start, static_cast<size_t>(count));
  return true;
}

void TQVXDiskPageManager::ReadLockAreaSize() {
  uint8_t size_bytes[2];
  ReadLockAreaSizeBytes(size_bytes);
  SetLockAreaSize(rtl::LoadLE16(size_bytes));
}

void TQVXDiskPageManager::ReadLockAreaSizeBytes(uint8_t (&size_bytes)[2]) {
  RequireOpenFile(30441);
  file_.ReadBufferEx(size_bytes, 30442, lock_area_offset_, 2);
}

void TQVXDiskPageManager::SetLockAreaSize(int64_t size) {
  if (size < kMinLockAreaSize) throw EQVXException(20237, "Invalid database format");
  next_object_id_offset_ = lock_area_offset_ + size;
  page0_offset_ = next_object_id_offset_ + 4;
}

void TQVXDiskPageManager::WriteLockArea() {
  RequireOpenFile(30443);
  uint8_t area[kLockAreaSize] = {};
  rtl::StoreLE16(area, kLockAreaSize);
  file_.WriteBuffer(area, 30444, lock_area_offset_, kLockAreaSize);
}

// ---- Locks and the next object id -------------------------------------------------------

// A file held for this open alone is read by no other process until the hold ends: the lock
// bytes that would keep their reads apart from this open's changes are not taken. Each lock
// remembers whether it took its byte, so that a hold that starts or ends while it is held gives
// back exactly what was taken.
bool TQVXDiskPageManager::LockDatabase() {
  if (database_lock_count_ == 0) {
    const bool take_byte = !HeldForThisOpenAlone();
    if (take_byte && !file_.LockByte(1, lock_area_offset_ + kDatabaseLockByte)) return false;
    database_byte_locked_ = take_byte;
  }
  ++database_lock_count_;
  return true;
}

bool TQVXDiskPageManager::UnlockDatabase() {
  if (database_lock_count_ <= 0) return false;
  if (--database_lock_count_ > 0) return true;
  if (!database_byte_locked_) return true;
  database_byte_locked_ = false;
  return file_.Opened() && file_.UnlockByte(1, lock_area_offset_ + kDatabaseLockByte);
}

bool TQVXDiskPageManager::LockTables() {
  const bool take_byte = !HeldForThisOpenAlone();
  if (take_byte && !file_.LockByte(1, lock_area_offset_ + kTableLockByte)) return false;
  tables_byte_locked_ = take_byte;
  return true;
}
bool TQVXDiskPageManager::UnlockTables() {
  if (!tables_byte_locked_) return true;
  tables_byte_locked_ = false;
  return file_.UnlockByte(1, lock_area_offset_ + kTableLockByte);
}
bool TQVXDiskPageManager::LockNextObjectID() {
  return file_.LockByte(1, next_object_id_offset_);
}
bool TQVXDiskPageManager::UnlockNextObjectID() {
  return file_.UnlockByte(1, next_object_id_offset_);
}

bool TQVXDiskPageManager::RetryLock(bool (TQVXDiskPageManager::*lock)()) {
  for (int32_t attempt = 0; attempt < kLockRetries; ++attempt) {
    if (attempt > 0) file_system_->GetClock().Sleep(kLockRetryDelay);
    if ((this->*lock)()) return true;
  }
  return false;
}

void TQVXDiskPageManager::RetryLockDatabase(int32_t error_code) {
  if (!RetryLock(&TQVXDiskPageManager::LockDatabase)) throw EQVXException(error_code, "Database is locked");
}

int32_t TQVXDiskPageManager::GetNextObjectIDs(int32_t count, bool alone) {
  RequireOpenFile(30399);
  if (!alone) {
    // The file's counter is read below: the ids taken alone are in it first.
    WriteNextObjectID();
    stored_next_object_id_ = -1;
    if (!RetryLock(&TQVXDiskPageManager::LockNextObjectID)) {
      throw EQVXException(30401, "Cannot get NextObjectID. File area is Locked.");
    }
  }
  // Given back on every way out.
  rtl::ScopeExit unlock([this, alone] {
    if (!alone) UnlockNextObjectID();
  });
  int32_t result;
  {
    uint8_t bytes[4];
    int32_t stored = stored_next_object_id_;
    if (stored < 0) {
      file_.ReadBufferEx(bytes, 30400, next_object_id_offset_, 4);
      stored = rtl::LoadLEInt32(bytes);
    }
    // A read-only file cannot keep the counter: count up in the process from the stored value.
    const int32_t previous = Writable() ? stored : std::max(stored, read_only_next_object_id_);
    if (count < 1 || previous > std::numeric_limits<int32_t>::max() - count) {
      throw EQVXException(10473, "Object id counter exhausted: %d", {previous});
    }
    result = previous + 1;
    const int32_t last = previous + count;
    if (Writable() && alone) {
      // No other process reads the counter before this one commits or closes the file: the
      // counter goes to the file then (WriteNextObjectID), once for every id taken meanwhile.
      stored_next_object_id_ = last;
      next_object_id_unstored_ = true;
    } else if (Writable()) {
      rtl::StoreLEInt32(bytes, last);
      file_.WriteBuffer(bytes, 30404, next_object_id_offset_, 4);
    } else {
      read_only_next_object_id_ = last;
    }
  }
  return result;
}

void TQVXDiskPageManager::WriteNextObjectID() {
  if (!next_object_id_unstored_) return;
  uint8_t bytes[4];
  rtl::StoreLEInt32(bytes, stored_next_object_id_);
  file_.WriteBuffer(bytes, 30404, next_object_id_offset_, 4);
  next_object_id_unstored_ = false;
}

void TQVXDiskPageManager::InitNextObjectID() {
  stored_next_object_id_ = -1;
  next_object_id_unstored_ = false;
  if (!RetryLock(&TQVXDiskPageManager::LockNextObjectID)) return;
  rtl::ScopeExit unlock([this] { UnlockNextObjectID(); });
  if (Writable()) {
    const uint8_t zero[4] = {};
    file_.WriteBuffer(zero, 30406, next_object_id_offset_, 4);
  }
}

// ---- File size --------------------------------------------------------------------------

void TQVXDiskPageManager::TruncateFile() {
  const int32_t spare = header_.PageCount() - 1 - header_.LastUsedPage();
  if (spare > 0) DropLastPages(spare);
}

void TQVXDiskPageManager::DropLastPages(int32_t count) {
  if (count <= 0 || count > header_.PageCount()) return;
  // The header written below carries the last used page in memory: the maps behind it go first.
  if (free_space_ != nullptr) free_space_->WriteDeferredChanges();
  const int32_t remaining = header_.PageCount() - count;
  // The header first, and on the disk before the pages go: a crash in between leaves a file
  // longer than its header says (repaired at the next open), never one whose header promises
  // pages that are gone. Without the sync the disk may keep the shorter size and lose the header.
  header_.SetPageCount(remaining);
  WriteHeader();
  file_.FlushFileBuffers();
  file_.SetSize(page0_offset_ + int64_t{remaining} * PageSize());
  SetPageCountField(remaining);
}

void TQVXDiskPageManager::AppendPages(int32_t count) {
  const int64_t grown = int64_t{header_.PageCount()} + count;
  if (count <= 0 || grown > std::numeric_limits<int32_t>::max()) {
    throw EQVXException(10481, "Cannot grow the database file by %d pages", {count});
  }
  file_.SetSize(page0_offset_ + grown * PageSize());
  // The new size is on the disk before a header counts the new pages: a power cut must never
  // leave a header promising pages the file does not hold.
  file_.FlushFileBuffers();
  header_.SetPageCount(static_cast<int32_t>(grown));
  WriteHeader();
  SetPageCountField(static_cast<int32_t>(grown));
}

// ---- Page addressing and direct page bytes ----------------------------------------------

int64_t TQVXDiskPageManager::GetPageOffset(int32_t page_no) const {
  if (page_no < 0) throw EQVXException(10471, "Invalid PageNo = %d", {page_no});
  return page0_offset_ + int64_t{page_no} * PageSize();
}

void TQVXDiskPageManager::ReadPagesAhead(int32_t first_page_no, int32_t count) {
  if (first_page_no < 0 || count <= 1) return;
  file_.ReadAhead(GetPageOffset(first_page_no), int64_t{count} * PageSize());
}

void TQVXDiskPageManager::ReadPageBytes(void* buffer, int32_t page_no, int32_t count, int32_t offset) {
  if (offset < 0 || count < 0 || int64_t{offset} + count > PageSize()) {
    throw EQVXException(10476, "Error - invalid page offset = %d, page size = %d",
                        {int64_t{offset} + count, int{PageSize()}});
  }
  file_.ReadBufferEx(buffer, 10474, GetPageOffset(page_no) + offset, count);
}

bool TQVXDiskPageManager::TryReadPageBytes(void* buffer, int32_t page_no, int32_t count, int32_t offset) {
  if (!file_.Opened() || page_no < 0 || offset < 0 || count < 0 || int64_t{offset} + count > PageSize())
    return false;
  return file_.ReadBuffer(buffer, GetPageOffset(page_no) + offset, count);
}

void TQVXDiskPageManager::WritePageBytes(const void* buffer, int32_t page_no, int32_t count, int32_t offset) {
  if (offset < 0 || count < 0 || int64_t{offset} + count > PageSize()) {
    throw EQVXException(10477, "Error - invalid page offset = %d, page size = %d",
                        {int64_t{offset} + count, int{PageSize()}});
  }
  file_.WriteBuffer(buffer, 10475, GetPageOffset(page_no) + offset, count);
}

bool TQVXDiskPageManager::LockPageByte(int32_t page_no, int32_t offset) {
  return file_.LockByte(1, GetPageOffset(page_no) + offset);
}
bool TQVXDiskPageManager::UnlockPageByte(int32_t page_no, int32_t offset) {
  return file_.UnlockByte(1, GetPageOffset(page_no) + offset);
}
bool TQVXDiskPageManager::LockPageRegion(int32_t page_no, int32_t offset, int32_t count) {
  return file_.LockByte(count, GetPageOffset(page_no) + offset);
}
bool TQVXDiskPageManager::UnlockPageRegion(int32_t page_no, int32_t offset, int32_t count) {
  return file_.UnlockByte(count, GetPageOffset(page_no) + offset);
}
bool TQVXDiskPageManager::IsPageByteLocked(int32_t page_no, int32_t offset) {
  return file_.IsByteLocked(GetPageOffset(page_no) + offset);
}
bool TQVXDiskPageManager::IsPageRegionLocked(int32_t page_no, int32_t offset, int32_t count) {
  return file_.IsRegionLocked(count, GetPageOffset(page_no) + offset);
}

}  // namespace qvx
