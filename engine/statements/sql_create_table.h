#pragma once
// CREATE TABLE and the column-definition syntax that ALTER TABLE shares: column definitions are
// read into TSQLFieldDef objects (only the settings a definition gives are applied) and index
// clauses into a list, then turned into the table component's advanced definitions, from which
// the component creates the table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/statements/sql_command.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"

namespace qvx {

class TQVXAdvFieldDef;

struct TSQLFieldDef {
  std::string Name;
  bool IfNotExists = false;
  bool TypeGiven = false;
  TQVXFieldType FieldType = qftNone;
  bool SizeGiven = false;
  int32_t Size = 0;
  bool NullabilityGiven = false;
  bool Required = false;
  bool IncrementGiven = false;
  int64_t Increment = 0;
  bool InitialValueGiven = false;
  int64_t InitialValue = 0;
  bool AutoincMinGiven = false;
  int64_t AutoincMin = 0;
  bool AutoincMaxGiven = false;
  int64_t AutoincMax = 0;
  bool CycledGiven = false;
  bool Cycled = false;
  bool BlobBlockSizeGiven = false;
  int32_t BlobBlockSize = 0;
  bool CompressionAlgorithmGiven = false;
  uint8_t CompressionAlgorithm = 0;
  bool CompressionModeGiven = false;
  uint8_t CompressionMode = 0;
  bool DefaultGiven = false;
  TQVXVariant DefaultValue;
  bool MinValueGiven = false;
  TQVXVariant MinValue;
  bool MaxValueGiven = false;
  TQVXVariant MaxValue;
};

struct TQVXIndexField {
  std::string Name;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// An index's fields as an index definition lists them: ';'-separated names of all of them, of the
// descending ones and of the case-insensitive ones.
struct TQVXIndexFieldLists {
  std::string Fields;
  std::string DescFields;
  std::string CaseInsFields;
};
TQVXIndexFieldLists IndexFieldLists(const std::vector<TQVXIndexField>& fields);

// An index clause of a table definition.
struct TQVXIndexClause {
  std::string Name;
  bool Unique = false;
  bool Primary = false;
  std::vector<TQVXIndexField> Fields;
};

class TQVXDDLTableManipulation : public TQVXSQLCommand {
 public:
  const TQVXTableReference& Reference() const { return reference_; }
  const std::vector<std::unique_ptr<TSQLFieldDef>>& FieldDefs() const { return field_defs_; }
  const std::vector<TQVXIndexClause>& Indexes() const { return indexes_; }

 protected:
  using TQVXSQLCommand::TQVXSQLCommand;

  void ParseTableReference();
  void ParseColumnDefinitions();
  // A token after the statement raises "Unexpected token" (30246).
  void CheckEnd();
  // The table component for the statement, in the file the reference names when it names one;
  // with fill_field_defs its advanced field definitions are the statement's columns.
  TQVXStatementTable PrepareTable(bool fill_field_defs) const;
  static void ApplyColumnDefinition(TQVXAdvFieldDef& target, const TSQLFieldDef& source);
  void ApplyIndexClauses(TQVXTable& table) const;

 private:
  void ParseIndexColumns(TQVXIndexClause& clause);
  void ParseColumn();
  void ParseAutoincOptions(TSQLFieldDef& def);
  void ParseDefault(TSQLFieldDef& def);
  int64_t ParseInteger();
  void ExpectNameOrListEnd();

  TQVXTableReference reference_;
  std::vector<std::unique_ptr<TSQLFieldDef>> field_defs_;
  std::vector<TQVXIndexClause> indexes_;
};

class TQVXDDLCreateTable final : public TQVXDDLTableManipulation {
 public:
  TQVXDDLCreateTable(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;
  bool IfNotExists() const { return if_not_exists_; }

 protected:
  void Parse() override;

 private:
  bool if_not_exists_ = false;
};

}  // namespace qvx
