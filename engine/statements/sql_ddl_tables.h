#pragma once
// DROP TABLE, TRUNCATE [TABLE], ALTER TABLE and RENAME [TABLE]: the table statements beside
// CREATE TABLE. They work through the table operations of the table component; an error of the
// component is wrapped in the statement's own message. None of them counts rows.
//
// Every name comes from the SQL text: a parameter where a table or column name belongs is
// refused, so that a value never chooses what a statement drops, empties or renames.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/statements/sql_create_table.h"

namespace qvx {

// DROP TABLE [IF EXISTS] reference. A table that does not exist is no error.
class TQVXDDLDropTable final : public TQVXDDLTableManipulation {
 public:
  TQVXDDLDropTable(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

 protected:
  void Parse() override;
};

// TRUNCATE [TABLE] reference: every row goes, the table stays.
class TQVXDDLTruncateTable final : public TQVXDDLTableManipulation {
 public:
  TQVXDDLTruncateTable(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

 protected:
  void Parse() override;
};

// ALTER TABLE reference ADD (definitions) | DROP COLUMN names | DROP (names) | MODIFY (definitions)
// | RENAME [COLUMN] old TO new | RENAME TO name. ADD, DROP and MODIFY rebuild the table from the
// changed definitions, keeping its rows.
class TQVXDDLAlterTable : public TQVXDDLTableManipulation {
 public:
  enum TAction : uint8_t { aaAdd = 0, aaDrop = 1, aaModify = 2, aaRenameColumn = 3, aaRenameTable = 4 };

  TQVXDDLAlterTable(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

  TAction Action() const { return action_; }
  const std::vector<std::string>& DropColumns() const { return drop_columns_; }
  const std::vector<std::string>& OldColumnNames() const { return old_column_names_; }
  const std::vector<std::string>& NewColumnNames() const { return new_column_names_; }
  const std::string& NewTableName() const { return new_table_name_; }

 protected:
  // For RENAME TABLE, which parses itself.
  struct TRenameForm {};
  TQVXDDLAlterTable(TQVXLexer& lexer, TQVXDataSet& query, TRenameForm);
  void Parse() override;
  // The name after TO, into NewTableName.
  void ParseNewTableName();
  void SetAction(TAction action) { action_ = action; }

 private:
  void ParseRename();
  void AddColumns(TQVXTable& table) const;
  void ModifyColumns(TQVXTable& table) const;
  void RunAction(TQVXTable& table) const;

  TAction action_ = aaAdd;
  std::vector<std::string> drop_columns_;
  std::vector<std::string> old_column_names_;
  std::vector<std::string> new_column_names_;
  std::string new_table_name_;
};

// RENAME [TABLE] reference TO name: ALTER TABLE ... RENAME TO in short.
class TQVXDDLRenameTable final : public TQVXDDLAlterTable {
 public:
  TQVXDDLRenameTable(TQVXLexer& lexer, TQVXDataSet& query);

 protected:
  void Parse() override;
};

}  // namespace qvx
