#pragma once
// CREATE [UNIQUE] INDEX name ON reference (column [ASC|DESC] [CASE|NOCASE], ...) and
// DROP INDEX [file.]table.name [PASSWORD 'text']: index changes through the table component.
// Names come from the SQL text only; a parameter where a table or column name belongs is refused.

#include <string>
#include <vector>

#include "engine/statements/sql_command.h"
#include "engine/statements/sql_create_table.h"

namespace qvx {

class TQVXDDLCreateIndex final : public TQVXSQLCommand {
 public:
  TQVXDDLCreateIndex(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

  const std::string& IndexName() const { return index_name_; }
  const TQVXTableReference& Reference() const { return reference_; }
  bool Unique() const { return unique_; }
  const std::vector<TQVXIndexField>& Fields() const { return fields_; }

 protected:
  void Parse() override;

 private:
  void ParseColumns();

  std::string index_name_;
  TQVXTableReference reference_;
  bool unique_ = false;
  std::vector<TQVXIndexField> fields_;
};

class TQVXDDLDropIndex final : public TQVXSQLCommand {
 public:
  TQVXDDLDropIndex(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

  const std::string& IndexName() const { return index_name_; }
  const TQVXTableReference& Reference() const { return reference_; }

 protected:
  void Parse() override;

 private:
  std::string index_name_;
  TQVXTableReference reference_;
};

}  // namespace qvx
