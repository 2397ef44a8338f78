#pragma once
// TQVXUnloggedTableData: what the tables of the MEMORY and TEMP databases share. Such a table
// owns the page manager of its index pages and keeps no before-images: a rollback keeps every
// change, and the index pages the transaction added stay in use (they are committed, not freed),
// so no page number a kept index page refers to is ever returned to the free pool. Outside a
// transaction every change is committed at once.

#include <cstdint>
#include <memory>

#include "engine/storage/page_manager.h"
#include "engine/table/table_data.h"

namespace qvx {

class TQVXUnloggedTableData : public TQVXTableData {
 public:
  TQVXUnloggedTableData(TQVXDatabaseServices& database_data, std::unique_ptr<TQVXPageManager> page_manager);
  ~TQVXUnloggedTableData() override;

  void SetFieldDefs(const TQVXFieldDefs& defs) override;
  void SetIndexDefs(const TQVXIndexDefs& defs) override;
  // Frees the table (through its database) unless closing while cursors still hold it; the
  // object must not be used after a call that freed it.
  void DeleteTable(TQVXCursor* cursor, bool closing) override;
  using TQVXTableData::OpenTable;
  void OpenTable(TQVXCursor& cursor, const TQVXCursorOpenOptions& options) override;
  void AddIndex(TQVXIndexDef& index_def, TQVXCursor* cursor) override;
  void DeleteIndex(int32_t index_id, TQVXCursor* cursor) override;
  int64_t GetRecordNoLimit(int32_t session_id) override;
  int64_t GetLastAutoincValue(int32_t field_no, TQVXBaseSession* session) override;
  void AfterRollback(int32_t session_id) override;

 protected:
  TQVXPageManager& OwnPageManager() const { return *page_manager_; }
  // A new page manager for a new table: the index manager over the old one goes first.
  void ReplacePageManager(std::unique_ptr<TQVXPageManager> page_manager);
  // Sets the definitions, makes the record store and the empty indexes of a new table and
  // commits them; the caller has checked the definitions and named the table.
  void BuildTable(TQVXCursor& cursor, const TQVXFieldDefs& field_defs, const TQVXIndexDefs& index_defs,
                  const TQVXConstraintDefs& constraint_defs);
  void CommitOutsideTransaction(const TQVXCursor* cursor);
  // Adds the record; the error codes name a table with no record store and a cursor with no
  // record buffer.
  bool InsertCursorRecord(TQVXCursor& cursor, int32_t no_records_error, int32_t no_buffer_error);

 private:
  void NewIndexManager();

  std::unique_ptr<TQVXPageManager> page_manager_;
};

}  // namespace qvx
