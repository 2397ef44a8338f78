// The disk table's files and managers: making and freeing them, the definitions file (the five
// managers' stream forms, ZLIB level 1) and the counters file (auto-increment counters, change
// stamp and record count).

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/table_definitions_cache.h"
#include "engine/memory/temporary_page_manager.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/internal_transacted_file.h"
#include "engine/storage/page_type.h"
#include "engine/storage/table_locks_file.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "platform/rtl/byte_buffer_stream.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/memory_stream.h"

namespace qvx {

namespace {

// Definitions are written often and read at every open: the fastest ZLIB level suits them.
constexpr uint8_t kDefinitionsCompressionLevel = 1;

}  // namespace

TQVXDiskTableData::TQVXDiskTableData(TQVXDiskDatabaseData& database_data)
    : TQVXTableData(database_data), database_(&database_data) {
  SetPageManager(database_data.DiskPageManager());
}

TQVXDiskTableData::~TQVXDiskTableData() {
  FreeManagersAndFiles();
}

TQVXDiskPageManager& TQVXDiskTableData::DiskPageManager() const {
  TQVXDiskPageManager* pages = database_->DiskPageManager();
  if (pages == nullptr) throw EQVXException(20369, "Table '%s' is not open", {TableName()});
  return *pages;
}

TQVXDiskRecordManager* TQVXDiskTableData::DiskRecordManager() const {
  return static_cast<TQVXDiskRecordManager*>(RecordManager());
}

bool TQVXDiskTableData::TrustsEveryPage() const {
  TQVXDiskPageManager& pages = DiskPageManager();
  return pages.FreeSpaceManager().RepairMode() || pages.GetHeader().Version() < kOldestCleanFormatVersion;
}

bool TQVXDiskTableData::IsPageUsed(int32_t page_no) {
  return DiskPageManager().FreeSpaceManager().IsPageUsed(page_no);
}

bool TQVXDiskTableData::HoldsStampLock(int32_t session_id) const {
  const auto where = stamp_locks_.find(session_id);
  return where != stamp_locks_.end() && where->second > 0;
}

bool TQVXDiskTableData::MultiUserTable() const {
  return database_->MultiUser();
}

int32_t TQVXDiskTableData::DefinitionsFileStartPage() const {
  return definitions_file_ ? definitions_file_->StartPageNo() : -1;
}
int32_t TQVXDiskTableData::CountersFileStartPage() const {
  return counters_file_ ? counters_file_->StartPageNo() : -1;
}
int32_t TQVXDiskTableData::LocksFileStartPage() const {
  return locks_file_ && locks_file_->IsOpen() ? locks_file_->GetStartPageNo() : -1;
}

void TQVXDiskTableData::RequireOpen(int32_t error_code) const {
  if (RecordManager() == nullptr || !counters_file_ || !definitions_file_) {
    throw EQVXException(error_code, "Table '%s' is not open", {TableName()});
  }
}

// --- managers ---

void TQVXDiskTableData::CreateRecordManager() {
  // The BLOB manager refers to the record manager: it goes first and comes back with it.
  blob_manager_.reset();
  SetRecordManager(nullptr);
  SetRecordManager(std::make_unique<TQVXDiskRecordManager>(DiskPageManager(), *this, *FieldManager()));
  InitRecordLayout();
  blob_manager_ =
      std::make_unique<TQVXDiskBlobManager>(DiskPageManager(), *this, *FieldManager(), *RecordManager());
}

void TQVXDiskTableData::InitRecordLayout() {
  const TQVXFieldDefs& fields = FieldManager()->FieldDefs();
  DiskRecordManager()->Init(GetRecordBufferSize(), fields.GetStoredRecordSize(), fields.GetCount());
}

void TQVXDiskTableData::SetFieldDefs(const TQVXFieldDefs& defs) {
  SetFieldManager(std::make_unique<TQVXBaseFieldManager>(this));
  TQVXTableData::SetFieldDefs(defs);
}

void TQVXDiskTableData::SetIndexDefs(const TQVXIndexDefs& defs) {
  // The index objects refer to the temporary page manager: they go before it.
  SetIndexManager(nullptr);
  temporary_page_manager_ =
      std::make_unique<TQVXTemporaryPageManager>(DisableTempFiles(), -1, &database_->FileSystem());
  SetIndexManager(
      std::make_unique<TQVXBaseIndexManager>(*this, &DiskPageManager(), temporary_page_manager_.get()));
  TQVXTableData::SetIndexDefs(defs);
}

void TQVXDiskTableData::SetConstraintDefs(const TQVXConstraintDefs& defs) {
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const uint8_t type = defs.GetConstraintDef(i)->ConstraintType();
    if (type != ctPrimaryKey && type != ctUnique && type != ctNotNull && type != ctCheck) {
      throw EQVXException(30040, "Not implemented yet");
    }
  }
  TQVXTableData::SetConstraintDefs(defs);
}

void TQVXDiskTableData::MakeManagers() {
  SetFieldManager(std::make_unique<TQVXBaseFieldManager>(this));
  SetIndexManager(nullptr);
  temporary_page_manager_ =
      std::make_unique<TQVXTemporaryPageManager>(DisableTempFiles(), -1, &database_->FileSystem());
  SetIndexManager(
      std::make_unique<TQVXBaseIndexManager>(*this, &DiskPageManager(), temporary_page_manager_.get()));
  SetConstraintManager(std::make_unique<TQVXBaseConstraintManager>(*this));
  blob_manager_.reset();
  SetRecordManager(std::make_unique<TQVXDiskRecordManager>(DiskPageManager(), *this, *FieldManager()));
  blob_manager_ =
      std::make_unique<TQVXDiskBlobManager>(DiskPageManager(), *this, *FieldManager(), *RecordManager());
}

void TQVXDiskTableData::OpenFiles(int32_t definitions_page_no, int32_t counters_page_no,
                                  int32_t locks_page_no) {
  TQVXDiskPageManager& pages = DiskPageManager();
  definitions_file_ = std::make_unique<TQVXInternalDBTransactedAccessFile>(pages, ptTableMetaData);
  definitions_file_->OpenFile(definitions_page_no);
  counters_file_ = std::make_unique<TQVXInternalDBTransactedAccessFile>(pages, ptTableMostUpdated);
  counters_file_->OpenFile(counters_page_no);
  counters_session_ = -1;
  counters_owed_session_ = -1;
  owed_counters_in_managers_ = false;
  locks_file_ = std::make_unique<TQVXTableLocksFile>(pages);
  // Where this process holds every session slot, no lock of the table is ever set in its file:
  // the file's pages are read only when the table is dropped.
  if (database_->AllSessionsLocked()) {
    locks_file_->OpenFileAtFirstUse(locks_page_no);
  } else {
    locks_file_->OpenFile(locks_page_no);
  }
}

void TQVXDiskTableData::FreeManagersAndFiles() noexcept {
  // Dependents before what they refer to: BLOBs and records refer to the field manager, index
  // objects to the temporary page manager.
  blob_manager_.reset();
  SetRecordManager(nullptr);
  SetConstraintManager(nullptr);
  SetIndexManager(nullptr);
  temporary_page_manager_.reset();
  SetFieldManager(nullptr);
  definitions_file_.reset();
  counters_file_.reset();
  counters_session_ = -1;
  counters_owed_session_ = -1;
  owed_counters_in_managers_ = false;
  stamp_locks_.clear();
  opened_in_transaction_ = false;
  kept_by_creator_ = nullptr;
  if (locks_file_) {
    try {
      locks_file_->CloseFile();
    } catch (...) {  // closing only forgets the chain; nothing to report from here
    }
    locks_file_.reset();
  }
}

// --- counters file ---

bool TQVXDiskTableData::CountersCurrentFor(int32_t session_id) {
  // Another process may change the file at any time; commits and rollbacks change what a
  // session sees of pages it did not write itself.
  if (MultiUserTable() || counters_session_ != session_id || !counters_file_ || RecordManager() == nullptr ||
      counters_session_ends_ != DiskPageManager().SessionEndCount()) {
    return false;
  }
  // What the managers would save now must be what was read or saved then: a change that
  // failed halfway, or autoincrement values taken for a record that was never stored, must
  // be read back from the file.
  return CountersMatchMemory();
}

bool TQVXDiskTableData::CountersMatchMemory() {
  const int32_t size = FieldManager()->AutoincValuesStreamSize() + TQVXDiskRecordManager::kStateSize;
  if (size != counters_size_) return false;
  counters_check_.resize(static_cast<size_t>(size));
  int32_t offset = 0;
  FieldManager()->WriteAutoincValues(counters_check_.data(), offset);
  DiskRecordManager()->SaveState(counters_check_.data(), offset);
  return offset == size && std::memcmp(counters_check_.data(), counters_buffer_.data(), size) == 0;
}

void TQVXDiskTableData::RefreshMostUpdated(int32_t session_id) {
  if (counters_owed_session_ == session_id && !MultiUserTable()) {
    // A copy's run of appends stores each of its rows or stops the copy, and nothing else
    // changes the table meanwhile: the counters in memory are those its last row kept.
    if (!DiskRecordManager()->AppendsOnly()) RestoreOwedCounters();
    return;
  }
  if (CountersCurrentFor(session_id)) return;
  ReadMostUpdated(session_id);
}

void TQVXDiskTableData::RestoreOwedCounters() {
  if (owed_counters_in_managers_) {
    // A run of appends has ended, every row it began stored: the managers hold the counters of
    // its last row. A run that stopped at a failed row ends its transaction with a rollback,
    // which reads the counters back from the file before anything asks for them here.
    owed_counters_in_managers_ = false;
    RememberCounters(counters_owed_session_, FillCountersBuffer());
    return;
  }
  // The counters kept at the last stored row are what the file would give back had that row
  // saved them; other sessions' commits change nothing of them.
  if (CountersMatchMemory()) return;
  int32_t offset = 0;
  FieldManager()->ReadAutoincValues(counters_buffer_.data(), counters_size_, offset);
  DiskRecordManager()->LoadState(counters_buffer_.data(), offset);
  change_stamp_ = RecordManager()->ChangeStamp();
}

void TQVXDiskTableData::ReadMostUpdated(int32_t session_id) {
  if (!counters_file_ || RecordManager() == nullptr) throw EQVXException(20176, "Pointer is nil");
  counters_session_ = -1;
  counters_owed_session_ = -1;
  owed_counters_in_managers_ = false;
  TQVXDiskTablePagesCacheManager& cache = DiskPageManager().TablePagesCache();
  const bool locked = HoldsStampLock(session_id);
  const bool synchronize = !locked || !cache.IsTableStampSet(session_id, table_id_);
  int32_t stored_size = 0;
  int32_t file_size = 0;
  uint8_t compression = 0;
  bool loaded = false;
  counters_file_->GetSize(session_id, stored_size, file_size, compression, loaded, synchronize);
  const int32_t field_count = FieldManager()->FieldDefs().GetCount();
  const int32_t limit = CountersLimit(field_count);
  if (file_size > limit) {
    throw EQVXException(20360, "Invalid counters of table '%s': %d bytes, at most %d expected",
                        {TableName(), file_size, limit});
  }
  // The content: int32 N, N int64 counters, then the record manager's state.
  const int32_t needed = 4 + 8 * field_count + TQVXDiskRecordManager::kStateSize;
  if (file_size < 4) {
    throw EQVXException(20361, "Invalid counters of table '%s': %d bytes, %d expected",
                        {TableName(), file_size, needed});
  }
  std::vector<uint8_t>& buffer = counters_buffer_;
  buffer.resize(static_cast<size_t>(file_size));
  counters_file_->ReadFile(session_id, buffer.data(), file_size, loaded);
  const int32_t counter_count = rtl::LoadLEInt32(buffer.data());
  if (counter_count != field_count) {
    throw EQVXException(20362, "Invalid counters of table '%s': %d auto-increment values for %d fields",
                        {TableName(), counter_count, field_count});
  }
  if (file_size < needed) {
    throw EQVXException(20361, "Invalid counters of table '%s': %d bytes, %d expected",
                        {TableName(), file_size, needed});
  }
  int32_t offset = 0;
  FieldManager()->ReadAutoincValues(buffer.data(), file_size, offset);
  DiskRecordManager()->LoadState(buffer.data(), offset);
  change_stamp_ = RecordManager()->ChangeStamp();
  if (locked) cache.SetTableStamp(session_id, table_id_, change_stamp_);
  RememberCounters(session_id, file_size);
}

int32_t TQVXDiskTableData::FillCountersBuffer() {
  const int32_t limit = CountersLimit(FieldManager()->FieldDefs().GetCount());
  // Checked before anything is written into the buffer.
  if (FieldManager()->AutoincValuesStreamSize() + TQVXDiskRecordManager::kStateSize > limit) {
    throw EQVXException(20164, "Invalid table header data");
  }
  // Every record change saves the counters (and in multi-user mode reads them): the buffer is
  // kept between them.
  counters_buffer_.resize(static_cast<size_t>(limit));
  int32_t offset = 0;
  FieldManager()->WriteAutoincValues(counters_buffer_.data(), offset);
  DiskRecordManager()->SaveState(counters_buffer_.data(), offset);
  return offset;
}

void TQVXDiskTableData::SaveMostUpdated(int32_t session_id) {
  if (!counters_file_ || RecordManager() == nullptr) throw EQVXException(20176, "Pointer is nil");
  counters_session_ = -1;
  counters_owed_session_ = -1;
  owed_counters_in_managers_ = false;
  const int32_t offset = FillCountersBuffer();
  counters_file_->WriteFile(session_id, counters_buffer_.data(), offset, caNone, 0);
  change_stamp_ = RecordManager()->ChangeStamp();
  RememberCounters(session_id, offset);
}

void TQVXDiskTableData::KeepCountersOwed(int32_t session_id) {
  if (!counters_file_ || RecordManager() == nullptr) throw EQVXException(20176, "Pointer is nil");
  change_stamp_ = RecordManager()->ChangeStamp();
  if (counters_owed_session_ == session_id && DiskRecordManager()->AppendsOnly()) {
    // Inside a copy's run of appends the managers keep the counters the run owes: the run stores
    // each of its rows or stops the copy, and nothing else changes the table meanwhile. They are
    // taken into the buffer once, when the run has ended (RestoreOwedCounters).
    owed_counters_in_managers_ = true;
    return;
  }
  const int32_t offset = FillCountersBuffer();
  RememberCounters(session_id, offset);
  counters_owed_session_ = session_id;
  owed_counters_in_managers_ = false;
}

void TQVXDiskTableData::SaveOwedCounters(int32_t session_id) {
  if (counters_owed_session_ != session_id) return;
  RestoreOwedCounters();
  SaveMostUpdated(session_id);
}

int64_t TQVXDiskTableData::RecordPageCount() const {
  const TQVXDiskRecordManager* records = DiskRecordManager();
  if (records == nullptr || records->RecordsPerPage() <= 0 || records->RecordCount() <= 0) return 0;
  return (records->RecordCount() + records->RecordsPerPage() - 1) / records->RecordsPerPage();
}

void TQVXDiskTableData::RememberCounters(int32_t session_id, int32_t size) {
  counters_size_ = size;
  counters_session_ = session_id;
  counters_session_ends_ = DiskPageManager().SessionEndCount();
}

// --- definitions file ---

void TQVXDiskTableData::LoadMetadata(int32_t session_id) {
  if (!definitions_file_ || RecordManager() == nullptr) throw EQVXException(20176, "Pointer is nil");
  int32_t stored_size = 0;
  int32_t file_size = 0;
  uint8_t compression = 0;
  bool loaded = false;
  definitions_file_->GetSize(session_id, stored_size, file_size, compression, loaded, true);
  // A header that claims more stored bytes than the whole database file holds is damaged;
  // checked before a buffer is sized by it (the content is at most 1032 times that). Bytes that
  // fit the start page, which lies in the file, need no look at the file's size.
  if (stored_size > DiskPageManager().PageDataSize() &&
      stored_size > DiskPageManager().DatabaseFile().GetSize()) {
    throw EQVXException(20363, "Invalid definitions of table '%s': %d stored bytes",
                        {TableName(), stored_size});
  }
  TQVXBaseFieldManager& fields = *FieldManager();
  // The definitions of an encrypted file are not kept in the clear beyond its open.
  TQVXTableDefinitionsCache* cache =
      DiskPageManager().IsEncrypted() ? nullptr : database_->DefinitionsCache();
  std::shared_ptr<const TQVXKeptTableDefinitions> kept;
  TQVXStoredContent stored;
  std::vector<uint8_t> content;
  if (cache != nullptr) {
    definitions_file_->ReadStored(session_id, stored, true);
    kept = cache->Find(stored);
    content =
        kept ? kept->Content
             : TQVXInternalDBTransactedAccessFile::Unpack(stored.Bytes, stored.FileSize, stored.Compression);
  } else {
    content.resize(static_cast<size_t>(file_size));
    definitions_file_->ReadFile(session_id, content.data(), file_size, true);
  }
  // A new entry keeps a copy of the content; the stream takes the content itself.
  std::vector<uint8_t> content_to_keep;
  if (cache != nullptr && !kept) content_to_keep = content;
  // The definitions are read where they were unpacked, not copied into a stream first.
  rtl::TByteBufferStream<std::vector<uint8_t>> stream(std::move(content));
  if (kept) {
    // Copied as they were read (TableFieldNo included), without the duplicate-name check that
    // they passed when the entry was made of them.
    fields.FieldDefs().CopyCheckedItems(kept->Fields);
    fields.NoteLayout();
    stream.Seek(kept->FieldsEnd, rtl::soBeginning);
  } else {
    fields.FieldDefs().LoadFromStream(stream);
    fields.CalcRecordLayout();
    if (cache != nullptr)
      KeepDefinitions(*cache, std::move(stored), std::move(content_to_keep), stream.Position());
  }
  fields.ResetAutoincValues();
  IndexManager()->LoadFromStream(stream);
  ConstraintManager()->LoadFromStream(stream);
  DiskRecordManager()->LoadFromStream(stream);
  blob_manager_->LoadFromStream(stream);
}

void TQVXDiskTableData::KeepDefinitions(TQVXTableDefinitionsCache& cache, TQVXStoredContent stored,
                                        std::vector<uint8_t> content, int64_t fields_end) {
  auto entry = std::make_shared<TQVXKeptTableDefinitions>();
  entry->Stored = std::move(stored);
  entry->Content = std::move(content);
  entry->FieldsEnd = fields_end;
  try {
    entry->Fields.CopyCheckedItems(FieldManager()->FieldDefs());
  } catch (const rtl::Exception&) {
    // Definitions that do not copy (a name met twice in a damaged file) are read anew each time.
    return;
  }
  cache.Keep(std::move(entry), database_->DefinitionsKept());
}

void TQVXDiskTableData::SaveMetadata(int32_t session_id) {
  if (!definitions_file_ || RecordManager() == nullptr) throw EQVXException(20176, "Pointer is nil");
  rtl::TMemoryStream stream;
  FieldManager()->FieldDefs().SaveToStream(stream);
  IndexManager()->SaveToStream(stream);
  ConstraintManager()->SaveToStream(stream);
  DiskRecordManager()->SaveToStream(stream);
  blob_manager_->SaveToStream(stream);
  const std::span<const uint8_t> bytes = stream.Bytes();
  definitions_file_->WriteFile(session_id, bytes.data(), static_cast<int32_t>(bytes.size()), caZlib,
                               kDefinitionsCompressionLevel);
}

}  // namespace qvx
