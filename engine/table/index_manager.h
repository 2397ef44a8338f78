#pragma once
// TQVXBaseIndexManager: a table's index definitions and the index objects opened on them. It
// keeps every index in step with record inserts, updates and deletes, and makes temporary
// indexes on demand for a field list (ordering, DISTINCT): named "TEMPORARY_INDEX_" and a
// number, kept in the temporary page manager, rebuilt when the table changed behind them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/schema/index_defs.h"
#include "engine/table/index.h"
#include "platform/rtl/stream.h"

namespace qvx {

class TQVXCursor;
class TQVXPageManager;
class TQVXTableServices;

class TQVXBaseIndexManager : public TQVXIndexHost {
 public:
  TQVXBaseIndexManager(TQVXTableServices& table_data, TQVXPageManager* page_manager,
                       TQVXPageManager* temporary_page_manager);
  ~TQVXBaseIndexManager() override;
  TQVXBaseIndexManager(const TQVXBaseIndexManager&) = delete;
  TQVXBaseIndexManager& operator=(const TQVXBaseIndexManager&) = delete;

  // Temporary indexes are not written.
  virtual void LoadFromStream(rtl::TStream& stream);
  virtual void SaveToStream(rtl::TStream& stream) const;
  virtual void AssignIndexDefs(const TQVXIndexDefs& defs);

  TQVXTableServices& TableData() const override { return *table_data_; }
  TQVXIndexDefs& IndexDefs() { return index_defs_; }
  const TQVXIndexDefs& IndexDefs() const { return index_defs_; }
  TQVXPageManager& GetIndexPageManager(const TQVXIndexDef& def) const override;

  // The open index object, opening it when needed; "Index not found" (20018) without definition.
  TQVXIndex& GetIndex(int32_t index_id);
  TQVXIndex& OpenIndex(int32_t index_id);
  void CloseIndex(int32_t index_id);
  int32_t OpenIndexCount() const { return static_cast<int32_t>(open_.size()); }

  // Def gets a new ObjectID; a copy is stored and built. A failed build removes it.
  int32_t AddIndex(TQVXCursor* cursor, TQVXIndexDef& def);
  void BuildIndex(TQVXCursor* cursor, TQVXIndexDef& def);
  void CreateIndexes(TQVXCursor* cursor);
  void DeleteIndex(int32_t session_id, int32_t index_id);
  void EmptyIndex(int32_t session_id, int32_t index_id);
  void EmptyAllIndexes(int32_t session_id);

  bool FindIndexForFields(const std::vector<std::string>& field_names,
                          const std::vector<std::string>& desc_fields,
                          const std::vector<std::string>& case_insensitive_fields, int32_t session_id) const {
    return FindIndexIDForFields(field_names, desc_fields, case_insensitive_fields, session_id) != -1;
  }
  int32_t FindIndexIDForFields(const std::vector<std::string>& field_names,
                               const std::vector<std::string>& desc_fields,
                               const std::vector<std::string>& case_insensitive_fields,
                               int32_t session_id) const;
  int32_t CreateTemporaryIndex(TQVXCursor& cursor, const std::vector<std::string>& field_names,
                               const std::vector<std::string>& desc_fields,
                               const std::vector<std::string>& case_insensitive_fields);
  int32_t FindOrCreateTemporaryIndex(TQVXCursor& cursor, const std::vector<std::string>& field_names,
                                     const std::vector<std::string>& desc_fields,
                                     const std::vector<std::string>& case_insensitive_fields, bool& created);
  // Rebuilds this cursor's session's temporary indexes that the table changed behind.
  void RefreshTemporaryIndexes(TQVXCursor* cursor, bool& rebuilt);
  void RenameIndexColumns(const std::string& old_name, const std::string& new_name);

  // While the keys of a session's inserts are deferred, those inserts leave the trees of the
  // indexes that allow equal keys alone: a table filled in one go (a copy into a new table) gets
  // those keys afterwards, sorted once, through FillIndexesFromRecords. A unique or primary
  // index takes its keys as they come, so that a row it refuses is refused at its insert, as
  // without the deferral. Only for a table whose indexes are empty. Other sessions' changes keep
  // the indexes as they come. The deferred indexes gather the keys of the inserts as they come,
  // so that the fill need not read the records again.
  void DeferKeys(int32_t session_id);
  // While the session's keys are deferred and before its first insert: its unique and primary
  // indexes too leave their keys to FillIndexesFromRecords, which refuses equal keys there (a
  // copy of the records of a table whose unique indexes on the same columns already refused
  // them). Ends with the deferral.
  void DeferUniqueKeys(int32_t session_id);
  void EndKeyDeferral();
  bool KeysDeferred(int32_t session_id) const { return deferring_session_ == session_id; }
  // Whether the session's inserts leave this index's keys to FillIndexesFromRecords.
  bool KeyDeferred(int32_t session_id, const TQVXIndexDef& def) const;
  // Fills every deferred (empty) index with the keys of all the table's records and ends the
  // deferral; after a failure the caller throws the session's changes away.
  void FillIndexesFromRecords(int32_t session_id);

  // Key maintenance around a record change (session, buffers and record id given directly).
  void InsertRecordKeys(int32_t session_id, const uint8_t* record_buffer, const TQVXRecordID& record_id);
  void UpdateRecordKeys(int32_t session_id, const uint8_t* old_buffer, const uint8_t* new_buffer,
                        const TQVXRecordID& record_id, int32_t phase);
  // Fetches the record first: a record already gone leaves the indexes untouched.
  void DeleteRecordKeys(int32_t session_id, uint8_t* record_buffer, const TQVXRecordID& record_id);

  void GetRecordViaIndex(int32_t session_id, TQVXFetchRequest& request, TQVXIndexPositionCache* cache,
                         int32_t change_stamp);

 private:
  TQVXTableServices* table_data_;
  TQVXIndexDefs index_defs_;
  std::vector<std::unique_ptr<TQVXIndex>> open_;
  TQVXPageManager* page_manager_;
  TQVXPageManager* temporary_page_manager_;
  bool rebuilding_ = false;
  std::optional<int32_t> deferring_session_;
  // Whether the indexes gather the keys of the deferred inserts.
  bool gathering_keys_ = false;
  // Whether the deferral takes the unique and primary indexes too (DeferUniqueKeys).
  bool deferring_unique_ = false;

  void DropGatheredKeys();
};

}  // namespace qvx
