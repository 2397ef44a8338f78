/*
 * Keeps a table's index definitions and the index objects opened on them, and passes every record
 * change on to those indexes. GetIndex finds an open index by its ObjectID or opens a B-tree
 * record index on the stored definition. CloseIndex drops that object, so the next GetIndex opens
 * it again from the definition as it now stands. Inserts, updates and deletes write keys into each
 * index's tree, unless the session's keys are deferred: then the deferred indexes gather keys, and
 * FillIndexesFromRecords fills them later. Record changes also move the definitions' change
 * stamps, and a temporary index is rebuilt when its stamp differs from the record manager's.
 */
#include "engine/table/index_manager.h"

#include <cstring>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/core/value_buffer.h"
#include "engine/table/btree_record_index.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_services.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// The counter wraps: only equality with the record manager's stamp is asked.
void BumpChangeCounter(TQVXIndexDef& def) {
  // The add is done in unsigned arithmetic, so a stamp of 2147483647 steps to -2147483648 rather
  // than overflowing a signed int.
  def.SetChangeStamp(static_cast<int32_t>(static_cast<uint32_t>(def.ChangeStamp()) + 1u));
}

}  // namespace

TQVXBaseIndexManager::TQVXBaseIndexManager(TQVXTableServices& table_data, TQVXPageManager* page_manager,
                                           TQVXPageManager* temporary_page_manager)
    : table_data_(&table_data),
      page_manager_(page_manager),
      temporary_page_manager_(temporary_page_manager) {}

TQVXBaseIndexManager::~TQVXBaseIndexManager() = default;

void TQVXBaseIndexManager::LoadFromStream(rtl::TStream& stream) {
  index_defs_.LoadFromStream(stream);
}
void TQVXBaseIndexManager::SaveToStream(rtl::TStream& stream) const {
  index_defs_.SaveToStream(stream);
}

void TQVXBaseIndexManager::AssignIndexDefs(const TQVXIndexDefs& defs) {
  // The open objects were opened on the old definitions; clearing them first makes GetIndex reopen
  // each one on the new definitions.
  open_.clear();
  index_defs_.Assign(defs);
}

TQVXPageManager& TQVXBaseIndexManager::GetIndexPageManager(const TQVXIndexDef& def) const {
  // A definition marked temporary goes to the temporary page manager when one was given; anything
  // else, or a temporary index without one, goes to the main page manager.
  TQVXPageManager* manager = def.Temporary() == TQVXIndexDef::kTemporaryMark && temporary_page_manager_
                                 ? temporary_page_manager_
                                 : page_manager_;
  if (manager == nullptr) throw EQVXException(20045, "Pointer is nil");
  return *manager;
}

// This is a linear search over the open objects by ObjectID; on a miss the index is opened, or
// 20018 is thrown when no definition has that id.
TQVXIndex& TQVXBaseIndexManager::GetIndex(int32_t index_id) {
  for (auto& index : open_) {
    if (index->IndexDef()->ObjectID() == index_id) return *index;
  }
  return OpenIndex(index_id);
}

TQVXIndex& TQVXBaseIndexManager::OpenIndex(int32_t index_id) {
  TQVXIndexDef* def = index_defs_.FindItemByObjectID(index_id);
  if (def == nullptr) throw EQVXException(20018, "Index not found");
  // Every index opened here is a B-tree record index owned by open_. Because the vector holds
  // unique_ptrs, the returned reference survives later pushes and stays valid until CloseIndex or
  // AssignIndexDefs removes the object.
  auto index = std::make_unique<TQVXBTreeRecordIndex>(*this);
  index->KeyReference(*def);
  open_.push_back(std::move(index));
  return *open_.back();
}

void TQVXBaseIndexManager::CloseIndex(int32_t index_id) {
  // Every open object with this id is removed; an id that is not open leaves the list unchanged.
  std::erase_if(open_, [&](const auto& index) { return index->IndexDef()->ObjectID() == index_id; });
}

int32_t TQVXBaseIndexManager::AddIndex(TQVXCursor* cursor, TQVXIndexDef& def) {
  // The id goes on the caller's def before it is copied, so the stored copy and the def being
  // built carry the same ObjectID and BuildIndex can find the copy by it.
  def.SetObjectID(table_data_->GetNextObjectID());
  auto copy = std::make_unique<TQVXIndexDef>();
  copy->Assign(def);
  index_defs_.Add(std::move(copy));
  BuildIndex(cursor, def);
  return def.ObjectID();
}

// The build runs on a local index object, and its resulting definition (root page and so on) is
// copied into the stored definition. A def with no stored copy is built without anything being
// recorded for it.
void TQVXBaseIndexManager::BuildIndex(TQVXCursor* cursor, TQVXIndexDef& def) {
  TQVXIndexDef* stored = index_defs_.FindItemByObjectID(def.ObjectID());
  {
    // If Build throws, the stored definition is closed and deleted, so a failed AddIndex leaves no
    // definition behind; the exception still propagates.
    rtl::ScopeGuard forget_index([&] {
      if (stored != nullptr) {
        CloseIndex(def.ObjectID());
        index_defs_.Delete(index_defs_.IndexOfObjectID(def.ObjectID()));
      }
    });
    TQVXBTreeRecordIndex index(*this);
    index.Build(cursor, def);
    if (stored != nullptr) stored->Assign(*index.IndexDef());
    forget_index.Dismiss();
  }
  // Any open object for this id was opened before the build; closing it makes the next GetIndex
  // read the updated stored definition.
  CloseIndex(def.ObjectID());
}

void TQVXBaseIndexManager::CreateIndexes(TQVXCursor* cursor) {
  // Each stored definition is built in list order, and an exception from any build stops the loop.
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) BuildIndex(cursor, *index_defs_.GetIndexDef(i));
}

void TQVXBaseIndexManager::DeleteIndex(int32_t session_id, int32_t index_id) {
  // GetIndex throws 20018 for an unknown id before anything is dropped. Otherwise the pages go
  // first, then the open object, then the definition.
  GetIndex(index_id).DropPages(session_id);
  CloseIndex(index_id);
  const int32_t position = index_defs_.IndexOfObjectID(index_id);
  if (position >= 0) index_defs_.Delete(position);
}

void TQVXBaseIndexManager::EmptyIndex(int32_t session_id, int32_t index_id) {
  // The index is closed after clearing, so the next GetIndex reopens it on its definition.
  GetIndex(index_id).Clear(session_id);
  CloseIndex(index_id);
}

void TQVXBaseIndexManager::EmptyAllIndexes(int32_t session_id) {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i)
    EmptyIndex(session_id, index_defs_.GetIndexDef(i)->ObjectID());
}

int32_t TQVXBaseIndexManager::FindIndexIDForFields(const std::vector<std::string>& field_names,
                                                   const std::vector<std::string>& desc_fields,
                                                   const std::vector<std::string>& case_insensitive_fields,
                                                   int32_t session_id) const {
  // Field definitions are passed only when the table has a field manager; otherwise null is
  // passed.
  const TQVXFieldDefs* field_defs =
      table_data_->FieldManager() ? &table_data_->FieldManager()->FieldDefs() : nullptr;
  return index_defs_.FindIndexForFields(&field_names, &desc_fields, &case_insensitive_fields, session_id,
                                        field_defs);
}

int32_t TQVXBaseIndexManager::CreateTemporaryIndex(TQVXCursor& cursor,
                                                   const std::vector<std::string>& field_names,
                                                   const std::vector<std::string>& desc_fields,
                                                   const std::vector<std::string>& case_insensitive_fields) {
  std::string name;
  do {
    // Random names are drawn until one matches no existing definition, so the new index never
    // shares a name.
    name = MakeRandomName("TEMPORARY_INDEX_");
  } while (index_defs_.FindIndexDef(name) != nullptr);
  TQVXIndexDef def;
  def.SetName(name);
  def.SetTemporary(TQVXIndexDef::kTemporaryMark);
  def.SetColumns(field_names, desc_fields, case_insensitive_fields);
  // Such an index serves an order or a distinct walk: it keeps texts whole as far as an index
  // can, since one that cuts texts orders them by the cut part first.
  for (int32_t i = 0; i < def.GetColumnCount(); ++i)
    def.GetColumn(i)->SetMaxIndexedLength(TQVXIndexColumn::kWholeTextKeyLength);
  def.SetOwnerSessionID(cursor.SessionID());
  // Starting at the record manager's current stamp means RefreshTemporaryIndexes sees the fresh
  // index as up to date.
  def.SetChangeStamp(table_data_->RecordManager()->ChangeStamp());
  return AddIndex(&cursor, def);
}

int32_t TQVXBaseIndexManager::FindOrCreateTemporaryIndex(
    TQVXCursor& cursor, const std::vector<std::string>& field_names,
    const std::vector<std::string>& desc_fields, const std::vector<std::string>& case_insensitive_fields,
    bool& created) {
  int32_t id = FindIndexIDForFields(field_names, desc_fields, case_insensitive_fields, cursor.SessionID());
  // An id of -1 means no definition fits the fields; created tells the caller that a new temporary
  // index now exists.
  created = id == -1;
  if (created) id = CreateTemporaryIndex(cursor, field_names, desc_fields, case_insensitive_fields);
  return id;
}

void TQVXBaseIndexManager::RefreshTemporaryIndexes(TQVXCursor* cursor, bool& rebuilt) {
  rebuilt = false;
  // The flag makes a call made while a rebuild is running return at once with rebuilt false,
  // instead of starting a second rebuild.
  if (rebuilding_) return;
  const int32_t stamp = table_data_->RecordManager()->ChangeStamp();
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TQVXIndexDef* def = index_defs_.GetIndexDef(i);
    // Only temporary definitions whose stamp differs from the table's are rebuilt; the others are
    // skipped.
    if (def->Temporary() != TQVXIndexDef::kTemporaryMark || def->ChangeStamp() == stamp) continue;
    rebuilding_ = true;
    {
      // The flag is cleared even when Rebuild throws, so later refreshes still run.
      auto done = rtl::ScopeExit([&] { rebuilding_ = false; });
      TQVXIndex& index = GetIndex(def->ObjectID());
      index.Rebuild(cursor);
      // A rebuild can move the root, so the stored definition takes the new root page.
      def->SetRootPageNo(index.IndexDef()->RootPageNo());
    }
    // The stamp is set only after a successful rebuild; a throw leaves the old stamp, so the next
    // refresh tries again.
    def->SetChangeStamp(stamp);
    rebuilt = true;
  }
}

void TQVXBaseIndexManager::RenameIndexColumns(const std::string& old_name, const std::string& new_name) {
  // Names are compared in lower case, so renaming "name" also renames a column stored as "NAME".
  const std::string old_lower = rtl::AnsiLowerCase(old_name);
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TQVXIndexDef* def = index_defs_.GetIndexDef(i);
    for (int32_t c = 0; c < def->GetColumnCount(); ++c) {
      if (rtl::AnsiLowerCase(def->GetColumn(c)->FieldName()) == old_lower)
        def->GetColumn(c)->SetFieldName(new_name);
    }
    // Every index is closed, including those with no renamed column, so each one reopens on the
    // edited definitions.
    CloseIndex(def->ObjectID());
  }
}

void TQVXBaseIndexManager::DeferKeys(int32_t session_id) {
  // Keys gathered by an earlier deferral are dropped first, and gathering starts afresh for this
  // session.
  DropGatheredKeys();
  deferring_session_ = session_id;
  deferring_unique_ = false;
  gathering_keys_ = true;
  // A BeginGatheringKeys that refuses calls DropGatheredKeys, which clears gathering_keys_ and
  // ends the loop. From then on no index gathers keys, and the fill reads the records instead.
  for (int32_t i = 0; gathering_keys_ && i < index_defs_.GetCount(); ++i) {
    const TQVXIndexDef& def = *index_defs_.GetIndexDef(i);
    if (KeyDeferred(session_id, def) && !GetIndex(def.ObjectID()).BeginGatheringKeys()) DropGatheredKeys();
  }
  // A unique index checks and keeps the keys that come in ascending order without its tree.
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    const TQVXIndexDef& def = *index_defs_.GetIndexDef(i);
    // Since deferring_unique_ is false here, the indexes that are not deferred are exactly the
    // unique and primary ones.
    if (!KeyDeferred(session_id, def)) GetIndex(def.ObjectID()).BeginKeysInOrder(session_id);
  }
}

void TQVXBaseIndexManager::DeferUniqueKeys(int32_t session_id) {
  // This acts only while this session's keys are deferred, and only once per deferral.
  if (!KeysDeferred(session_id) || deferring_unique_) return;
  deferring_unique_ = true;
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    const TQVXIndexDef& def = *index_defs_.GetIndexDef(i);
    if (!def.Unique() && !def.Primary()) continue;
    TQVXIndex& index = GetIndex(def.ObjectID());
    // The keys no longer come in as they come: the fill sorts them with the others.
    index.DropKeysInOrder();
    // A unique index joins the gathering only if gathering is still on; a refusal here ends
    // gathering for every index.
    if (gathering_keys_ && !index.BeginGatheringKeys()) DropGatheredKeys();
  }
}

bool TQVXBaseIndexManager::KeyDeferred(int32_t session_id, const TQVXIndexDef& def) const {
  // An index is deferred only for the deferring session, and only when the deferral takes every
  // index or the index is neither unique nor primary.
  return KeysDeferred(session_id) && (deferring_unique_ || (!def.Unique() && !def.Primary()));
}

void TQVXBaseIndexManager::EndKeyDeferral() {
  deferring_session_.reset();
  deferring_unique_ = false;
  DropGatheredKeys();
  // Keys not filled by now go with the session's records.
  for (const std::unique_ptr<TQVXIndex>& index : open_) index->DropKeysInOrder();
}

void TQVXBaseIndexManager::DropGatheredKeys() {
  // Calling this again is harmless: once gathering is off it returns without touching the indexes.
  if (!gathering_keys_) return;
  gathering_keys_ = false;
  for (const std::unique_ptr<TQVXIndex>& index : open_) index->DropGatheredKeys();
}

void TQVXBaseIndexManager::InsertRecordKeys(int32_t session_id, const uint8_t* record_buffer,
                                            const TQVXRecordID& record_id) {
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TQVXIndexDef* def = index_defs_.GetIndexDef(i);
    // A deferred index gets no tree key here; it gathers the key while gathering lasts, and one
    // refused gather stops gathering for all indexes.
    if (KeyDeferred(session_id, *def)) {
      if (gathering_keys_ && !GetIndex(def->ObjectID()).GatherKey(record_buffer, record_id))
        DropGatheredKeys();
      // The stamps count the changes as they come, whenever the keys follow.
      BumpChangeCounter(*def);
      continue;
    }
    TQVXIndex& index = GetIndex(def->ObjectID());
    index.InsertKey(session_id, record_buffer, record_id);
    BumpChangeCounter(*def);
    // An insert can split the root, so the stored definition keeps pointing at the tree's current
    // root.
    if (def->RootPageNo() != index.IndexDef()->RootPageNo())
      def->SetRootPageNo(index.IndexDef()->RootPageNo());
  }
}

void TQVXBaseIndexManager::FillIndexesFromRecords(int32_t session_id) {
  // A session that is not deferring keys leaves everything as it is.
  if (!KeysDeferred(session_id)) return;
  std::vector<TQVXIndexDef*> deferred;
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TQVXIndexDef* def = index_defs_.GetIndexDef(i);
    if (KeyDeferred(session_id, *def)) {
      deferred.push_back(def);
    } else {
      // The keys a unique index kept in order go into its tree (whose root stays where it is).
      GetIndex(def->ObjectID()).EndKeysInOrder();
    }
  }
  // The gathered keys stay for the fill: each index takes its own, or reads the records.
  deferring_session_.reset();
  // The deferral state is reset before any fill runs, so KeysDeferred is already false during the
  // fills and after a throw from one.
  deferring_unique_ = false;
  gathering_keys_ = false;
  // Gathered keys are dropped on every way out, including the 10499 throw; indexes filled before a
  // failure stay filled.
  rtl::ScopeExit drop_left_keys([&] {
    for (const std::unique_ptr<TQVXIndex>& index : open_) index->DropGatheredKeys();
  });
  for (TQVXIndexDef* def : deferred) {
    TQVXIndex& index = GetIndex(def->ObjectID());
    // Only an index that refuses equal keys can refuse the fill, and such an index took its keys
    // as they came.
    if (!index.FillFromRecords(session_id)) {
      throw EQVXException(10499, "Index '%s' could not be filled from the table's records", {def->Name()});
    }
    // A fill can change the root, so the stored definition takes it over.
    if (def->RootPageNo() != index.IndexDef()->RootPageNo())
      def->SetRootPageNo(index.IndexDef()->RootPageNo());
  }
}

void TQVXBaseIndexManager::UpdateRecordKeys(int32_t session_id, const uint8_t* old_buffer,
                                            const uint8_t* new_buffer, const TQVXRecordID& record_id,
                                            int32_t phase) {
  // Gathered keys stand for the records as they were inserted; a deferred index gets the keys of
  // the records as they stand at the fill.
  DropGatheredKeys();
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TQVXIndexDef* def = index_defs_.GetIndexDef(i);
    // A deferred index skips UpdateKey, because its fill later reads the records as they then
    // stand.
    if (!KeyDeferred(session_id, *def))
      GetIndex(def->ObjectID()).UpdateKey(session_id, old_buffer, new_buffer, record_id, phase);
    // Only a call with phase 0 moves the stamps; calls with other phase values leave them alone.
    if (phase == 0) BumpChangeCounter(*def);
  }
}

void TQVXBaseIndexManager::DeleteRecordKeys(int32_t session_id, uint8_t* record_buffer,
                                            const TQVXRecordID& record_id) {
  DropGatheredKeys();
  // The record is read in its current state into record_buffer, and the keys removed are those of
  // that state rather than the caller's copy.
  TQVXFetchRequest request;
  request.Mode = gmCurrent;
  request.RecordID = record_id;
  request.Buffer = record_buffer;
  table_data_->RecordManager()->FetchRecord(session_id, request);
  // A record already deleted returns before any key or stamp changes.
  if (request.Result == frRecordDeleted) return;
  for (int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TQVXIndexDef* def = index_defs_.GetIndexDef(i);
    if (!KeyDeferred(session_id, *def))
      GetIndex(def->ObjectID()).DeleteKey(session_id, record_buffer, record_id);
    // The stamp moves for deferred indexes too, so a change is counted even when no tree key is
    // touched.
    BumpChangeCounter(*def);
  }
}

void TQVXBaseIndexManager::GetRecordViaIndex(int32_t session_id, TQVXFetchRequest& request,
                                             TQVXIndexPositionCache* cache, int32_t change_stamp) {
  bool deleted = false;
  // A place kept for this very record under an unchanged table says it is still there: the
  // record is not read again only to learn that.
  const bool place_kept = cache != nullptr && cache->IndexID == request.IndexID &&
                          cache->RecordID == request.RecordID && cache->ChangeStamp == change_stamp &&
                          cache->KeyPath.LevelCount() > 0;
  // The probe is made only when the request is at neither BOF nor EOF and no usable cached place
  // exists. It works on a copy, so its Mode and Result leave the caller's request as it was.
  if (!request.BOF && !request.EOF_ && !place_kept) {
    TQVXFetchRequest probe = request;
    probe.Mode = gmCurrent;
    table_data_->RecordManager()->FetchRecord(session_id, probe);
    deleted = probe.Result == frRecordDeleted;
  }
  TQVXIndex& index = GetIndex(request.IndexID);
  // A record found deleted is navigated from by NavigateFromDeletedRecord; otherwise
  // NavigateFromRecord moves from the record, with the cache and stamp passed on to it.
  if (deleted) {
    index.NavigateFromDeletedRecord(session_id, request, cache, change_stamp);
  } else {
    index.NavigateFromRecord(session_id, request, cache, change_stamp);
  }
}

}  // namespace qvx
