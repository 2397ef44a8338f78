#include "engine/table/btree_record_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/btree/btree_page.h"
#include "engine/btree/ordered_entries.h"
#include "engine/core/qvx_exception.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/storage/page_type.h"
#include "engine/table/cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_manager.h"
#include "engine/table/session.h"
#include "engine/table/table_services.h"

namespace qvx {

namespace {

constexpr TQVXBTreeMoveErrors kMoveErrors{20069, 20070, 20069, 20071};

int32_t ActiveCount(int32_t key_field_count, int32_t column_count) {
  return key_field_count <= 0 || key_field_count > column_count ? column_count : key_field_count;
}

// Narrows the key reference to the first key_field_count columns (all of them for 0 or a count
// past them) for one operation, and restores its column count and partial lengths when the
// operation ends, however it ends.
class ActiveColumnsScope {
 public:
  ActiveColumnsScope(TQVXRecordKeyRef& key_ref, int32_t key_field_count)
      : key_ref_(key_ref), count_(key_ref.ActiveColumnCount()) {
    // Lengths that are all unset are what the end of the scope leaves anyway: they are not
    // copied, so that a key search allocates nothing for them.
    const std::vector<int32_t>& lengths = key_ref.PartialLengths();
    if (std::any_of(lengths.begin(), lengths.end(), [](int32_t length) { return length != -1; }))
      partial_ = lengths;
    key_ref.SetActiveColumnCount(ActiveCount(key_field_count, key_ref.GetColumnCount()));
  }
  ~ActiveColumnsScope() {
    key_ref_.SetActiveColumnCount(count_);
    key_ref_.ClearPartialLengths();
    if (!partial_.empty()) key_ref_.MutablePartialLengths() = partial_;
  }

 private:
  TQVXRecordKeyRef& key_ref_;
  int32_t count_;
  std::vector<int32_t> partial_;
};

// Keys of a table gathered for one index build above this size are not sorted in memory.
constexpr size_t kMaxGatheredKeyBytes = size_t{64} << 20;

// Zeroes a pair of scratch keys before two records' keys are made in them; a pair of another
// size than the keys' is replaced by two blocks from alloc_key.
template <class AllocKey>
void ClearKeyPair(TQVXValueBuffer& key1, TQVXValueBuffer& key2, int32_t key_size, AllocKey alloc_key) {
  if (key1.Size() != key_size) {
    key1 = alloc_key();
    key2 = alloc_key();
  }
  std::memset(key1.Data(), 0, static_cast<size_t>(key1.Size()));
  std::memset(key2.Data(), 0, static_cast<size_t>(key2.Size()));
}

// Walks one key's entries from where path stands: the key's entries stand together, so the walk
// ends at the first entry of another key (is_key false), where path is left, instead of descending
// the tree a second time for the key's last entry. Each entry of the key goes to take (its record
// id) and every leaf walked to leaf_done. True: stopped at another key's entry; false: the key's
// entries reach the end of the index.
template <class IsKey, class Take, class LeafDone>
bool WalkKeyEntries(TQVXBTree& tree, int32_t session_id, TQVXKeyPath& path, const IsKey& is_key,
                    const Take& take, const LeafDone& leaf_done) {
  for (;;) {
    TQVXKeyPathLevel& leaf = path.Level(path.LevelCount() - 1);
    int32_t count = 0;
    int32_t past_key = -1;
    tree.LookAtLeafWith(
        session_id, path,
        [&](const TQVXBTree::LeafEntries& entries) {
          count = entries.Count;
          for (int32_t n = leaf.EntryNo; n < count; ++n) {
            const uint8_t* entry = entries.FirstKey + n * entries.EntrySize;
            const uint8_t* value = entry + entries.KeySize;
            if (!is_key(entry, value)) {
              past_key = n;
              break;
            }
            take(TQVXRecordID::Load(value));
          }
        },
        20068);
    leaf_done();
    if (past_key >= 0) {
      leaf.EntryNo = past_key;
      return true;
    }
    if (count == 0) return false;
    leaf.EntryNo = count - 1;
    leaf.EntryCount = count;
    if (!tree.GoNext(session_id, path)) return false;
  }
}

}  // namespace

TQVXBTreeRecordIndex::TQVXBTreeRecordIndex(TQVXIndexHost& index_manager) : TQVXIndex(index_manager) {}
TQVXBTreeRecordIndex::~TQVXBTreeRecordIndex() = default;

void TQVXBTreeRecordIndex::MakeKeyRef(const TQVXIndexDef& index_def) {
  key_ref_ = std::make_unique<TQVXRecordKeyRef>();
  key_ref_->Init(index_def, IndexManager().TableData());
  key_ref_->SetValueSize(TQVXRecordID::kStoredSize);
  tree_ = std::make_unique<TQVXBTree>(IndexManager().GetIndexPageManager(index_def), *key_ref_, kMoveErrors);
  tree_->SetRootPageNo(index_def.RootPageNo());
}

void TQVXBTreeRecordIndex::CheckTree(int32_t native_error) const {
  if (!tree_ || tree_->RootPageNo() == -1) throw EQVXException(native_error, "Invalid page number");
}

void TQVXBTreeRecordIndex::Build(TQVXCursor* cursor, TQVXIndexDef& index_def) {
  TQVXIndex::Build(cursor, index_def);
  MakeKeyRef(*IndexDef());
  const int32_t session_id = cursor ? cursor->SessionID() : -2;
  const int32_t root = tree_->CreateRoot(session_id);
  IndexDef()->SetRootPageNo(root);
  index_def.SetRootPageNo(root);
  if (cursor == nullptr) return;
  // Every record of the table in physical order.
  TQVXTableServices& table = IndexManager().TableData();
  TQVXValueBuffer record = TQVXValueBuffer::Zeroed(table.GetRecordBufferSize());
  TQVXFetchRequest request;
  request.Mode = gmNext;
  request.Buffer = record.Data();
  request.BOF = 1;
  TQVXOrderedEntries gathered(key_ref_->KeySize(), key_ref_->ValueSize());
  const TQVXBaseSession* session = cursor->Session();
  const bool number_sort =
      EngineOptionsOf(session != nullptr ? session->EngineHooks() : nullptr).IndexBuildNumberSort;
  bool gathering = true;
  for (;;) {
    table.RecordManager()->FetchRecord(session_id, request);
    if (request.Result != frOK) break;
    if (!gathering) {
      InsertKey(session_id, record.Data(), request.RecordID);
      continue;
    }
    uint8_t* entry = gathered.Append();
    key_ref_->MakeKey(record.Data(), entry);
    request.RecordID.Store(entry + key_ref_->KeySize());
    if (gathered.Bytes() >= kMaxGatheredKeyBytes) {
      // Too many keys to hold at once: those gathered go in one by one, in key order, and so
      // does the rest.
      gathering = false;
      for (const uint8_t* sorted : gathered.Sorted(*key_ref_, session_id, number_sort))
        tree_->AddKey(session_id, sorted, sorted + key_ref_->KeySize());
      gathered.Clear();
    }
  }
  if (gathering) tree_->FillInOrder(session_id, gathered.Sorted(*key_ref_, session_id, number_sort));
}

bool TQVXBTreeRecordIndex::BeginGatheringKeys() {
  if (tree_ == nullptr || key_ref_ == nullptr) return false;
  // A key is made from the inserted record's buffer as from the record read back, provided that
  // its columns lie in the buffer as stored (a BLOB reference does not).
  const TQVXFieldDefs& fields = IndexManager().TableData().FieldManager()->FieldDefs();
  for (const TQVXKeyColumn& column : key_ref_->Columns()) {
    if (column.FieldNo < 0 || column.FieldNo >= fields.GetCount()) return false;
    const TQVXFieldDef& field = *fields.GetFieldDef(column.FieldNo);
    if (field.BufferSize() != field.StoredSize()) return false;
  }
  gathered_ = std::make_unique<TQVXOrderedEntries>(key_ref_->KeySize(), key_ref_->ValueSize());
  return true;
}

bool TQVXBTreeRecordIndex::GatherKey(const uint8_t* record_buffer, const TQVXRecordID& record_id) {
  if (gathered_ == nullptr) return false;
  if (gathered_->Bytes() >= kMaxGatheredKeyBytes) {
    gathered_.reset();
    return false;
  }
  uint8_t* entry = gathered_->Append();
  key_ref_->MakeKey(record_buffer, entry);
  record_id.Store(entry + key_ref_->KeySize());
  return true;
}

bool TQVXBTreeRecordIndex::BeginKeysInOrder(int32_t session_id) {
  in_order_.reset();
  keys_in_order_lost_ = false;
  if (tree_ == nullptr || key_ref_ == nullptr || (!IndexDef()->Unique() && !IndexDef()->Primary()))
    return false;
  // Two keys are compared without their records: no column is cut.
  for (const TQVXKeyColumn& column : key_ref_->Columns()) {
    if (column.TruncatedBytes > 0) return false;
  }
  in_order_ = std::make_unique<KeysInOrder>(
      KeysInOrder{session_id,
                  TQVXOrderedEntries(key_ref_->KeySize(), key_ref_->ValueSize()),
                  {},
                  key_ref_->AllocKeyBuffer()});
  return true;
}

bool TQVXBTreeRecordIndex::TakesInOrder(int32_t session_id, const uint8_t* record_buffer) {
  // Another session's keys go to the tree, as they did before the list began.
  if (in_order_ == nullptr || in_order_->SessionID != session_id) return false;
  KeysInOrder& list = *in_order_;
  std::memset(list.Key.Data(), 0, static_cast<size_t>(key_ref_->KeySize()));
  key_ref_->MakeKey(record_buffer, list.Key.Data());
  const bool above = list.InOrder.empty() || key_ref_->Compare(list.InOrder.back(), list.Key.Data(), false,
                                                               session_id, nullptr, nullptr) < 0;
  if (above && list.Entries.Bytes() < kMaxGatheredKeyBytes) return true;
  TreeFromKeysInOrder();
  return false;
}

void TQVXBTreeRecordIndex::TreeFromKeysInOrder() {
  if (in_order_ == nullptr) return;
  const std::unique_ptr<KeysInOrder> list = std::move(in_order_);
  keys_in_order_lost_ = true;
  if (!list->InOrder.empty()) tree_->FillInOrder(list->SessionID, list->InOrder);
  keys_in_order_lost_ = false;
}

void TQVXBTreeRecordIndex::EndKeysInOrder() {
  TreeFromKeysInOrder();
  if (keys_in_order_lost_) {
    throw EQVXException(10499, "Index '%s' lacks keys of the records inserted", {IndexDef()->Name()});
  }
}

void TQVXBTreeRecordIndex::DropKeysInOrder() noexcept {
  in_order_.reset();
  keys_in_order_lost_ = false;
}

bool TQVXBTreeRecordIndex::FillFromRecords(int32_t session_id) {
  CheckTree(20127);
  TQVXTableServices& table = IndexManager().TableData();
  const std::unique_ptr<TQVXOrderedEntries> gathered = std::move(gathered_);
  const bool unique = IndexDef()->Unique() || IndexDef()->Primary();
  const int32_t key_size = key_ref_->KeySize();
  // Two equal keys are what a unique index refuses (a key seek finds the first): neighbours in
  // key order show them.
  const auto has_equal_neighbours = [&](const std::vector<const uint8_t*>& sorted) {
    // A key of one whole number is compared as the number it holds, without a call per pair (the
    // order, and so the equality, that Compare gives such keys).
    const TQVXWholeNumberKey number_key = key_ref_->WholeNumberOrder();
    if (unique && number_key.Width != 0) {
      for (size_t i = 1; i < sorted.size(); ++i) {
        if (number_key.Compare(sorted[i - 1], sorted[i]) == 0) return true;
      }
      return false;
    }
    for (size_t i = 1; unique && i < sorted.size(); ++i) {
      if (key_ref_->Compare(sorted[i - 1], sorted[i], true, session_id, sorted[i - 1] + key_size,
                            sorted[i] + key_size) == 0)
        return true;
    }
    return false;
  };
  const int32_t entry_size = key_size + key_ref_->ValueSize();
  if (gathered != nullptr && entry_size > 0 &&
      static_cast<int64_t>(gathered->Bytes() / static_cast<size_t>(entry_size)) ==
          table.RecordManager()->RecordCount()) {
    const std::vector<const uint8_t*> sorted = gathered->Sorted(*key_ref_, session_id);
    if (has_equal_neighbours(sorted)) return false;
    tree_->FillInOrder(session_id, sorted);
    return true;
  }
  TQVXValueBuffer record = TQVXValueBuffer::Zeroed(table.GetRecordBufferSize());
  TQVXFetchRequest request;
  request.Mode = gmNext;
  request.Buffer = record.Data();
  request.BOF = 1;
  TQVXOrderedEntries gathered_now(key_size, key_ref_->ValueSize());
  bool gathering = true;
  for (;;) {
    table.RecordManager()->FetchRecord(session_id, request);
    if (request.Result != frOK) break;
    if (!gathering) {
      if (!CanInsertKey(session_id, record.Data())) return false;
      InsertKey(session_id, record.Data(), request.RecordID);
      continue;
    }
    uint8_t* entry = gathered_now.Append();
    key_ref_->MakeKey(record.Data(), entry);
    request.RecordID.Store(entry + key_size);
    if (gathered_now.Bytes() >= kMaxGatheredKeyBytes) {
      // Too many keys to hold at once: those gathered go in one by one, in key order, and so
      // does the rest, each checked against those before it.
      gathering = false;
      const std::vector<const uint8_t*> sorted = gathered_now.Sorted(*key_ref_, session_id);
      if (has_equal_neighbours(sorted)) return false;
      for (const uint8_t* entry_in_order : sorted)
        tree_->AddKey(session_id, entry_in_order, entry_in_order + key_size);
      gathered_now.Clear();
    }
  }
  if (!gathering) return true;
  const std::vector<const uint8_t*> sorted = gathered_now.Sorted(*key_ref_, session_id);
  if (has_equal_neighbours(sorted)) return false;
  tree_->FillInOrder(session_id, sorted);
  return true;
}

void TQVXBTreeRecordIndex::DropPages(int32_t session_id) {
  CheckTree(20119);
  tree_->FreePages(session_id, false);
}

void TQVXBTreeRecordIndex::Clear(int32_t session_id) {
  CheckTree(20120);
  tree_->FreePages(session_id, true);
}

void TQVXBTreeRecordIndex::KeyReference(const TQVXIndexDef& index_def) {
  TQVXIndex::KeyReference(index_def);
  MakeKeyRef(*IndexDef());
}

void TQVXBTreeRecordIndex::Rebuild(TQVXCursor* cursor) {
  DropPages(cursor ? cursor->SessionID() : -2);
  Build(cursor, *IndexDef());
}

void TQVXBTreeRecordIndex::TakeRecordAtPath(int32_t session_id, TQVXFetchRequest& request,
                                            const TQVXKeyPath& key_path, TQVXIndexPositionCache* cache,
                                            int32_t change_stamp) {
  uint8_t value[TQVXRecordID::kStoredSize];
  if (cache == nullptr || !TakeValueFromLeaf(session_id, key_path, *cache, value))
    tree_->GetEntryAtPath(session_id, key_path, nullptr, value, 20068);
  request.BOF = 0;
  request.EOF_ = 0;
  request.RecordID = TQVXRecordID::Load(value);
  const TQVXGetMode mode = request.Mode;
  request.Mode = gmCurrent;
  TQVXBaseRecordManager& records = *IndexManager().TableData().RecordManager();
  if (request.Hold != nullptr) {
    records.FetchHolding(session_id, request, *request.Hold);
  } else {
    records.FetchRecord(session_id, request);
  }
  request.Mode = mode;
  if (cache != nullptr) {
    cache->IndexID = IndexDef()->ObjectID();
    cache->ChangeStamp = change_stamp;
    cache->RecordID = request.RecordID;
    cache->KeyPath.Assign(key_path);
  }
}

bool TQVXBTreeRecordIndex::TakeValueFromLeaf(int32_t session_id, const TQVXKeyPath& key_path,
                                             TQVXIndexPositionCache& cache, uint8_t* value) {
  if (key_path.LevelCount() <= 0 || key_ref_->ValueSize() != static_cast<int32_t>(TQVXLeafValues::kValueSize))
    return false;
  const TQVXKeyPathLevel& leaf = key_path.Level(key_path.LevelCount() - 1);
  const int32_t index_id = IndexDef()->ObjectID();
  const int64_t generation = IndexManager().TableData().RecordManager()->Generation();
  TQVXLeafValues& kept = cache.Leaf;
  if (kept.Take(index_id, generation, leaf.PageNo, leaf.EntryNo, value)) return true;
  // A leaf is copied when a second value is read from it: a lookup that reads one value of a
  // leaf and goes elsewhere reads it from the page alone.
  if (kept.PageNo != -1 || kept.FirstReadPageNo != leaf.PageNo) {
    kept.PageNo = -1;
    kept.FirstReadPageNo = leaf.PageNo;
    return false;
  }
  constexpr size_t value_size = TQVXLeafValues::kValueSize;
  kept.Count = 0;
  tree_->LookAtLeaf(
      session_id, key_path,
      [&](const TQVXBTree::LeafEntries& entries) {
        kept.Values.resize(static_cast<size_t>(entries.Count) * value_size);
        for (int32_t i = 0; i < entries.Count; ++i) {
          std::memcpy(kept.Values.data() + static_cast<size_t>(i) * value_size,
                      entries.FirstKey + static_cast<ptrdiff_t>(i) * entries.EntrySize + entries.KeySize,
                      value_size);
        }
        kept.Count = entries.Count;
      },
      20068);
  kept.IndexID = index_id;
  kept.Generation = generation;
  kept.PageNo = leaf.PageNo;
  // An entry the leaf does not have is the position's error, raised where it always was.
  return kept.Take(index_id, generation, leaf.PageNo, leaf.EntryNo, value);
}

void TQVXBTreeRecordIndex::NotMoved(TQVXFetchRequest& request) {
  if (request.Mode == gmNext) {
    request.Result = frEmptyTable;
    request.EOF_ = 1;
    request.BOF = 0;
  } else {
    request.Result = frNoRecord;
    request.BOF = 1;
    request.EOF_ = 0;
  }
}

void TQVXBTreeRecordIndex::NavigateFromRecord(int32_t session_id, TQVXFetchRequest& request,
                                              TQVXIndexPositionCache* cache, int32_t change_stamp) {
  if (request.Mode == gmCurrent) throw EQVXException(20053, "Invalid get record mode for index: grmCurrent");
  CheckTree(20123);
  if (!request.BOF && !request.EOF_ && cache != nullptr && cache->IndexID == IndexDef()->ObjectID() &&
      cache->RecordID == request.RecordID && cache->ChangeStamp == change_stamp &&
      cache->KeyPath.LevelCount() > 0) {
    // A step from where the cursor stands (a scan in index order): the kept path moves on in
    // place. It counts as unknown until the record it leads to is taken, so that a step that
    // fails half-way never leaves a path that does not match the cursor's record.
    TQVXKeyPath& key_path = cache->KeyPath;
    cache->IndexID = -1;
    const bool moved =
        request.Mode == gmNext ? tree_->GoNext(session_id, key_path) : tree_->GoPrior(session_id, key_path);
    if (moved) {
      TakeRecordAtPath(session_id, request, key_path, cache, change_stamp);
    } else {
      // Nothing moved: the path still leads to the cursor's record.
      cache->IndexID = IndexDef()->ObjectID();
      NotMoved(request);
    }
    return;
  }
  TQVXKeyPath key_path;
  bool moved;
  if (request.BOF) {
    moved = tree_->GoFirst(session_id, key_path);
  } else if (request.EOF_) {
    moved = tree_->GoLast(session_id, key_path);
  } else {
    bool found;
    if (cache != nullptr && cache->IndexID == IndexDef()->ObjectID() && cache->RecordID == request.RecordID &&
        cache->ChangeStamp == change_stamp && cache->KeyPath.LevelCount() > 0) {
      key_path.Assign(cache->KeyPath);
      found = true;
    } else {
      found = FindKeyPath(session_id, request.RecordID, key_path, request.Buffer);
    }
    if (!found) {
      request.Result = frRecordDeleted;
      return;
    }
    moved =
        request.Mode == gmNext ? tree_->GoNext(session_id, key_path) : tree_->GoPrior(session_id, key_path);
  }
  if (moved) {
    TakeRecordAtPath(session_id, request, key_path, cache, change_stamp);
  } else {
    NotMoved(request);
  }
}

void TQVXBTreeRecordIndex::NavigateFromDeletedRecord(int32_t session_id, TQVXFetchRequest& request,
                                                     TQVXIndexPositionCache* cache, int32_t change_stamp) {
  CheckTree(20293);
  // The record's entry is gone, but not its place: its key and then its record id, as the tree
  // orders equal keys, so that the step lands beside the record among the records with its key
  // instead of past all of them.
  TQVXKeyPath key_path;
  const uint8_t* standing = request.StandingRecord != nullptr ? request.StandingRecord : request.Buffer;
  if (SeekBesideRecord(session_id, request.Mode == gmNext, request.RecordID, standing, key_path)) {
    TakeRecordAtPath(session_id, request, key_path, cache, change_stamp);
  } else {
    NotMoved(request);
  }
}

bool TQVXBTreeRecordIndex::SeekBesideRecord(int32_t session_id, bool forward, const TQVXRecordID& record_id,
                                            const uint8_t* record_buffer, TQVXKeyPath& key_path) {
  TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
  key_ref_->MakeKey(record_buffer, key.Data());
  uint8_t value[TQVXRecordID::kStoredSize];
  record_id.Store(value);
  return tree_->SeekBeside(session_id, forward, key.Data(), value, key_path);
}

bool TQVXBTreeRecordIndex::FindKeyPlace(int32_t session_id, const TQVXRecordID& record_id,
                                        TQVXKeyPath& key_path, const uint8_t* record_buffer) {
  CheckTree(20124);
  TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
  key_ref_->MakeKey(record_buffer, key.Data());
  uint8_t value[TQVXRecordID::kStoredSize];
  record_id.Store(value);
  return tree_->FindPlace(session_id, key.Data(), value, key_path);
}

bool TQVXBTreeRecordIndex::FindKeyPath(int32_t session_id, const TQVXRecordID& record_id,
                                       TQVXKeyPath& key_path, const uint8_t* record_buffer) {
  CheckTree(20124);
  key_path.Clear();
  TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
  key_ref_->MakeKey(record_buffer, key.Data());
  uint8_t value[TQVXRecordID::kStoredSize];
  record_id.Store(value);
  return tree_->FindKey(session_id, key.Data(), value, key_path);
}

int32_t TQVXBTreeRecordIndex::CompareKeyPaths(const TQVXKeyPath* path1, const TQVXKeyPath* path2) {
  if (path1 == nullptr) throw EQVXException(10384, "Nil pointer occured");
  if (path2 == nullptr) throw EQVXException(10385, "Nil pointer occured");
  return TQVXKeyPath::ComparePaths(*path1, *path2);
}

int64_t TQVXBTreeRecordIndex::GetRecNo(int32_t session_id, const TQVXRecordID& record_id,
                                       const uint8_t* record_buffer) {
  TQVXKeyPath key_path;
  if (!FindKeyPath(session_id, record_id, key_path, record_buffer)) return -1;
  return tree_->EntryNumberOfPath(session_id, key_path);
}

void TQVXBTreeRecordIndex::SetRecNo(int32_t session_id, TQVXRecordID& record_id, int64_t rec_no) {
  CheckTree(20121);
  TQVXKeyPath key_path;
  if (!tree_->GoFirst(session_id, key_path)) {
    throw EQVXException(20074, "Cannot retreive record from empty index");
  }
  uint8_t value[TQVXRecordID::kStoredSize];
  // Record numbers start at 1; anything below names the first record.
  if (!tree_->GetValueAtEntryNumber(session_id, rec_no < 1 ? 1 : rec_no, value)) {
    throw EQVXException(20075, "Cannot set RecNo greater than RecordCount");
  }
  record_id = TQVXRecordID::Load(value);
}

void TQVXBTreeRecordIndex::ClearDuplicateBits(int32_t session_id, TQVXRecordBitmap* bitmap,
                                              int32_t key_field_count) {
  if (bitmap == nullptr) throw EQVXException(20076, "Pointer is nil");
  CheckTree(20121);
  ActiveColumnsScope scope(*key_ref_, key_field_count);
  TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
  TQVXValueBuffer kept_key = key_ref_->AllocKeyBuffer();
  uint8_t value[TQVXRecordID::kStoredSize];
  uint8_t kept_value[TQVXRecordID::kStoredSize];
  bool have_kept = false;
  TQVXKeyPath key_path;
  const int32_t index_id = IndexDef()->ObjectID();
  for (bool more = tree_->GoFirst(session_id, key_path); more; more = tree_->GoNext(session_id, key_path)) {
    if (!bitmap->GetBitAtKeyPath(index_id, key_path)) continue;
    tree_->GetEntryAtPath(session_id, key_path, key.Data(), value, 20068);
    if (have_kept &&
        key_ref_->Compare(key.Data(), kept_key.Data(), true, session_id, value, kept_value) == 0) {
      bitmap->ClearBitAtKeyPath(index_id, key_path);
      continue;
    }
    std::memcpy(kept_key.Data(), key.Data(), static_cast<size_t>(key.Size()));
    std::memcpy(kept_value, value, sizeof value);
    have_kept = true;
  }
}

bool TQVXBTreeRecordIndex::SeekEqualNear(int32_t session_id, const TQVXScanSearchCondition& key,
                                         const TQVXKeyPath& near, TQVXRecordID& record_id,
                                         TQVXKeyPath& key_path, bool& found) {
  found = false;
  CheckTree(20124);
  // A join seeks once per driving row: the key is built in a block kept for it.
  if (near_key_.Size() != key_ref_->KeySize()) near_key_ = key_ref_->AllocKeyBuffer();
  std::memset(near_key_.Data(), 0, static_cast<size_t>(near_key_.Size()));
  uint8_t value[TQVXRecordID::kStoredSize];
  bool settled;
  {
    ActiveColumnsScope scope(*key_ref_, key.KeyFieldCount);
    key_ref_->MakeKey(key.KeyBuffer, near_key_.Data());
    key_ref_->SetPartialLengths(key.KeyBuffer, key.PartialKey != 0);
    settled = tree_->SeekEqualInLeaf(session_id, near_key_.Data(), near, key_path, found, value);
  }
  if (settled && found) record_id = TQVXRecordID::Load(value);
  return settled;
}

bool TQVXBTreeRecordIndex::SearchKey(int32_t session_id, bool restart, bool forward,
                                     const TQVXScanSearchCondition* start,
                                     const TQVXScanSearchCondition* stop, const uint8_t* record_buffer,
                                     TQVXRecordID& record_id, TQVXIndexSearchState* state) {
  if (state == nullptr) throw EQVXException(20077, "Pointer is nil");
  if (restart && state->Started) throw EQVXException(20078, "Index error: invalid params");
  CheckTree(20124);
  const bool first_call = !state->Started;
  // The path already names the entry to give, the first past a record that is gone: no step.
  bool stands_on_next = false;
  if (restart || first_call) {
    if (start != nullptr) {
      TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
      bool sought;
      {
        ActiveColumnsScope scope(*key_ref_, start->KeyFieldCount);
        key_ref_->MakeKey(start->KeyBuffer, key.Data());
        key_ref_->SetPartialLengths(start->KeyBuffer, start->PartialKey != 0);
        sought = tree_->Seek(session_id, forward, key.Data(), static_cast<TQVXScanConditionKind>(start->Kind),
                             state->CurrentPath);
      }
      if (!sought) return false;
      if (!restart) {
        TQVXKeyPath record_path;
        if (FindKeyPath(session_id, record_id, record_path, record_buffer)) {
          const int32_t c = TQVXKeyPath::ComparePaths(record_path, state->CurrentPath);
          if ((forward && c >= 0) || (!forward && c <= 0)) {
            state->CurrentPath.Assign(record_path);
          } else if (forward) {
            tree_->GoPrior(session_id, state->CurrentPath);
          } else {
            tree_->GoNext(session_id, state->CurrentPath);
          }
        } else {
          // The record is gone: the walk goes on from its place, with the first entry past it,
          // or with the walk's first entry when the place lies before the walk.
          if (!SeekBesideRecord(session_id, forward, record_id, record_buffer, record_path)) return false;
          const int32_t c = TQVXKeyPath::ComparePaths(record_path, state->CurrentPath);
          if ((forward && c >= 0) || (!forward && c <= 0)) state->CurrentPath.Assign(record_path);
          stands_on_next = true;
        }
      }
    } else if (restart) {
      if (!(forward ? tree_->GoFirst(session_id, state->CurrentPath)
                    : tree_->GoLast(session_id, state->CurrentPath))) {
        return false;
      }
    } else if (!FindKeyPath(session_id, record_id, state->CurrentPath, record_buffer)) {
      // The record is gone: the walk goes on with the first entry past its place.
      if (!SeekBesideRecord(session_id, forward, record_id, record_buffer, state->CurrentPath)) return false;
      stands_on_next = true;
    }
    if (first_call && start != nullptr) {
      // An equal seek from the start stands on an entry of its own key, inside the walk: a search
      // that wants one record (a key lookup) then never looks for the walk's end.
      if (restart && stop == nullptr && start->Kind == sckEqual) {
        state->StopPending = true;
      } else if (!SeekStopPath(session_id, forward, *start, stop != nullptr ? *stop : *start, *state)) {
        return false;
      }
    }
  }
  if (state->StopPending && !restart) {
    if (start == nullptr) throw EQVXException(20078, "Index error: invalid params");
    state->StopPending = false;
    if (!SeekStopPath(session_id, forward, *start, stop != nullptr ? *stop : *start, *state)) return false;
  }
  if (!restart && !stands_on_next) {
    if (!(forward ? tree_->GoNext(session_id, state->CurrentPath)
                  : tree_->GoPrior(session_id, state->CurrentPath))) {
      return false;
    }
  }
  if (state->StopPath) {
    const int32_t c = TQVXKeyPath::ComparePaths(state->CurrentPath, *state->StopPath);
    if (forward ? c > 0 : c < 0) return false;
  }
  if (!state->PathsOnly) {
    uint8_t value[TQVXRecordID::kStoredSize];
    tree_->GetEntryAtPath(session_id, state->CurrentPath, nullptr, value, 20068);
    record_id = TQVXRecordID::Load(value);
  }
  state->Started = true;
  return true;
}

bool TQVXBTreeRecordIndex::WalkRange(int32_t session_id, const TQVXScanSearchCondition& start,
                                     const TQVXScanSearchCondition* stop, std::vector<TQVXRecordID>& ids,
                                     const std::function<void(const std::vector<TQVXRecordID>&)>& take) {
  if (stop == nullptr && start.Kind == sckEqual && start.PartialKey == 0 &&
      OrderedKeyFieldCount(start.KeyFieldCount) >=
          ActiveCount(start.KeyFieldCount, key_ref_->GetColumnCount()))
    return WalkEqualKey(session_id, start, ids, take);
  // The first entry and the walk's end as SearchKey finds them.
  TQVXIndexSearchState state;
  TQVXRecordID first;
  if (!SearchKey(session_id, true, true, &start, stop, nullptr, first, &state)) return false;
  if (state.StopPending) {
    state.StopPending = false;
    if (!SeekStopPath(session_id, true, start, stop != nullptr ? *stop : start, state)) {
      // SearchKey's next call would end the search: the first entry is all.
      ids.assign(1, first);
      take(ids);
      return true;
    }
  }
  const TQVXKeyPath& stop_path = *state.StopPath;
  // The stop path has been checked to lie at or after the first entry.
  const int32_t stop_leaf = stop_path.Level(stop_path.LevelCount() - 1).PageNo;
  const int32_t stop_entry = stop_path.Level(stop_path.LevelCount() - 1).EntryNo;
  TQVXKeyPath& path = state.CurrentPath;
  for (;;) {
    TQVXKeyPathLevel& leaf = path.Level(path.LevelCount() - 1);
    const bool last_leaf = leaf.PageNo == stop_leaf;
    int32_t count = 0;
    ids.clear();
    tree_->LookAtLeaf(
        session_id, path,
        [&](const TQVXBTree::LeafEntries& entries) {
          count = entries.Count;
          const int32_t end = last_leaf ? std::min(stop_entry + 1, count) : count;
          for (int32_t n = leaf.EntryNo; n < end; ++n)
            ids.push_back(TQVXRecordID::Load(entries.FirstKey + n * entries.EntrySize + entries.KeySize));
        },
        20068);
    if (!ids.empty()) take(ids);
    if (last_leaf || count == 0) return true;
    // From the leaf's last entry the next step lands on the first entry of the leaf after it.
    leaf.EntryNo = count - 1;
    leaf.EntryCount = count;
    if (!tree_->GoNext(session_id, path)) return true;
  }
}

bool TQVXBTreeRecordIndex::WalkEqualKey(int32_t session_id, const TQVXScanSearchCondition& start,
                                        std::vector<TQVXRecordID>& ids,
                                        const std::function<void(const std::vector<TQVXRecordID>&)>& take) {
  ActiveColumnsScope scope(*key_ref_, start.KeyFieldCount);
  TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
  key_ref_->MakeKey(start.KeyBuffer, key.Data());
  key_ref_->SetPartialLengths(start.KeyBuffer, false);
  TQVXKeyPath path;
  if (!tree_->Seek(session_id, true, key.Data(), sckEqual, path)) return false;
  // The key's columns hold whole values, so the entries compare without reading a record.
  ids.clear();
  WalkKeyEntries(
      *tree_, session_id, path,
      [&](const uint8_t* entry, const uint8_t* value) {
        return key_ref_->Compare(key.Data(), entry, false, session_id, nullptr, value) == 0;
      },
      [&](const TQVXRecordID& id) { ids.push_back(id); },
      [&] {
        if (!ids.empty()) take(ids);
        ids.clear();
      });
  return true;
}

bool TQVXBTreeRecordIndex::ReadKeyRun(int32_t session_id, const uint8_t* key_buffer, int32_t key_field_count,
                                      int32_t change_stamp, TQVXKeyRun& run) {
  CheckTree(20124);
  const std::vector<TQVXKeyColumn>& columns = key_ref_->Columns();
  const auto active = static_cast<size_t>(ActiveCount(key_field_count, key_ref_->GetColumnCount()));
  if (active == 0 || active > columns.size()) return false;
  // A cut text column would tell keys apart only by the records' full values.
  for (size_t c = 0; c < active; ++c)
    if (columns[c].TruncatedBytes != 0) return false;
  TQVXBaseRecordManager& records = *IndexManager().TableData().RecordManager();
  run.Count = 0;
  run.RowSize = IndexManager().TableData().GetRecordBufferSize();
  ActiveColumnsScope scope(*key_ref_, key_field_count);
  if (run.Key.Size() != key_ref_->KeySize()) run.Key = key_ref_->AllocKeyBuffer();
  std::memset(run.Key.Data(), 0, static_cast<size_t>(run.Key.Size()));
  const uint8_t* key = run.Key.Data();
  key_ref_->MakeKey(key_buffer, run.Key.Data());
  key_ref_->SetPartialLengths(key_buffer, false);
  // Whole numbers that are not null are equal exactly when their bytes are: a key of such
  // columns, laid out one after another from the key's start, is compared as bytes.
  size_t byte_prefix = 0;
  bool bytes_decide = true;
  for (size_t c = 0; bytes_decide && c < active; ++c) {
    const TQVXKeyColumn& column = columns[c];
    bytes_decide = IsIntegerBaseType(static_cast<TQVXBaseDataType>(column.DataType)) &&
                   column.KeyOffset == static_cast<int32_t>(byte_prefix) && key[column.KeyOffset] == 0;
    byte_prefix += static_cast<size_t>(column.KeyLength);
  }
  if (!bytes_decide) byte_prefix = 0;
  // A prefix of at most 8 bytes is compared as one word: an entry (its key, at least a null flag
  // and a byte of value, then its record id) always has 8 bytes to read.
  static_assert(TQVXRecordID::kStoredSize >= 6);
  const bool word_decides = std::endian::native == std::endian::little && byte_prefix > 0 && byte_prefix <= 8;
  uint64_t key_word = 0;
  uint64_t word_mask = ~uint64_t{0};
  if (word_decides) {
    std::memcpy(&key_word, key, byte_prefix);
    if (byte_prefix < 8) word_mask = (uint64_t{1} << (8 * byte_prefix)) - 1;
  }
  const auto has_key = [&](const uint8_t* entry, const uint8_t* value) {
    if (word_decides) {
      uint64_t entry_word;
      std::memcpy(&entry_word, entry, sizeof entry_word);
      return (entry_word & word_mask) == key_word;
    }
    if (byte_prefix > 0) return std::memcmp(key, entry, byte_prefix) == 0;
    return key_ref_->Compare(key, entry, false, session_id, nullptr, value) == 0;
  };
  const int32_t index_id = IndexDef()->ObjectID();
  const bool kept = run.NearIndexID == index_id && run.NearStamp == change_stamp && run.Near.LevelCount() > 0;
  // As WalkEqualKey: the key's entries stand together from the first one, and the walk ends at
  // the first entry of another key. A walk that begins where the last key's entries ended finds
  // the key's first entry there or not at all: the entries before it are the last key's.
  const auto walk = [&](TQVXKeyPath& path) {
    return WalkKeyEntries(
        *tree_, session_id, path, has_key, [&](const TQVXRecordID& id) { run.AddRecordID(id); }, [] {});
  };
  // The records are read after their entries, those on one page with the page taken once.
  const auto read_records = [&] {
    if (!records.FetchRecords(session_id, run.RecordIDs.data(), run.Count, run.RowRoom(), run.RowSize))
      throw EQVXException(20170, "Cannot retreive record for index");
  };
  TQVXKeyPath& path = run.Path;
  // A key of every column of a unique index, none of them null, has one entry at most: the
  // seek alone finds it, and the entry after it is another key's.
  bool one_entry = (IndexDef()->Unique() != 0 || IndexDef()->Primary() != 0) && active == columns.size();
  for (size_t c = 0; one_entry && c < active; ++c) one_entry = key[columns[c].KeyOffset] == 0;
  if (one_entry) {
    bool found = false;
    uint8_t value[TQVXRecordID::kStoredSize];
    if (!kept || !tree_->SeekEqualInLeaf(session_id, key, run.Near, path, found, value)) {
      found = tree_->Seek(session_id, true, key, sckEqual, path);
      if (found) tree_->GetEntryAtPath(session_id, path, nullptr, value, 20068);
    }
    if (!found) return true;
    run.AddRecordID(TQVXRecordID::Load(value));
    read_records();
    run.AfterKey = false;
    run.Near.Assign(path);
    run.NearIndexID = index_id;
    run.NearStamp = change_stamp;
    return true;
  }
  if (kept && run.AfterKey) {
    path.Assign(run.Near);
    run.AfterKey = walk(path);
    if (run.Count > 0) {
      read_records();
      run.Near.Assign(path);
      return true;
    }
  }
  bool found = false;
  if (!kept || !tree_->SeekEqualInLeaf(session_id, key, run.Near, path, found))
    found = tree_->Seek(session_id, true, key, sckEqual, path);
  if (!found) return true;
  run.AfterKey = walk(path);
  read_records();
  run.Near.Assign(path);
  run.NearIndexID = index_id;
  run.NearStamp = change_stamp;
  return true;
}

bool TQVXBTreeRecordIndex::SeekStopPath(int32_t session_id, bool forward,
                                        const TQVXScanSearchCondition& start,
                                        const TQVXScanSearchCondition& bound, TQVXIndexSearchState& state) {
  TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
  state.StopPath = std::make_unique<TQVXKeyPath>();
  ActiveColumnsScope scope(*key_ref_, bound.KeyFieldCount);
  key_ref_->MakeKey(bound.KeyBuffer, key.Data());
  key_ref_->SetPartialLengths(bound.KeyBuffer, start.PartialKey != 0);
  return tree_->Seek(session_id, !forward, key.Data(), static_cast<TQVXScanConditionKind>(bound.Kind),
                     *state.StopPath);
}

int32_t TQVXBTreeRecordIndex::CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                                                int32_t key_field_count) {
  ActiveColumnsScope scope(*key_ref_, key_field_count);
  key_ref_->ClearPartialLengths();
  ClearKeyPair(compare_key1_, compare_key2_, key_ref_->FullKeySize(),
               [this] { return key_ref_->AllocFullKeyBuffer(); });
  key_ref_->MakeFullKey(buffer1, compare_key1_.Data());
  key_ref_->MakeFullKey(buffer2, compare_key2_.Data());
  return key_ref_->FullCompare(compare_key1_.Data(), compare_key2_.Data());
}

int32_t TQVXBTreeRecordIndex::CompareRecordKeysInIndexOrder(const uint8_t* buffer1, const uint8_t* buffer2,
                                                            int32_t key_field_count) {
  {
    ActiveColumnsScope scope(*key_ref_, key_field_count);
    key_ref_->ClearPartialLengths();
    ClearKeyPair(order_key1_, order_key2_, key_ref_->KeySize(),
                 [this] { return key_ref_->AllocKeyBuffer(); });
    key_ref_->MakeKey(buffer1, order_key1_.Data());
    key_ref_->MakeKey(buffer2, order_key2_.Data());
    const int32_t c = key_ref_->Compare(order_key1_.Data(), order_key2_.Data(), false, -1, nullptr, nullptr);
    if (c != 0) return c;
  }
  // Keys that the cut parts leave open are ordered by the full values, as the tree resolves them.
  return CompareRecordKeys(buffer1, buffer2, key_field_count);
}

int32_t TQVXBTreeRecordIndex::OrderedKeyFieldCount(int32_t key_field_count) const {
  const int32_t count = ActiveCount(key_field_count, key_ref_->GetColumnCount());
  for (int32_t i = 0; i < count; ++i) {
    if (key_ref_->Columns()[static_cast<size_t>(i)].TruncatedBytes > 0) return i;
  }
  return count;
}

int32_t TQVXBTreeRecordIndex::ScanDirection(uint8_t condition_kind) const {
  switch (condition_kind) {
    case sckGreater:
    case sckGreaterOrEqual:
      return -1;
    case sckLess:
    case sckLessOrEqual:
      return 1;
    default:
      return 0;
  }
}

int64_t TQVXBTreeRecordIndex::EstimateKeyCount(int32_t session_id, const TQVXScanSearchCondition& condition1,
                                               const TQVXScanSearchCondition& condition2,
                                               int64_t record_count) {
  CheckTree(20125);
  const TQVXScanSearchCondition& lower = ScanDirection(condition1.Kind) == -1 ? condition1 : condition2;
  const TQVXScanSearchCondition& upper = &lower == &condition1 ? condition2 : condition1;
  ActiveColumnsScope scope(*key_ref_, lower.KeyFieldCount);
  TQVXValueBuffer lower_key = key_ref_->AllocKeyBuffer();
  TQVXValueBuffer upper_key = key_ref_->AllocKeyBuffer();
  key_ref_->MakeKey(lower.KeyBuffer, lower_key.Data());
  key_ref_->MakeKey(upper.KeyBuffer, upper_key.Data());
  return tree_->EstimateKeyCount(session_id, static_cast<TQVXScanConditionKind>(lower.Kind), lower_key.Data(),
                                 static_cast<TQVXScanConditionKind>(upper.Kind), upper_key.Data(),
                                 record_count);
}

bool TQVXBTreeRecordIndex::CanInsertKey(int32_t session_id, const uint8_t* record_buffer) {
  if (!IndexDef()->Unique() && !IndexDef()->Primary()) return true;
  CheckTree(20126);
  if (TakesInOrder(session_id, record_buffer)) return true;
  CheckedKey& checked = checked_key_;
  checked.Valid = false;
  if (checked.Key.Size() != key_ref_->KeySize()) checked.Key = key_ref_->AllocKeyBuffer();
  key_ref_->MakeKey(record_buffer, checked.Key.Data());
  if (tree_->HasKey(session_id, checked.Key.Data(), checked.InsertPath)) return false;
  checked.SessionID = session_id;
  checked.Valid = checked.InsertPath.LevelCount() > 0;
  return true;
}

bool TQVXBTreeRecordIndex::CanUpdateKey(int32_t session_id, const uint8_t* old_buffer,
                                        const uint8_t* new_buffer) {
  if (CompareRecordKeys(old_buffer, new_buffer, 0) == 0) return true;
  return CanInsertKey(session_id, new_buffer);
}

void TQVXBTreeRecordIndex::InsertKey(int32_t session_id, const uint8_t* record_buffer,
                                     const TQVXRecordID& record_id) {
  CheckTree(20127);
  if (TakesInOrder(session_id, record_buffer)) {
    uint8_t* entry = in_order_->Entries.Append();
    std::memcpy(entry, in_order_->Key.Data(), static_cast<size_t>(key_ref_->KeySize()));
    record_id.Store(entry + key_ref_->KeySize());
    in_order_->InOrder.push_back(entry);
    return;
  }
  TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
  key_ref_->MakeKey(record_buffer, key.Data());
  uint8_t value[TQVXRecordID::kStoredSize];
  record_id.Store(value);
  // The place the unique check found serves once, and only for the very key it checked.
  CheckedKey& checked = checked_key_;
  const bool checked_here = checked.Valid && checked.SessionID == session_id &&
                            checked.Key.Size() == key_ref_->KeySize() &&
                            std::memcmp(checked.Key.Data(), key.Data(), key_ref_->KeySize()) == 0;
  checked.Valid = false;
  if (checked_here) {
    tree_->AddKeyAt(session_id, key.Data(), value, checked.InsertPath);
  } else {
    tree_->AddKey(session_id, key.Data(), value);
  }
}

void TQVXBTreeRecordIndex::DeleteKey(int32_t session_id, const uint8_t* record_buffer,
                                     const TQVXRecordID& record_id) {
  CheckTree(20127);
  // A change of a record ends the list: the tree takes it first.
  if (in_order_ != nullptr && in_order_->SessionID == session_id) TreeFromKeysInOrder();
  TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
  key_ref_->MakeKey(record_buffer, key.Data());
  uint8_t value[TQVXRecordID::kStoredSize];
  record_id.Store(value);
  if (!tree_->RemoveKey(session_id, key.Data(), value)) {
    throw EQVXException(20027, "Index error: cannot delete entry. Entry not found");
  }
}

void TQVXBTreeRecordIndex::UpdateKey(int32_t session_id, const uint8_t* old_buffer, const uint8_t* new_buffer,
                                     const TQVXRecordID& record_id, int32_t phase) {
  if (CompareRecordKeys(old_buffer, new_buffer, 0) == 0) return;
  if (phase == 1) {
    CheckTree(20250);
    if (in_order_ != nullptr && in_order_->SessionID == session_id) TreeFromKeysInOrder();
    TQVXValueBuffer key = key_ref_->AllocKeyBuffer();
    key_ref_->MakeKey(old_buffer, key.Data());
    uint8_t value[TQVXRecordID::kStoredSize];
    record_id.Store(value);
    if (!tree_->RemoveKey(session_id, key.Data(), value)) {
      throw EQVXException(20250, "Index error: cannot delete entry. Entry not found");
    }
  } else {
    InsertKey(session_id, new_buffer, record_id);
  }
}

int32_t TQVXBTreeRecordIndex::EntriesPerPage() const {
  return tree_->PageManager().PageDataSize() / (key_ref_->KeySize() + 4);
}

void TQVXBTreeRecordIndex::GetRecordIDAtKeyPath(int32_t session_id, const TQVXKeyPath& key_path,
                                                TQVXRecordID& record_id) {
  CheckTree(20124);
  uint8_t value[TQVXRecordID::kStoredSize];
  tree_->GetValueAtEntryNumbers(session_id, key_path, value);
  record_id = TQVXRecordID::Load(value);
}

void TQVXBTreeRecordIndex::CheckIntegrity(int32_t session_id) {
  CheckTree(20124);
  tree_->CheckIntegrity(session_id);
}

}  // namespace qvx
