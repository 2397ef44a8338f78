#pragma once
// TQVXTable: the data set over one table of a database. It opens its cursor on the table named
// TableName in the database component named DatabaseName, picks an index by name or by field
// list, keeps ranges in its key buffers, follows a master data set through MasterSource and
// MasterFields, and answers the last auto-increment value its engine session generated.
// The table operations (create, delete, rename, empty, fields and indexes, copy into another
// database, import, restructure, repair) work through a cursor of their own; copy, import and
// restructure report progress through their events or, without them, a wait dialog. The table
// also keeps its settings for an export as SQL text (ExportToSqlOptions).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/components/data_set_component.h"
#include "engine/components/engine_dialogs.h"
#include "engine/components/export_to_sql_options.h"
#include "engine/components/progress_event.h"
#include "platform/data/data_link.h"
#include "platform/data/data_source.h"

namespace qvx {

class TQVXTable : public TQVXDataSet {
 public:
  explicit TQVXTable(data::TComponent* owner = nullptr);
  ~TQVXTable() override;

  const std::string& TableName() const { return table_name_; }
  void SetTableName(const std::string& value);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value);
  // Used instead of the database's DisableTempFiles when the database component is a temporary
  // one.
  bool TableDisableTempFiles() const { return disable_temp_files_; }
  void SetTableDisableTempFiles(bool value) { disable_temp_files_ = value; }

  std::string IndexName() const { return by_field_names_ ? std::string() : index_selector_; }
  void SetIndexName(const std::string& value) { SetIndex(value, false); }
  std::string IndexFieldNames() const { return by_field_names_ ? index_selector_ : std::string(); }
  void SetIndexFieldNames(const std::string& value) { SetIndex(value, !value.empty()); }

  data::TDataSource* MasterSource() const { return master_link_.DataSource(); }
  // "Circular datalinks are not allowed" when the source's data set links back to this table.
  void SetMasterSource(data::TDataSource* source);
  const std::string& MasterFields() const { return master_link_.FieldNames(); }
  void SetMasterFields(const std::string& value) { master_link_.SetFieldNames(value); }
  data::TDataSource* GetDataSource() const override { return master_link_.DataSource(); }

  // False without a database name; any error gives false.
  bool Exists();
  // The last value this engine session generated for the field (by name, or by position among
  // the field objects). The table must be open.
  int64_t GetLastAutoincValue(std::string_view field_name);
  int64_t GetLastAutoincValue(int32_t field_index);

  // Creates the table from the advanced definitions for create, else from FieldDefs and
  // IndexDefs. Refused in a transaction: "Cannot perform '%s' operation on a database in
  // transaction" (20182).
  void CreateTable();

  // ---- table operations; "Cannot perform '%s' operation on a database in transaction" where
  // a transaction refuses them ----
  void DeleteTable();
  void RenameTable(const std::string& new_table_name);
  // Runs inside a transaction as well.
  void EmptyTable();
  void RenameField(const std::string& field_name, const std::string& new_field_name);
  void AddIndex(const std::string& name, const std::string& fields, data::TIndexOptions options,
                const std::string& desc_fields = {}, const std::string& case_ins_fields = {});
  void DeleteIndex(const std::string& name);
  // Copies the table with its rows into the database file dest_database_file_name ("MEMORY":
  // the in-memory database; empty: this table's database) as new_table_name. Answers false when
  // a row was not copied, the copy was stopped, or (with continue_on_errors) it failed; the
  // reasons are in log.
  bool CopyTable(const std::string& new_table_name, std::string& log, bool& continue_work,
                 const std::string& dest_database_file_name, const std::string& password,
                 bool continue_on_errors, bool overwrite, bool copy_indexes, int32_t progress_from,
                 int32_t progress_to);
  // Raises EQVXException with the log when the copy was not complete.
  void CopyTable(const std::string& new_table_name, const std::string& dest_database_file_name,
                 const std::string& password);
  // That copy into the file of dest_database, which it opens when closed: the copy works through
  // that connection instead of making one of its own (a backup copies all its tables through
  // the connection of its new file).
  void CopyTable(const std::string& new_table_name, TQVXDatabase& dest_database);
  // Creates this table with the structure of source and copies its rows; true when nothing was
  // logged.
  bool ImportTable(data::TDataSet& source, std::string& log, const data::TIndexDefs* source_index_defs);
  // Gives the table the structure of its advanced definitions for restructuring, keeping the
  // data; a stop or an error leaves the table as it was.
  bool RestructureTable(std::string& log);
  // Opens the table once in repair mode: the storage checks and mends its files.
  void RepairTable();
  // What the table's counters held before its last RepairTable; -1 when unknown.
  int64_t RecordsBeforeRepair() const { return records_before_repair_; }

  void SetBeforeCopy(data::TDataSetNotifyEvent e) { before_copy_ = std::move(e); }
  void SetOnCopyProgress(TQVXProgressEvent e) { on_copy_progress_ = std::move(e); }
  void SetAfterCopy(data::TDataSetNotifyEvent e) { after_copy_ = std::move(e); }
  void SetBeforeImport(data::TDataSetNotifyEvent e) { before_import_ = std::move(e); }
  void SetOnImportProgress(TQVXProgressEvent e) { on_import_progress_ = std::move(e); }
  void SetAfterImport(data::TDataSetNotifyEvent e) { after_import_ = std::move(e); }
  void SetBeforeRestructure(data::TDataSetNotifyEvent e) { before_restructure_ = std::move(e); }
  void SetOnRestructureProgress(TQVXProgressEvent e) { on_restructure_progress_ = std::move(e); }
  void SetAfterRestructure(data::TDataSetNotifyEvent e) { after_restructure_ = std::move(e); }

  TQVXExportToSqlOptions& ExportToSqlOptions() { return export_to_sql_options_; }
  const TQVXExportToSqlOptions& ExportToSqlOptions() const { return export_to_sql_options_; }
  // Copies the settings into the table's own.
  void SetExportToSqlOptions(const TQVXExportToSqlOptions& value) { export_to_sql_options_.Assign(value); }

  // Services of the query engine; field lists are separated by ";". Without a cursor "Nil
  // pointer occured" (10311, 10514, 10319, 10319).
  // Finds or makes an index over the fields and names it; created tells whether it is new.
  void CreateTemporaryIndex(const std::string& field_names, const std::string& desc_fields,
                            const std::string& case_insensitive_fields, bool& created,
                            std::string& index_name);
  bool HasIndexOnFields(const std::string& field_names, const std::string& desc_fields,
                        const std::string& case_insensitive_fields);
  // Orders by a temporary index over the fields and skips rows that repeat them.
  void SetDistinct(const std::string& field_names, const std::string& desc_fields,
                   const std::string& case_insensitive_fields);
  // The index and distinct mode of another table over the same table data.
  void CopyDistinctFrom(TQVXTable& table);

  std::string LogTableName() const override { return table_name_; }

  // Ranges through the key buffers: SetRangeStart / SetRangeEnd begin a key edit (field values
  // go into the key), Post ends it and keeps it, Cancel drops it; ApplyRange shows the rows from
  // start to end; CancelRange shows all rows again.
  void SetRangeStart() { SetKeyBuffer(kbRangeStart, true); }
  void SetRangeEnd() { SetKeyBuffer(kbRangeEnd, true); }
  void ApplyRange();
  void CancelRange();
  // The buffer of the row the table stands on (its record part has the cursor's layout), for
  // the query engine that copies fields from it.
  data::TRecordBuffer ActiveRowBuffer() { return GetActiveRecBuf(); }

  void Post() override;
  void Cancel() override;

  void UpdateIndexDefs() override;
  void InitFieldDefs() override;

 protected:
  std::unique_ptr<TQVXLocalCursor> CreateCursor() override;
  void AfterOpenCursor() override;
  void DoOnNewRecord() override;
  void DataEvent(data::TDataEvent event, data::TField* field = nullptr, int32_t distance = 0) override;

 private:
  // "Missing TableName property".
  void CheckTableName() const;
  std::unique_ptr<TQVXLocalCursor> OpenTableCursor();
  // The cursor of a table operation: exclusive, writable.
  std::unique_ptr<TQVXLocalCursor> OperationCursor();
  void RefuseInTransaction(int32_t native_error, const char* operation) const;
  // The wait-dialog handlers of the long operations.
  void BeginLongOperation(const data::TDataSetNotifyEvent& before, const char* caption);
  void ReportProgress(const TQVXProgressEvent& progress, data::TComponent& sender, int32_t percent,
                      bool& continue_work);
  void EndLongOperation(const data::TDataSetNotifyEvent& after);
  bool ShowsWaitDialog() const;
  bool CopyTableInto(const std::string& new_table_name, std::string& log, bool& continue_work,
                     const std::string& dest_database_file_name, TQVXDatabase* dest_database,
                     bool continue_on_errors, bool overwrite, bool copy_indexes, int32_t progress_from,
                     int32_t progress_to);
  // CreateTable; with joins_transaction, inside the transaction of the copy that fills the table
  // (on a single-user disk file), so that the table becomes durable with its rows in one commit.
  void CreateTable(bool joins_transaction);
  // Deletes the table and gives its name to the table successor_name (RestructureTable's last
  // step); refused in a transaction as DeleteTable is.
  void DeleteTableGivingName(const std::string& successor_name);
  // What a cursor of this table opens: its name and the options that the table's and its
  // database's settings give. Without a database session "Error creating table handle" (20001).
  TQVXCursorTarget CursorTarget();
  // A cursor of the database's session made with target, not yet open; one opened for itself
  // alone finds no table held open by statements of its session.
  std::unique_ptr<TQVXLocalCursor> MakeCursor(TQVXCursorTarget target);
  // A cursor set up as the table opens it, not yet open.
  std::unique_ptr<TQVXLocalCursor> MakeCursor() { return MakeCursor(CursorTarget()); }
  void SetIndex(const std::string& selector, bool by_field_names);
  std::string ResolveIndexName(const std::string& selector, bool by_field_names);
  void SwitchToIndex(const std::string& index_name);
  void SetKeyBuffer(TKeyBufferIndex which, bool clear);
  void EndKeyEdit(bool commit);
  bool SetCursorRange();
  void SetLinkRanges();
  void CheckMasterRange();
  void MasterChanged();
  void MasterDisabled();
  // Moves to the first row under a shared read lock of the table when it is granted.
  void FirstUnderReadLock(bool resync_only);

  std::string table_name_;
  bool exclusive_ = false;
  bool temporary_ = false;
  std::string index_selector_;
  bool by_field_names_ = false;
  data::TMasterDataLink master_link_;
  bool disable_temp_files_ = false;
  bool repairing_ = false;
  int64_t records_before_repair_ = -1;
  std::unique_ptr<TQVXWaitDialog> wait_dialog_;
  data::TDataSetNotifyEvent before_copy_, after_copy_, before_import_, after_import_, before_restructure_,
      after_restructure_;
  TQVXProgressEvent on_copy_progress_, on_import_progress_, on_restructure_progress_;
  TQVXExportToSqlOptions export_to_sql_options_;
};

}  // namespace qvx
