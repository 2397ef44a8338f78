#pragma once
// The WHERE terms that reach a base-table operator, handed to its table's cursor as the row
// condition: the table search may answer its AND terms through indexes, and the rest is
// evaluated per record buffer. Columns are found by the table's name (none where another item of
// the query goes by it) or its aliases (its own and, when the table is a derived table's whole
// tree, the derived table's); columns of an enclosing query are read from the outer source. The
// cursor binds the condition when it takes it.

#include <memory>
#include <string>
#include <vector>

#include "engine/expressions/cursor_column_source.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/expression_condition.h"

namespace qvx {

class TQVXTableWhereCondition final : public TQVXExpressionCondition {
 public:
  // query_item_names: the names the items of the table's query go by (nullptr: none known).
  TQVXTableWhereCondition(TQVXCursor& cursor, std::string table_name, std::vector<std::string> aliases,
                          std::shared_ptr<const std::vector<std::string>> query_item_names,
                          std::unique_ptr<TQVXExpression> expression, TQVXColumnSource* outer);

  void Bind(TQVXCursor& cursor) override;
  const TQVXExpression* Expression() const { return expression_.get(); }

 private:
  // The cursor's columns, qualified by the table's name or alias.
  class TAliasedSource final : public TQVXColumnSource {
   public:
    TAliasedSource(TQVXCursor& cursor, std::string table_name, std::vector<std::string> aliases,
                   std::shared_ptr<const std::vector<std::string>> query_item_names, TQVXColumnSource* outer)
        : columns_(cursor),
          table_name_(std::move(table_name)),
          aliases_(std::move(aliases)),
          query_item_names_(std::move(query_item_names)),
          outer_(outer) {}
    void SetCursor(TQVXCursor& cursor) { columns_.SetCursor(cursor); }
    bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                    TQVXColumnInfo& info) override;
    const uint8_t* CurrentRecordBuffer() override { return columns_.CurrentRecordBuffer(); }
    void GetColumnValue(TQVXVariant& value, int32_t field_no) override {
      columns_.GetColumnValue(value, field_no);
    }
    std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override {
      return columns_.ReadBlob(field_no, record_buffer);
    }
    // The table's indexes may answer the terms on its own columns.
    TQVXCursor* TableCursor() override { return columns_.TableCursor(); }
    bool QueryItemGoesBy(std::string_view qualifier) override;

   private:
    TQVXCursorColumnSource columns_;
    // Empty where another item of the query goes by the table's real name.
    std::string table_name_;
    // Empty ones stand for none.
    std::vector<std::string> aliases_;
    std::shared_ptr<const std::vector<std::string>> query_item_names_;
    // The enclosing query's row: the table's real name as a qualifier is its first when the
    // table goes by an alias.
    TQVXColumnSource* outer_;
  };

  TAliasedSource source_;
  std::unique_ptr<TQVXExpression> expression_;
  TQVXColumnSource* outer_;
};

}  // namespace qvx
