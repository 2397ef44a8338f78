#pragma once
// TQVXTable: the data set over one table of a database. It opens its cursor on the table named
// TableName in the database component named DatabaseName, picks an index by name or by field
// list, keeps ranges in its key buffers, follows a master data set through MasterSource and
// MasterFields, and answers the last auto-increment value its engine session generated.
// Creating a table from FieldDefs and IndexDefs (or from the advanced definitions) is here too;
// the other table operations (delete, rename, empty, copy, import, restructure) are not.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/components/data_set_component.h"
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
  // A cursor set up as the table opens it, not yet open.
  std::unique_ptr<TQVXLocalCursor> MakeCursor();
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
};

}  // namespace qvx
