#pragma once
// TQVXExprNodeSubquery: a SELECT inside an expression (a scalar or row subquery, IN, EXISTS, a
// comparison with ALL, ANY or SOME). The node keeps where the statement stands in the SQL text
// and parses it again when it runs it. A subquery that reads no column of the enclosing query
// runs once and keeps its result; a correlated one runs again for every evaluation, with the
// enclosing query's current row as its outer row. IN keeps the answer for the last value it
// was asked about.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/expr_node.h"
#include "engine/sql/subquery_operand.h"

namespace qvx {

class TQVXAO;
class TQVXDataSet;
class TQVXLexer;
class TQVXSQLUnion;
class TQVXTable;

class TQVXExprNodeSubquery final : public TQVXExprNode, public TQVXSubqueryOperand {
 public:
  // Reads the statement at the lexer's position once, to move the lexer past it.
  // depth: the nesting of the statement inside the node.
  TQVXExprNodeSubquery(TQVXLexer& lexer, TQVXDataSet& query, bool single_row, bool single_column,
                       int32_t depth);
  ~TQVXExprNodeSubquery() override;

  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  void FetchRow() override;
  TQVXVariant* GetRowValue(int32_t index) override;
  void Bind(TQVXColumnSource* source, TQVXColumnSource* outer) override;
  void SetRecordBuffer(const uint8_t* record_buffer, bool is_outer) override;
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao, TQVXColumnSource* cursor,
                     bool visible_only) override;

  bool HasRows() override;
  bool ContainsValue(const TQVXVariant& value) override;
  bool CompareQuantified(uint8_t operator_code, uint8_t quantifier, const TQVXVariant& value) override;

  bool IsCorrelated() const { return is_correlated_; }
  // How often the statement ran (for the checks that a subquery runs no more than it must).
  int32_t RunCount() const { return run_count_; }
  // How often IN searched the result (an equal value asked again is answered from the cache).
  int32_t SearchCount() const { return search_count_; }

 private:
  // The enclosing query's row as the statement's outer columns see it: the columns of the source
  // the node is bound to, read from the record buffer the node was last pointed at.
  class TOuterRow final : public TQVXColumnSource {
   public:
    TQVXColumnSource* Source = nullptr;
    TQVXColumnSource* Outer = nullptr;
    const uint8_t* Record = nullptr;  // the record buffer pointed at; nullptr: the source's own
    bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                    TQVXColumnInfo& info) override;
    const uint8_t* CurrentRecordBuffer() override;
    void GetColumnValue(TQVXVariant& value, int32_t field_no) override;
    std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override;
    // Beyond the source the node is bound to, the row that encloses its query.
    TQVXColumnSource* EnclosingSource() override { return Source != nullptr ? Outer : nullptr; }
  };

  TQVXExprNodeSubquery(const TQVXExprNodeSubquery& other, int);
  // The statement parsed anew at its place in the text.
  std::unique_ptr<TQVXSQLUnion> ParseStatement() const;
  // Whether the statement reads a column of the enclosing query's row (asked once, at the first
  // run, when the node knows that row).
  bool ReadsEnclosingRow();
  // Runs the statement unless a kept result serves; the result table afterwards.
  TQVXTable& Run();
  // The type and size of the first select-list column.
  void DescribeFirstColumn();

  TQVXLexer& lexer_;
  TQVXDataSet& query_;
  bool single_row_;
  bool single_column_;
  int32_t depth_;
  int32_t command_index_ = 0;
  int32_t token_position_ = 0;
  bool is_correlated_ = false;
  bool has_run_ = false;
  bool correlation_checked_ = false;
  int32_t run_count_ = 0;
  int32_t search_count_ = 0;
  TQVXAO* outer_ao_ = nullptr;
  TOuterRow outer_row_;
  std::unique_ptr<TQVXSQLUnion> statement_;
  std::vector<std::unique_ptr<TQVXVariant>> row_values_;
  TQVXVariant last_probe_;
  bool last_result_ = false;
  bool cache_valid_ = false;
  bool described_ = false;
  TQVXFieldType data_type_ = qftNone;
  int32_t data_size_ = 0;
};

}  // namespace qvx
