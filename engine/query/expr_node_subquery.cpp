/*
 * Runs a SELECT that sits inside an expression and hands its result to the expression in the shape
 * the caller asks for. The statement is parsed once at construction only to step the lexer past
 * it. After that, every run, correlation test and type lookup parses it again from the saved
 * command and token position. Bind and SetRecordBuffer point the outer row at the enclosing
 * query's row. Run then executes the statement against that row, or reuses the kept result when
 * the statement reads nothing from it.
 */
#include "engine/query/expr_node_subquery.h"

#include "engine/components/data_set_component.h"
#include "engine/components/local_cursor.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/ao.h"
#include "engine/query/sql_union.h"
#include "engine/query/statement_nodes.h"
#include "engine/sql/expr_operators.h"
#include "engine/sql/sql_lexer.h"
#include "engine/table/record_buffer_loan.h"
#include "platform/data/field.h"

namespace qvx {

namespace {

// Puts the lexer back where it stood when the scope began.
class TLexerPlace {
 public:
  // Captures the lexer's command and token position at once, so the destructor can put them back
  // however the scope is left.
  explicit TLexerPlace(TQVXLexer& lexer)
      : lexer_(lexer), command_(lexer.CurrentCommand()), position_(lexer.GetTokenPosition()) {}
  // Runs on normal exit and when parsing throws, so the caller's parse never resumes at the
  // subquery's tokens.
  ~TLexerPlace() {
    lexer_.SetCurrentCommand(command_);
    lexer_.SetTokenPosition(position_);
  }
  TLexerPlace(const TLexerPlace&) = delete;
  TLexerPlace& operator=(const TLexerPlace&) = delete;

 private:
  TQVXLexer& lexer_;
  int32_t command_;
  int32_t position_;
};

// Gives the complement of a comparison: a value passes x op ALL exactly when no row satisfies the
// negated comparison. Every code not listed, opGreaterOrEqual included, yields opLess.
uint8_t NegatedOperator(uint8_t operator_code) {
  switch (operator_code) {
    case opEqual:
      return opNotEqual;
    case opNotEqual:
      return opEqual;
    case opLess:
      return opGreaterOrEqual;
    case opGreater:
      return opLessOrEqual;
    case opLessOrEqual:
      return opGreater;
    default:
      return opLess;  // >=
  }
}

// CompareQuantified tests only for this value; any other quantifier code is evaluated as ANY.
constexpr uint8_t kQuantifierAll = 1;

}  // namespace

// The statements' factory makes its subquery nodes here, beside the node, so that the node's
// statement and the factory the statements hold do not include each other.
TQVXExprNodePtr TQVXStatementNodes::CreateSubquery(TQVXLexer& lexer, bool single_row, bool single_column) {
  // The new node's statement is parsed one level deeper than the statements that hold it.
  return std::make_unique<TQVXExprNodeSubquery>(lexer, query_, single_row, single_column, depth_ + 1);
}

// ---- the outer row ----

bool TQVXExprNodeSubquery::TOuterRow::FindColumn(std::string_view table_name, std::string_view field_name,
                                                 bool visible_only, TQVXColumnInfo& info) {
  // A bound source takes precedence; the enclosing source answers only when no source was bound.
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  return source != nullptr && source->FindColumn(table_name, field_name, visible_only, info);
}

const uint8_t* TQVXExprNodeSubquery::TOuterRow::CurrentRecordBuffer() {
  // A buffer set through SetRecordBuffer overrides the one the source reports.
  if (Record != nullptr) return Record;
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  return source != nullptr ? source->CurrentRecordBuffer() : nullptr;
}

void TQVXExprNodeSubquery::TOuterRow::GetColumnValue(TQVXVariant& value, int32_t field_no) {
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  if (source == nullptr) throw EQVXException(30196, "Dataset and AO not assigned");
  source->GetColumnValue(value, field_no);
}

std::string TQVXExprNodeSubquery::TOuterRow::ReadBlob(int32_t field_no, const uint8_t* record_buffer) {
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  if (source == nullptr) throw EQVXException(30196, "Dataset and AO not assigned");
  return source->ReadBlob(field_no, record_buffer);
}

// ---- the node ----

TQVXExprNodeSubquery::TQVXExprNodeSubquery(TQVXLexer& lexer, TQVXDataSet& query, bool single_row,
                                           bool single_column, int32_t depth)
    : TQVXExprNode(opNone, true, false),
      lexer_(lexer),
      query_(query),
      single_row_(single_row),
      single_column_(single_column),
      depth_(depth),
      command_index_(lexer.CurrentCommand()),
      token_position_(lexer.GetTokenPosition()) {
  // Read once only to move the lexer past the statement.
  { TQVXSQLUnion statement(lexer_, query_, depth_); }
  // A statement whose conditions need no enclosing row is not correlated.
  is_correlated_ = !CanEvaluateIn(nullptr, nullptr, nullptr, false);
}

// The int only tells this copy apart from a plain copy constructor. The parse place, binding and
// column description are copied, but the run state is not. The clone starts with no statement, no
// cached IN answer, zero counts and correlation_checked_ false, so it runs and re-checks on its
// own.
TQVXExprNodeSubquery::TQVXExprNodeSubquery(const TQVXExprNodeSubquery& other, int)
    : TQVXExprNode(opNone, true, false),
      lexer_(other.lexer_),
      query_(other.query_),
      single_row_(other.single_row_),
      single_column_(other.single_column_),
      depth_(other.depth_),
      command_index_(other.command_index_),
      token_position_(other.token_position_),
      is_correlated_(other.is_correlated_),
      outer_ao_(other.outer_ao_),
      described_(other.described_),
      data_type_(other.data_type_),
      data_size_(other.data_size_) {
  outer_row_.Source = other.outer_row_.Source;
  outer_row_.Outer = other.outer_row_.Outer;
  outer_row_.Record = other.outer_row_.Record;
}

TQVXExprNodeSubquery::~TQVXExprNodeSubquery() = default;

TQVXExprNodePtr TQVXExprNodeSubquery::Clone() const {
  // The copying constructor is private, which is why new is used instead of make_unique.
  return TQVXExprNodePtr(new TQVXExprNodeSubquery(*this, 0));
}

std::unique_ptr<TQVXSQLUnion> TQVXExprNodeSubquery::ParseStatement() const {
  TLexerPlace place(lexer_);
  // A command index the lexer no longer accepts means the statement text is gone.
  if (!lexer_.SetCurrentCommand(command_index_)) throw EQVXException(30161, "Blank SQL command");
  lexer_.SetTokenPosition(token_position_);
  return std::make_unique<TQVXSQLUnion>(lexer_, query_, depth_);
}

// Builds the statement's operator tree without running it, with the outer row wrapped in a probe.
// Any column lookup the outer row answers marks the statement as correlated.
bool TQVXExprNodeSubquery::ReadsEnclosingRow() {
  // The columns of the enclosing row, counted when the statement asks for one.
  class TProbe final : public TQVXColumnSource {
   public:
    explicit TProbe(TQVXColumnSource& row) : row_(row) {}
    bool Found = false;
    bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                    TQVXColumnInfo& info) override {
      const bool found = row_.FindColumn(table_name, field_name, visible_only, info);
      Found = Found || found;
      return found;
    }
    const uint8_t* CurrentRecordBuffer() override { return row_.CurrentRecordBuffer(); }
    void GetColumnValue(TQVXVariant& value, int32_t field_no) override {
      row_.GetColumnValue(value, field_no);
    }
    std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override {
      return row_.ReadBlob(field_no, record_buffer);
    }
    TQVXColumnSource* EnclosingSource() override { return row_.EnclosingSource(); }

   private:
    TQVXColumnSource& row_;
  };
  // With nothing bound there is no enclosing row to read, so the answer is false.
  if (outer_row_.Source == nullptr && outer_row_.Outer == nullptr) return false;
  TProbe probe(outer_row_);
  std::unique_ptr<TQVXSQLUnion> statement = ParseStatement();
  // The tree is built only for the lookups it makes and is discarded at once.
  std::unique_ptr<TQVXAO> root = statement->BuildOperatorTree(query_, true, nullptr, &probe, true);
  return probe.Found;
}

TQVXTable& TQVXExprNodeSubquery::Run() {
  if (!correlation_checked_) {
    correlation_checked_ = true;
    // The constructor's check, made with no enclosing row, can miss outer columns. This second
    // check runs once, at the first run, unless Bind already made it.
    if (!is_correlated_) is_correlated_ = ReadsEnclosingRow();
  }
  // A kept result serves only an uncorrelated statement. A correlated one runs again because the
  // enclosing row may have moved.
  if (has_run_ && !is_correlated_ && statement_ != nullptr) return *statement_->GetResultDataSet();
  // The old statement and its result table go first. cache_valid_ is cleared so that ContainsValue
  // cannot answer from a result that no longer exists.
  statement_.reset();
  has_run_ = false;
  cache_valid_ = false;
  ++run_count_;
  statement_ = ParseStatement();
  bool read_only = true;
  // outer_ao_ and outer_row_ give the statement's outer column references the enclosing row as it
  // stands now.
  statement_->ExecuteWithin(query_, true, true, read_only, outer_ao_, &outer_row_);
  TQVXTable* result = statement_->GetResultDataSet();
  if (result == nullptr) throw EQVXException(20001, "Error creating table handle");
  has_run_ = true;
  if (single_column_ && result->Fields().Count() != 1)
    throw EQVXException(20246, "Subquery must have only one result field, but subquery's FieldCount=%d",
                        {result->Fields().Count()});
  // Steps to the first row and then to the second. Zero rows raise 20249, and two or more raise
  // 20247. The table is left past its first row, which is why readers call First again.
  if (single_row_) {
    result->First();
    if (result->Eof()) throw EQVXException(20249, "Subquery must have one row, but it contains 0 rows");
    result->Next();
    if (!result->Eof()) throw EQVXException(20247, "Subquery must have only one row");
  }
  return *result;
}

// Reads field 0 of the first row; an empty result gives NULL, which can only happen when
// single_row_ is false.
TQVXVariant* TQVXExprNodeSubquery::GetValue() {
  TQVXTable& result = Run();
  result.First();
  if (result.Eof()) {
    value_.SetNull();
  } else {
    result.GetFieldValue(value_, 0, false);
  }
  return &value_;
}

// The variants are kept between calls and only added or trimmed to the field count. With an empty
// result, every value is NULL.
void TQVXExprNodeSubquery::FetchRow() {
  TQVXTable& result = Run();
  const size_t count = static_cast<size_t>(result.Fields().Count());
  while (row_values_.size() < count) row_values_.push_back(std::make_unique<TQVXVariant>());
  row_values_.resize(count);
  result.First();
  for (size_t i = 0; i < count; ++i) {
    if (result.Eof()) {
      row_values_[i]->SetNull();
    } else {
      result.GetFieldValue(*row_values_[i], static_cast<int32_t>(i), false);
    }
  }
}

TQVXVariant* TQVXExprNodeSubquery::GetRowValue(int32_t index) {
  // Any index outside the last fetched row gives nullptr, and before the first FetchRow every
  // index does.
  if (index < 0 || static_cast<size_t>(index) >= row_values_.size()) return nullptr;
  return row_values_[static_cast<size_t>(index)].get();
}

void TQVXExprNodeSubquery::Bind(TQVXColumnSource* source, TQVXColumnSource* outer) {
  outer_row_.Source = source;
  outer_row_.Outer = outer;
  // A buffer set for an earlier binding must not be read against the new source.
  outer_row_.Record = nullptr;
  // Only a source that is an operator is passed to the statement as its enclosing operator; any
  // other source leaves outer_ao_ null.
  outer_ao_ = dynamic_cast<TQVXAO*>(source);
  // An operator keeps only the columns something reads once it stores its rows: the columns of
  // the enclosing row that the statement reads are looked up now, which keeps them in view of
  // the operator before its children store their rows, and not at the first run, when the
  // children may be gone.
  if (outer_ao_ != nullptr) {
    correlation_checked_ = true;
    if (ReadsEnclosingRow()) is_correlated_ = true;
  }
}

// Only the buffer of the bound source's own row is kept; buffers meant for the enclosing rows are
// ignored.
void TQVXExprNodeSubquery::SetRecordBuffer(const uint8_t* record_buffer, bool is_outer) {
  if (!is_outer) outer_row_.Record = record_buffer;
}

// Builds the tree without an enclosing row and without executing it, maps select item 0 to its
// field number, and keeps the type and size for every later call.
void TQVXExprNodeSubquery::DescribeFirstColumn() {
  if (described_) return;
  std::unique_ptr<TQVXSQLUnion> statement = ParseStatement();
  std::unique_ptr<TQVXAO> root = statement->BuildOperatorTree(query_, true, nullptr, nullptr, true);
  const int32_t field_no = root->GetSelectFieldNo(0);
  data_type_ = root->GetFieldType(field_no);
  data_size_ = root->GetFieldSize(field_no);
  described_ = true;
}

TQVXFieldType TQVXExprNodeSubquery::GetDataType() {
  DescribeFirstColumn();
  return data_type_;
}

int32_t TQVXExprNodeSubquery::GetDataSize() {
  DescribeFirstColumn();
  return data_size_;
}

// True when every condition of the statement resolves with ao's columns and the enclosing rows
// given. The constructor calls this with all nulls, so true there means the statement needs no
// outer row. visible_only has no effect here.
bool TQVXExprNodeSubquery::CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao,
                                         TQVXColumnSource* cursor, bool /*visible_only*/) {
  // The rows that enclose the operator's query (its enclosing operator, then the rows around
  // that) stay in reach of the statement: a subquery inside it may read them.
  class TEnclosingRows final : public TQVXColumnSource {
   public:
    TEnclosingRows(TQVXColumnSource& own, TQVXColumnSource* next) : own_(own), next_(next) {}
    bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                    TQVXColumnInfo& info) override {
      return own_.FindColumn(table_name, field_name, visible_only, info);
    }
    const uint8_t* CurrentRecordBuffer() override { return own_.CurrentRecordBuffer(); }
    void GetColumnValue(TQVXVariant& value, int32_t field_no) override {
      own_.GetColumnValue(value, field_no);
    }
    std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override {
      return own_.ReadBlob(field_no, record_buffer);
    }
    TQVXColumnSource* EnclosingSource() override { return next_; }

   private:
    TQVXColumnSource& own_;
    TQVXColumnSource* next_;
  };
  auto* enclosing_operator = dynamic_cast<TQVXAO*>(outer_ao);
  std::unique_ptr<TEnclosingRows> rows;
  // When outer_ao is an operator, its columns are searched first and cursor becomes the next
  // enclosing source. Otherwise cursor alone is the enclosing source.
  if (enclosing_operator != nullptr) rows = std::make_unique<TEnclosingRows>(*enclosing_operator, cursor);
  TQVXColumnSource* enclosing = rows ? rows.get() : cursor;
  std::unique_ptr<TQVXSQLUnion> statement = ParseStatement();
  std::unique_ptr<TQVXAO> root =
      statement->BuildOperatorTree(query_, true, dynamic_cast<TQVXAO*>(ao), enclosing, true);
  return statement->ConditionsResolved();
}

// EXISTS: true when the result has at least one row.
bool TQVXExprNodeSubquery::HasRows() {
  TQVXTable& result = Run();
  result.First();
  return !result.Eof();
}

bool TQVXExprNodeSubquery::ContainsValue(const TQVXVariant& value) {
  // For an uncorrelated statement, a value equal to the last one asked about is answered without a
  // search. For example, asking about 5 twice runs one Locate and leaves search_count_ at 1.
  if (!is_correlated_ && cache_valid_ && has_run_ &&
      value.Compare(last_probe_, false, false, false) == crEqual)
    return last_result_;
  TQVXTable& result = Run();
  ++search_count_;
  // Searches field 0 by name, so the result is expected to have a single column.
  const bool found = result.Locate(result.Fields()[0].FieldName(), value.GetAsVariant(), {});
  if (!is_correlated_) {
    CopyValueInto(last_probe_, value);
    last_result_ = found;
    cache_valid_ = true;
  }
  return found;
}

bool TQVXExprNodeSubquery::CompareQuantified(uint8_t operator_code, uint8_t quantifier,
                                             const TQVXVariant& value) {
  TQVXTable& result = Run();
  result.First();
  // No row violates x op ALL of an empty result, and none satisfies x op ANY of it.
  if (result.Eof()) return quantifier == kQuantifierAll;
  // An unknown value compares true with no row.
  if (value.IsNull()) return false;
  uint8_t search = MirroredOperator(operator_code);
  // For ALL, the search looks for a row that breaks the comparison. For example, for x > ALL,
  // finding one such row makes the answer false.
  if (quantifier == kQuantifierAll) search = NegatedOperator(search);
  TQVXLocalCursor* cursor = result.Cursor();
  if (cursor == nullptr) throw EQVXException(20001, "Error creating table handle");
  // The search reads rows into the buffer of the row the result stands on; the next run steps
  // the result back to its first row anyway.
  TQVXRecordBufferLoan loan(*cursor, result.ActiveRowBuffer());
  const bool found = cursor->LocateByComparison(result.Fields()[0].FieldName(), search, value);
  // For ALL, a found row is a violation, so the answer is inverted; for ANY, a found row satisfies
  // the comparison.
  return quantifier == kQuantifierAll ? !found : found;
}

}  // namespace qvx
