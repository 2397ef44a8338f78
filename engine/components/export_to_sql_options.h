#pragma once
// TQVXExportToSqlOptions: the settings a table keeps for writing itself out as SQL text: the
// CREATE TABLE statement (Structure), a DROP TABLE before it (AddDropTable), the BLOB settings
// (BlobSettings), the rows as INSERT statements (Data) and the column list in each INSERT
// (FieldNamesInInserts). The table stores them with its other settings; no table operation reads
// them.

namespace qvx {

class TQVXExportToSqlOptions {
 public:
  bool Structure() const { return structure_; }
  void SetStructure(bool value) { structure_ = value; }
  bool AddDropTable() const { return add_drop_table_; }
  void SetAddDropTable(bool value) { add_drop_table_ = value; }
  bool BlobSettings() const { return blob_settings_; }
  void SetBlobSettings(bool value) { blob_settings_ = value; }
  bool Data() const { return data_; }
  void SetData(bool value) { data_ = value; }
  bool FieldNamesInInserts() const { return field_names_in_inserts_; }
  void SetFieldNamesInInserts(bool value) { field_names_in_inserts_ = value; }

  // Takes all five settings of source.
  void Assign(const TQVXExportToSqlOptions& source) { *this = source; }

  bool operator==(const TQVXExportToSqlOptions&) const = default;

 private:
  bool structure_ = true;
  bool add_drop_table_ = true;
  bool blob_settings_ = false;
  bool data_ = false;
  bool field_names_in_inserts_ = false;
};

}  // namespace qvx
