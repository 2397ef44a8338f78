#include "engine/statements/expr_node_subquery.h"

#include <algorithm>

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/ao.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/expressions/column_find_probe.h"
#include "engine/expressions/expr_operators.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/definition_names.h"
#include "engine/schema/field_def.h"
#include "engine/schema/field_defs.h"
#include "engine/statements/sql_change_locks.h"
#include "engine/statements/sql_select.h"
#include "engine/statements/sql_union.h"
#include "engine/statements/statement_nodes.h"
#include "engine/statements/volatile_function.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/row_field.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"
#include "platform/data/field.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// Puts the lexer back where it stood when the scope began.
class TLexerPlace {
 public:
  explicit TLexerPlace(TQVXLexer& lexer)
      : lexer_(lexer), command_(lexer.CurrentCommand()), position_(lexer.GetTokenPosition()) {}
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

constexpr uint8_t kQuantifierAll = 1;

// A column reference that binds to no column in reach (TQVXExprNodeField::Bind).
constexpr int32_t kFieldNotFoundError = 30197;
// An expression beside an aggregate reads a column that no group holds (TQVXAOGroupBy).
constexpr int32_t kUngroupedExpressionError = 20269;

// A token that may name a table, a column or an alias: a name (plain, in back quotes or in
// brackets) or a quoted text, which some places read as a name. An operator is no name.
bool MayBeName(const TToken& token) {
  if (token.Kind == tktBracketedString || token.Kind == tktQuotedString) return true;
  if (token.Kind != tktString) return false;
  return token.Text.find_first_not_of("=<>!+-*/|%&^~") != std::string::npos;
}

// Whether the token after i may give the token at i an alias (t AS x, t x). A name in back
// quotes may look like an operator: every token of a name's kind counts.
bool AliasFollows(const std::vector<TToken>& tokens, size_t i, size_t end) {
  if (i + 1 >= end) return false;
  const TToken& next = tokens[i + 1];
  return TokenIsKeyword(next, kwAs) || next.Kind == tktString || next.Kind == tktBracketedString ||
         next.Kind == tktQuotedString;
}

// Whether every qualifier in tokens [begin, end) (the q of q.col and q.*) binds inside the
// statement before any enclosing row is asked, once the statement builds with none in reach.
// Only a qualifier that is the real name of a table read under an alias asks the enclosing rows
// first (TQVXAO::FindFields), so every qualifier must be one whose name the text never gives an
// alias to. A dot inside a name or a chain of qualifiers (a.b.c) is not read here: false.
bool QualifiersBindInside(const std::vector<TToken>& tokens, size_t begin, size_t end) {
  std::vector<size_t> qualifiers;
  for (size_t i = begin; i < end; ++i) {
    const TToken& token = tokens[i];
    if (token.Kind == tktDot) {
      if (i == begin || !MayBeName(tokens[i - 1])) return false;
      if (i >= begin + 2 && tokens[i - 2].Kind == tktDot) return false;
      qualifiers.push_back(i - 1);
    } else if (token.Kind != tktInt && token.Kind != tktFloat && token.Kind != tktQuotedString &&
               token.Text.find('.') != std::string::npos) {
      return false;
    }
  }
  // A keyword may be a table's name too, and the same name may be written plain or quoted.
  for (size_t i = begin; i < end; ++i) {
    if ((i + 1 < end && tokens[i + 1].Kind == tktDot) || !AliasFollows(tokens, i, end)) continue;
    for (size_t qualifier : qualifiers)
      if (SameIdentifier(tokens[qualifier].Text, tokens[i].Text)) return false;
  }
  return true;
}

// Builds statement's operator tree within the rows given (own_operator the nearest of them,
// enclosing those around it); nullptr where a name binds to none of them.
std::unique_ptr<TQVXAO> BuildWithin(TQVXSQLUnion& statement, TQVXDataSet& query, TQVXAO* own_operator,
                                    TQVXColumnSource* enclosing) {
  try {
    return statement.BuildOperatorTree(query, true, own_operator, enclosing, true);
  } catch (const EQVXException& error) {
    // The select list binds as the tree is built: a column it reads that none of these rows has
    // belongs to a row further out, as an unresolved condition's does. A misspelt one is refused
    // when the statement runs. Where no row is in reach yet (the node asks whether it reads one
    // at all), so may a column beside an aggregate that no group holds: qualified by the real
    // name of a table the subquery reads under an alias, it is the enclosing table's once a row
    // of that name is in reach, and one value for every group there; an ungrouped column of the
    // subquery's own is refused when the node is bound.
    const bool rows_in_reach = enclosing != nullptr;
    if (error.NativeError() != kFieldNotFoundError &&
        (error.NativeError() != kUngroupedExpressionError || rows_in_reach))
      throw;
    return nullptr;
  }
}

}  // namespace

// The statements' factory makes its subquery nodes here, beside the node, so that the node's
// statement and the factory the statements hold do not include each other.
TQVXExprNodePtr TQVXStatementNodes::CreateSubquery(TQVXLexer& lexer, bool single_row, bool single_column) {
  return std::make_unique<TQVXExprNodeSubquery>(lexer, query_, single_row, single_column, depth_ + 1,
                                                effect_);
}

// ---- the outer row ----

bool TQVXExprNodeSubquery::TOuterRow::FindColumn(std::string_view table_name, std::string_view field_name,
                                                 bool visible_only, TQVXColumnInfo& info) {
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  return source != nullptr && source->FindColumn(table_name, field_name, visible_only, info);
}

const uint8_t* TQVXExprNodeSubquery::TOuterRow::CurrentRecordBuffer() {
  if (Record != nullptr) return Record;
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  return source != nullptr ? source->CurrentRecordBuffer() : nullptr;
}

void TQVXExprNodeSubquery::TOuterRow::GetColumnValue(TQVXVariant& value, int32_t field_no) {
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  if (source == nullptr) throw EQVXException(30196, "Dataset and AO not assigned");
  if (holding_ && field_no >= 0) return AnswerFromHold(*source, value, field_no);
  source->GetColumnValue(value, field_no);
}

bool TQVXExprNodeSubquery::TOuterRow::QueryItemGoesBy(std::string_view qualifier) {
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  return source != nullptr && source->QueryItemGoesBy(qualifier);
}

void TQVXExprNodeSubquery::TOuterRow::AnswerFromHold(TQVXColumnSource& source, TQVXVariant& value,
                                                     int32_t field_no) {
  const auto slot = static_cast<size_t>(field_no);
  if (slot >= held_.size()) {
    held_.resize(slot + 1);
    read_.resize(slot + 1, 0);
  }
  if (held_[slot] == nullptr) held_[slot] = std::make_unique<TQVXVariant>();
  TQVXVariant& held = *held_[slot];
  if (read_[slot] == 0) {
    held.Clear();
    source.GetColumnValue(held, field_no);
    read_[slot] = 1;
  } else {
    ++held_answers_;
  }
  value.Assign(held, true);
}

void TQVXExprNodeSubquery::TOuterRow::HoldValues(bool hold, bool lend_stamp) {
  holding_ = hold;
  hold_.Stamp = hold && lend_stamp ? ++last_stamp_ : 0;
  std::fill(read_.begin(), read_.end(), uint8_t{0});
}

std::string TQVXExprNodeSubquery::TOuterRow::ReadBlob(int32_t field_no, const uint8_t* record_buffer) {
  TQVXColumnSource* source = Source != nullptr ? Source : Outer;
  if (source == nullptr) throw EQVXException(30196, "Dataset and AO not assigned");
  return source->ReadBlob(field_no, record_buffer);
}

// ---- the node ----

TQVXExprNodeSubquery::TQVXExprNodeSubquery(TQVXLexer& lexer, TQVXDataSet& query, bool single_row,
                                           bool single_column, int32_t depth, TQVXStatementEffect effect)
    : TQVXExprNode(opNone, true, false),
      lexer_(lexer),
      query_(query),
      single_row_(single_row),
      single_column_(single_column),
      depth_(depth),
      command_index_(lexer.CurrentCommand()),
      token_position_(lexer.GetTokenPosition()),
      effect_(effect) {
  // The parse moves the lexer past the statement; it is kept as the form the builds copy.
  first_copy_ = KeepParse(std::make_unique<TQVXSQLUnion>(lexer_, query_, depth_, effect_));
  const std::vector<TToken>& tokens = lexer_.Command(command_index_).Tokens;
  const auto end = std::min(static_cast<size_t>(std::max(lexer_.GetTokenPosition(), 0)), tokens.size());
  const size_t begin = std::min(static_cast<size_t>(std::max(token_position_, 0)), end);
  for (size_t i = begin; i < end; ++i)
    calls_volatile_function_ = calls_volatile_function_ || IsVolatileFunction(tokens[i]);
  // The text as the answers kept across statements know it: the depth the statement stands at
  // and the shape its result must have, then each token's kind and text. A parameter's value, or a subquery
  // inside with a tree of its own, is not told by the text and the one table a kept tree reads.
  if (!calls_volatile_function_) {
    std::string text = std::to_string(depth_) + (single_row_ ? "r" : "") + (single_column_ ? "c;" : ";");
    int32_t selects = 0;
    bool keeps = true;
    for (size_t i = begin; i < end && keeps; ++i) {
      const TToken& token = tokens[i];
      if (token.Kind == tktParameter || (TokenIsKeyword(token, kwSelect) && ++selects > 1)) keeps = false;
      // The kind, the length (four bytes) and the text: no two token lists read alike.
      const auto size = static_cast<uint32_t>(token.Text.size());
      const char head[5] = {static_cast<char>(token.Kind), static_cast<char>(size),
                            static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                            static_cast<char>(size >> 24)};
      text.append(head, sizeof(head)).append(token.Text);
    }
    if (keeps) answers_text_ = std::move(text);
  }
  // Every name it reads binds inside it before any enclosing row is asked, wherever it stands,
  // when it needs no enclosing row where none is in reach and no qualifier in its text is the
  // real name of a table it reads under an alias.
  if (QualifiersBindInside(tokens, begin, end)) {
    // A statement whose conditions and select list need no enclosing row is not correlated.
    const auto selects = std::count_if(tokens.begin() + static_cast<std::ptrdiff_t>(begin),
                                       tokens.begin() + static_cast<std::ptrdiff_t>(end),
                                       [](const TToken& token) { return TokenIsKeyword(token, kwSelect); });
    is_correlated_ = !BindsWithNoRowInReach(selects == 1);
    first_copy_.reset();
    scope_closed_ = !is_correlated_;
  } else {
    // The scope stays open whatever a build without enclosing rows would find, and a binding to
    // an operator's rows (Bind) finds whether the statement reads them: that build waits until
    // a question of correlation comes without such a binding (SettleCorrelation). The first
    // build takes the copy of the parse made above.
    correlation_pending_ = true;
  }
}

TQVXExprNodeSubquery::TQVXExprNodeSubquery(const TQVXExprNodeSubquery& other, int)
    : TQVXExprNode(opNone, true, false),
      lexer_(other.lexer_),
      query_(other.query_),
      single_row_(other.single_row_),
      single_column_(other.single_column_),
      depth_(other.depth_),
      command_index_(other.command_index_),
      token_position_(other.token_position_),
      effect_(other.effect_),
      calls_volatile_function_(other.calls_volatile_function_),
      is_correlated_(other.is_correlated_),
      correlation_pending_(other.correlation_pending_),
      scope_closed_(other.scope_closed_),
      scope_from_text_(other.scope_from_text_),
      outer_ao_(other.outer_ao_),
      described_(other.described_),
      data_type_(other.data_type_),
      data_size_(other.data_size_) {
  outer_row_.Source = other.outer_row_.Source;
  outer_row_.Outer = other.outer_row_.Outer;
  outer_row_.Record = other.outer_row_.Record;
  answers_text_ = other.answers_text_;
}

TQVXExprNodeSubquery::~TQVXExprNodeSubquery() = default;

TQVXExprNodePtr TQVXExprNodeSubquery::Clone() const {
  return TQVXExprNodePtr(new TQVXExprNodeSubquery(*this, 0));
}

std::unique_ptr<TQVXSQLUnion> TQVXExprNodeSubquery::ParseStatement() const {
  if (first_copy_ != nullptr) return std::move(first_copy_);
  if (parsed_ != nullptr) {
    if (std::unique_ptr<TQVXSQLUnion> copy = parsed_->CloneParsed()) return copy;
  }
  if (parse_not_kept_) return ParseText();
  return KeepParse(ParseText());
}

std::unique_ptr<TQVXSQLUnion> TQVXExprNodeSubquery::KeepParse(std::unique_ptr<TQVXSQLUnion> statement) const {
  std::unique_ptr<TQVXSQLUnion> copy = statement->CloneParsed();
  if (copy == nullptr) {
    parse_not_kept_ = true;
    return statement;
  }
  parsed_ = std::move(statement);
  return copy;
}

std::unique_ptr<TQVXSQLUnion> TQVXExprNodeSubquery::ParseText() const {
  TLexerPlace place(lexer_);
  if (!lexer_.SetCurrentCommand(command_index_)) throw EQVXException(30161, "Blank SQL command");
  lexer_.SetTokenPosition(token_position_);
  return std::make_unique<TQVXSQLUnion>(lexer_, query_, depth_, effect_);
}

bool TQVXExprNodeSubquery::ReadsEnclosingRow() {
  // The columns of the enclosing row, counted when the statement asks for one.
  if (outer_row_.Source == nullptr && outer_row_.Outer == nullptr) return false;
  if (ScopeKnownFromText()) return false;
  TQVXColumnFindProbe probe(outer_row_, TQVXColumnFindProbe::TFurtherOut::PassedOn);
  std::unique_ptr<TQVXSQLUnion> statement = ParseStatement();
  std::unique_ptr<TQVXAO> root = statement->BuildOperatorTree(query_, true, nullptr, &probe, true);
  // The probe finds the enclosing row's columns as the row itself does: the tree describes the
  // first column as a build for DescribeFirstColumn would, and spares it that build.
  if (!described_ && root->VisibleColumns().Count() > 0) DescribeFirstColumnOf(*root);
  return probe.AnyFound();
}

bool TQVXExprNodeSubquery::ScopeKnownFromText() {
  if (!scope_closed_ || !query_.EngineOptions().SubqueryScopeFromText) return false;
  scope_from_text_ = true;
  return true;
}

void TQVXExprNodeSubquery::CheckCorrelation() {
  if (correlation_checked_) return;
  correlation_checked_ = true;
  if (!is_correlated_) is_correlated_ = ReadsEnclosingRow();
  SettleCorrelation();
}

void TQVXExprNodeSubquery::SettleCorrelation() {
  if (!correlation_pending_) return;
  correlation_pending_ = false;
  // A statement that reads an enclosing row is correlated whatever else it needs.
  if (!is_correlated_) is_correlated_ = !CanEvaluateIn(nullptr, nullptr, nullptr, false);
}

TQVXTable& TQVXExprNodeSubquery::Run(TQVXColumnSource& row) {
  return *Run(row, false, TPart::FirstColumn);
}

TQVXTable* TQVXExprNodeSubquery::Run(TQVXColumnSource& row, bool stream, TPart part) {
  CheckCorrelation();
  // The values read as the tree made them serve the value set alone: any other part runs again.
  if (has_run_ && !is_correlated_ && statement_ != nullptr &&
      (!value_set_streamed_ || part == TPart::ValueSet))
    return value_set_streamed_ ? nullptr : statement_->GetResultDataSet();
  value_set_streamed_ = false;
  // The outer columns hold still for the run; a statement calling something volatile is left to
  // read them at each ask, as it reads everything else.
  const TQVXEngineOptions& options = query_.EngineOptions();
  outer_row_.HoldValues(is_correlated_ && !calls_volatile_function_ && options.SubqueryOuterValuesHeld,
                        options.OuterValuesKeptByReferences);
  rtl::ScopeExit release_values([this] { outer_row_.HoldValues(false, false); });
  if (!tree_kept_) statement_.reset();
  has_run_ = false;
  cache_valid_ = false;
  ++run_count_;
  // A run that fails leaves no tree to run again: what it holds may be half read.
  rtl::ScopeGuard forget_tree([this] { tree_kept_ = false; });
  bool ran = false;
  if (stream) {
    // The node's answer for part, taken from the root as it makes its rows.
    class TReader final : public TQVXResultStreamReader {
     public:
      TReader(TQVXExprNodeSubquery& node, TPart part) : node_(node), part_(part) {}
      bool Streamed = false;
      bool Answered = false;
      bool Accepts(const TQVXAO& root) override { return node_.StreamAccepts(root, part_); }
      void Read(TQVXAO& root) override {
        Streamed = true;
        Answered = node_.ReadStream(root, part_);
      }

     private:
      TQVXExprNodeSubquery& node_;
      TPart part_;
    };
    TReader reader(*this, part);
    Execute(row, &reader);
    ran = true;
    const bool streamed = reader.Streamed;
    if (streamed && reader.Answered) {
      has_run_ = true;
      ++streamed_runs_;
      CheckResultShape(streamed_.FieldCount, streamed_.HasRows, streamed_second_row_);
      forget_tree.Dismiss();
      return nullptr;
    }
    // The root stored its rows after all; or the first row holds a value the result table
    // would have changed: the statement (reading tables only, calling nothing volatile) runs
    // again and stores them.
    if (streamed) {
      tree_kept_ = false;
      statement_.reset();
      ran = false;
    }
  }
  if (!ran) Execute(row, nullptr);
  TQVXTable* result = statement_->GetResultDataSet();
  if (result == nullptr) throw EQVXException(20001, "Error creating table handle");
  has_run_ = true;
  bool has_rows = false;
  bool has_second_row = false;
  if (single_row_) {
    result->First();
    has_rows = !result->Eof();
    if (has_rows) {
      result->Next();
      has_second_row = !result->Eof();
    }
  }
  CheckResultShape(result->Fields().Count(), has_rows, has_second_row);
  forget_tree.Dismiss();
  return result;
}

void TQVXExprNodeSubquery::Execute(TQVXColumnSource& row, TQVXResultStreamReader* reader) {
  if (tree_kept_ && statement_ != nullptr && TreeServes(row)) {
    statement_->SetStreamReader(reader);
    bool again = false;
    {
      // The reader lives for this run only.
      rtl::ScopeExit forget_reader([this] { statement_->SetStreamReader(nullptr); });
      again = statement_->ExecuteAgain();
    }
    if (again) {
      ++kept_tree_runs_;
      return;
    }
  }
  tree_kept_ = false;
  scope_tree_run_ = scope_tree_run_ || checked_ != nullptr;
  statement_ = checked_ != nullptr ? std::move(checked_) : ParseStatement();
  // Its result table comes from, and goes back to, those the query's database keeps, so that the
  // next run of this subquery (or of another of the same columns) does not create and describe a
  // new one.
  if (query_.EngineOptions().KeptSubqueryResultTables && query_.Database() != nullptr)
    statement_->SetResultTableKeeper(&query_.Database()->ResultTables());
  statement_->SetStreamReader(reader);
  {
    rtl::ScopeExit forget_reader([this] { statement_->SetStreamReader(nullptr); });
    bool read_only = true;
    statement_->ExecuteWithin(query_, true, true, read_only, outer_ao_, &row);
  }
  // The tree reads the outer row's values as they stand at each run: it may serve the next run
  // where nothing it reads may change between two runs.
  tree_kept_ = is_correlated_ && effect_ == TQVXStatementEffect::ReadsOnly && !calls_volatile_function_ &&
               query_.EngineOptions().SubqueryTreeKept && statement_->CanExecuteAgain();
  if (tree_kept_) {
    kept_row_ = &row;
    LentBuffers(row, kept_buffers_);
  }
}

bool TQVXExprNodeSubquery::TreeServes(TQVXColumnSource& row) {
  if (&row != kept_row_ || !query_.EngineOptions().SubqueryTreeKept) return false;
  // A column reference bound to a row that lends a record buffer reads that buffer.
  LentBuffers(row, lent_buffers_);
  return lent_buffers_ == kept_buffers_;
}

void TQVXExprNodeSubquery::LentBuffers(TQVXColumnSource& row, std::vector<const uint8_t*>& buffers) {
  buffers.clear();
  for (TQVXColumnSource* source = &row; source != nullptr; source = source->EnclosingSource())
    buffers.push_back(source->CurrentRecordBuffer());
}

void TQVXExprNodeSubquery::CheckResultShape(int32_t field_count, bool has_rows, bool has_second_row) const {
  if (single_column_ && field_count != 1)
    throw EQVXException(20246, "Subquery must have only one result field, but subquery's FieldCount=%d",
                        {field_count});
  if (single_row_) {
    if (!has_rows) throw EQVXException(20249, "Subquery must have one row, but it contains 0 rows");
    if (has_second_row) throw EQVXException(20247, "Subquery must have only one row");
  }
}

// ---- the answer read off the operator tree ----

bool TQVXExprNodeSubquery::StreamsAnswer(TPart part) {
  if (part == TPart::FirstColumn || stream_refused_) return false;
  CheckCorrelation();
  if (part == TPart::ValueSet) {
    // The value set's own guards (ValueSetOf) hold for the rows read as they are made.
    const TQVXEngineOptions& options = query_.EngineOptions();
    return !is_correlated_ && effect_ == TQVXStatementEffect::ReadsOnly && !calls_volatile_function_ &&
           options.SubqueryValueSet && options.SubqueryValueSetStreamed;
  }
  return is_correlated_ && effect_ == TQVXStatementEffect::ReadsOnly && !calls_volatile_function_ &&
         query_.EngineOptions().SubqueryStream;
}

bool TQVXExprNodeSubquery::StreamAccepts(const TQVXAO& root, TPart part) const {
  // The result table would show the select list's columns, each under its name: the streamed
  // row gives the same columns only where every one of them is stored and named (a base table
  // shows its select list only where it is expanded).
  const TQVXIntegerArray& visible = root.VisibleColumns();
  if (visible.Count() == 0 || (root.IsBaseTable() && !root.SelectListExpanded())) return false;
  for (int32_t p = 0; p < visible.Count(); ++p) {
    const TQVXFieldLink& link = root.Link(visible[p]);
    if (link.Hidden || link.DisplayName.empty()) return false;
    // A value is kept as the table would give it back only where it is a number of the
    // column's own type (KeepFirstRow); a text, a date or a BLOB is stored and read back. The
    // value set keeps the first column's values only.
    if ((part == TPart::FirstRow || (part == TPart::ValueSet && p == 0)) &&
        !IsNumericBaseType(FieldTypeToBaseType(link.FieldType)))
      return false;
  }
  return true;
}

bool TQVXExprNodeSubquery::ReadStream(TQVXAO& root, TPart part) {
  if (part == TPart::ValueSet) return ReadStreamedValueSet(root);
  const TQVXIntegerArray& visible = root.VisibleColumns();
  streamed_ = TQVXSubqueryResultCache::TEntry();
  streamed_.FieldCount = visible.Count();
  streamed_.HasRowsKept = true;
  streamed_.FirstRowKept = part == TPart::FirstRow;
  while (stream_row_.size() < static_cast<size_t>(root.LinkCount()))
    stream_row_.push_back(std::make_unique<TQVXVariant>());
  int64_t rows = 0;
  if (root.IsBaseTable()) {
    // The table's own rows, read as the result would be read: the first row, and the second
    // where one row is asked for.
    root.First();
    if (!root.Eof()) {
      ++rows;
      if (part == TPart::FirstRow) {
        for (int32_t p = 0; p < visible.Count(); ++p)
          root.GetFieldValue(*stream_row_[static_cast<size_t>(visible[p])], visible[p], true);
        if (!KeepFirstRow(root)) return false;
      }
      if (single_row_) {
        root.Next();
        if (!root.Eof()) ++rows;
      }
    }
  } else if (part == TPart::HasRows && CountsStreamedRows(root, rows)) {
    ++counted_runs_;
  } else {
    for (root.First(); !root.Eof(); root.Next()) {
      ++rows;
      // Every column the result table would store, read once and in the order it would be.
      for (int32_t i = 0; i < root.LinkCount(); ++i)
        if (!root.Link(i).Hidden) root.GetFieldValue(*stream_row_[static_cast<size_t>(i)], i, true);
      if (rows == 1 && part == TPart::FirstRow && !KeepFirstRow(root)) return false;
    }
  }
  streamed_.HasRows = rows > 0;
  streamed_.FirstRowFound = rows > 0;
  streamed_second_row_ = rows > 1;
  return true;
}

bool TQVXExprNodeSubquery::ReadStreamedValueSet(TQVXAO& root) {
  const TQVXIntegerArray& visible = root.VisibleColumns();
  const int32_t first = visible[0];
  const TQVXFieldLink& link = root.Link(first);
  const TQVXBaseDataType stored = FieldTypeToBaseType(link.FieldType);
  const int64_t limit = query_.EngineOptions().SubqueryValueSetBytes;
  auto set = std::make_unique<TQVXSubqueryValueSet>(limit);
  TStreamedValues values;
  values.FieldType = link.FieldType;
  values.Stored = stored;
  values.Size = BaseTypeSize(stored, link.Size);
  // What a kept column of the values would take, held to the same limit.
  int64_t kept_bytes = 0;
  while (stream_row_.size() < static_cast<size_t>(root.LinkCount()))
    stream_row_.push_back(std::make_unique<TQVXVariant>());
  TQVXVariant& value = *stream_row_[static_cast<size_t>(first)];
  int64_t rows = 0;
  bool refused = false;
  const auto take = [&](TQVXVariant& read) {
    ++rows;
    // The table keeps a number of the column's own type and size byte for byte (a null reads
    // back without a type); any other value it converts, and the set keys what it reads back.
    if (read.IsNull()) {
      read.Clear();
      values.HasNull = true;
      kept_bytes += TQVXKeptValues::BytesOfValue(true, 0);
    } else if (read.BaseType() != stored || read.DataSize() != FixedBaseTypeSize(stored) ||
               read.DataSize() != values.Size) {
      refused = true;
      return false;
    } else {
      values.Bytes.append(reinterpret_cast<const char*>(read.Data()), static_cast<size_t>(read.DataSize()));
      kept_bytes += TQVXKeptValues::BytesOfValue(false, read.DataSize());
    }
    if (!set->Add(read) || kept_bytes > limit) {
      refused = true;
      return false;
    }
    return true;
  };
  const bool searched = SearchValueSetRows(root, first, take);
  if (!searched) {
    for (root.First(); !root.Eof(); root.Next()) {
      if (root.IsBaseTable()) {
        // The table is its own result: the value set reads its first shown field.
        root.GetFieldValue(value, first, true);
      } else {
        // Every column the result table would store, read once and in the order it would be.
        for (int32_t i = 0; i < root.LinkCount(); ++i)
          if (!root.Link(i).Hidden) root.GetFieldValue(*stream_row_[static_cast<size_t>(i)], i, true);
      }
      if (!take(value)) break;
    }
  }
  if (refused) {
    stream_refused_ = true;
    return false;
  }
  streamed_ = TQVXSubqueryResultCache::TEntry();
  streamed_.FieldCount = visible.Count();
  streamed_.HasRows = rows > 0;
  streamed_second_row_ = rows > 1;
  value_set_ = std::move(set);
  streamed_values_ = std::move(values);
  streamed_column_.reset();
  value_set_run_ = run_count_;
  value_set_streamed_ = true;
  if (searched) ++searched_runs_;
  return true;
}

bool TQVXExprNodeSubquery::SearchValueSetRows(TQVXAO& root, int32_t link_no,
                                              const std::function<bool(TQVXVariant&)>& take) {
  if (!root.IsBaseTable() || !query_.EngineOptions().SubqueryValueSetSearched) return false;
  TQVXTable* table = root.ResultTable();
  TQVXLocalCursor* cursor = table != nullptr ? table->Cursor() : nullptr;
  TQVXTableData* table_data = cursor != nullptr ? cursor->AttachedTableData() : nullptr;
  if (table_data == nullptr || table_data->FieldManager() == nullptr) return false;
  // The shown column is the table's field as it is: the record's bytes are what a step reads.
  const TQVXFieldLink& link = root.Link(link_no);
  if (link.IsExpression || link.IsAggregate || link.SourceDataSet != table) return false;
  const TQVXFieldDefs& defs = table_data->FieldManager()->FieldDefs();
  if (link.SourceFieldNo < 0 || link.SourceFieldNo >= defs.GetCount()) return false;
  const TQVXFieldDef& def = *defs.GetFieldDef(link.SourceFieldNo);
  if (IsBlobBaseType(def.BaseType())) return false;
  const TQVXRowField field = TQVXRowField::InRecord(link.SourceFieldNo, def);
  TQVXVariant value;
  // A value the set refuses ends the set: the records after it are not read into it. The walk's
  // record ids it holds stay within the set's own limit of bytes.
  bool going = true;
  const int64_t hit_limit = std::max<int64_t>(
      1, query_.EngineOptions().SubqueryValueSetBytes / static_cast<int64_t>(sizeof(TQVXRecordID)));
  return table_data->VisitQualifyingRecords(
      *cursor,
      [&](const uint8_t* row) {
        if (!going) return;
        if (field.IsNull(row)) {
          value.Clear();
        } else {
          // Lent for the one call: take copies what it keeps.
          value.BorrowData(field.Data(row), field.Size(), field.Type());
        }
        going = take(value);
      },
      hit_limit);
}

int TQVXExprNodeSubquery::StreamedContains(const TQVXVariant& value, bool quantified) {
  TQVXSubqueryValueSet& set = *value_set_;
  if (set.Empty()) return 0;
  if (value.IsNull()) return -1;
  const TQVXSubqueryValueSet::TMatch match = set.Match(value);
  if (match == TQVXSubqueryValueSet::TMatch::Found) return 1;
  if (match == TQVXSubqueryValueSet::TMatch::NotFound) return set.HasNull() ? -1 : 0;
  // A probe whose type does not pair surely with the numbers: the values searched as the result
  // would be (by Locate for IN, by LocateByComparison for = ANY and <> ALL).
  ++search_count_;
  TQVXKeptColumn& column = StreamedColumn();
  if (quantified ? column.AnyCompares(opEqual, value) : column.Contains(value)) return 1;
  return column.HasNull() ? -1 : 0;
}

TQVXKeptColumn& TQVXExprNodeSubquery::StreamedColumn() {
  if (streamed_column_ != nullptr) return *streamed_column_;
  const TStreamedValues& values = streamed_values_;
  auto column = std::make_unique<TQVXKeptColumn>(values.FieldType, values.Size);
  // The values' order and repeats change no answer: a search asks whether any value matches.
  TQVXVariant value;
  if (values.HasNull) column->Append(value);
  const auto size = static_cast<size_t>(values.Size);
  for (size_t at = 0; size > 0 && at + size <= values.Bytes.size(); at += size) {
    value.BorrowData(values.Bytes.data() + at, values.Size, values.Stored);
    column->Append(value);
  }
  streamed_column_ = std::move(column);
  return *streamed_column_;
}

bool TQVXExprNodeSubquery::CountsStreamedRows(TQVXAO& root, int64_t& rows) {
  if (!query_.EngineOptions().StreamedRowsCounted) return false;
  auto* projection = dynamic_cast<TQVXAOTableExpr*>(&root);
  return projection != nullptr && projection->CountRowsBySearch(rows);
}

bool TQVXExprNodeSubquery::KeepFirstRow(TQVXAO& root) {
  const TQVXIntegerArray& visible = root.VisibleColumns();
  for (int32_t p = 0; p < visible.Count(); ++p) {
    TQVXVariant& value = *stream_row_[static_cast<size_t>(visible[p])];
    if (value.IsNull()) {
      // A stored null reads back without a type.
      value.Clear();
    } else {
      // The table keeps a number of the column's own type and size byte for byte; any other
      // value it converts. Such a node stores its results from now on.
      const TQVXBaseDataType stored = FieldTypeToBaseType(root.Link(visible[p]).FieldType);
      if (!IsNumericBaseType(stored) || value.BaseType() != stored ||
          value.DataSize() != FixedBaseTypeSize(stored)) {
        stream_refused_ = true;
        return false;
      }
    }
    streamed_.FirstRow.Append(value);
  }
  return true;
}

bool TQVXExprNodeSubquery::KeepStreamed(TPart part, TQVXSubqueryResultCache::TEntry& entry) {
  if (part == TPart::HasRows) {
    if (!cache_->Take(1)) return false;
    entry.HasRows = streamed_.HasRows;
    entry.HasRowsKept = true;
    return true;
  }
  if (!cache_->Take(streamed_.FirstRow.Bytes())) return false;
  entry.FieldCount = streamed_.FieldCount;
  entry.FirstRowFound = streamed_.FirstRowFound;
  // The stream's row is read afresh at the next run: the entry takes it over.
  entry.FirstRow = std::move(streamed_.FirstRow);
  entry.FirstRowKept = true;
  return true;
}

// ---- the cache of a correlated subquery ----

bool TQVXExprNodeSubquery::UsesCache() {
  if (!cache_decided_) {
    cache_decided_ = true;
    CheckCorrelation();
    const TQVXEngineOptions& options = query_.EngineOptions();
    if (is_correlated_ && effect_ == TQVXStatementEffect::ReadsOnly && !calls_volatile_function_ &&
        options.SubqueryResultCache)
      cache_ = std::make_unique<TQVXSubqueryResultCache>(options.SubqueryResultCacheBytes);
  }
  return cache_ != nullptr;
}

TQVXSubqueryKeyedPass* TQVXExprNodeSubquery::KeyedPass(TQVXKeyedForm form) {
  if (!keyed_decided_) {
    keyed_decided_ = true;
    CheckCorrelation();
    // The cache's guards: rows that may change, or answers that may, between two evaluations.
    const TQVXEngineOptions& options = query_.EngineOptions();
    if (is_correlated_ && effect_ == TQVXStatementEffect::ReadsOnly && !calls_volatile_function_ &&
        options.SubqueryKeyedAnswers) {
      keyed_ = TQVXSubqueryKeyedPass::Make([this] { return ParseStatement(); }, form, query_, outer_row_,
                                           options.SubqueryKeyedAnswerBytes);
      keyed_form_ = form;
      if (keyed_ != nullptr) ++run_count_;
      if (keyed_ != nullptr && keyed_->Streamed()) ++streamed_runs_;
    }
  }
  return keyed_ != nullptr && keyed_form_ == form ? keyed_.get() : nullptr;
}

TQVXExprNodeSubquery::TAnswerSource TQVXExprNodeSubquery::Answer(TPart part) {
  const bool stream = StreamsAnswer(part);
  if (!UsesCache()) {
    TQVXTable* result = Run(outer_row_, stream, part);
    return result != nullptr ? TAnswerSource{nullptr, result} : TAnswerSource{&streamed_, nullptr};
  }
  // Columns noted by a run that failed (or a new binding): no key written before may serve.
  if (outer_key_.TakeGrowth()) cache_->Clear();
  outer_key_.WriteKey(key_);
  TQVXSubqueryResultCache::TEntry* entry = cache_->Find(key_);
  if (entry != nullptr) {
    const bool held = part == TPart::HasRows    ? entry->HasRowsKept
                      : part == TPart::FirstRow ? entry->FirstRowKept
                                                : entry->Column != nullptr;
    if (held) return {entry, nullptr};
  }
  TQVXKeptSubqueryAnswers::TState state;
  if (TQVXKeptSubqueryAnswers* kept = KeptAnswers(part, state)) {
    TQVXSubqueryResultCache::TEntry* answer = kept->Find(Binding(), state, key_);
    if (answer != nullptr && (part == TPart::HasRows ? answer->HasRowsKept : answer->FirstRowKept)) {
      ++kept_answer_hits_;
      return {answer, nullptr};
    }
  }
  // The run notes the outer columns the statement reads. Where it found one not noted before,
  // the keys written so far lack it: what they hold is dropped, and the row's key is written
  // anew.
  TQVXTable* result = Run(outer_key_.Watch(outer_row_), stream, part);
  if (outer_key_.TakeGrowth()) {
    cache_->Clear();
    outer_key_.WriteKey(key_);
    entry = nullptr;
  }
  if (entry == nullptr) entry = cache_->FindOrAdd(key_);
  if (result == nullptr) {
    if (entry == nullptr || !KeepStreamed(part, *entry)) return {&streamed_, nullptr};
  } else if (entry == nullptr || !Keep(part, *result, *entry)) {
    return {nullptr, result};
  }
  KeepAcrossStatements(part, *entry);
  return {entry, nullptr};
}

TQVXKeptSubqueryAnswers* TQVXExprNodeSubquery::KeptAnswers(TPart part,
                                                           TQVXKeptSubqueryAnswers::TState& state) {
  // The text and the one table the kept tree reads tell the answer, under the cache's guards
  // (UsesCache); the parts kept are those read without a result.
  if (answers_text_.empty() || (part != TPart::HasRows && part != TPart::FirstRow) || !tree_kept_ ||
      statement_ == nullptr || query_.Database() == nullptr || !query_.EngineOptions().SubqueryAnswersKept ||
      !statement_->CanExecuteAgain())
    return nullptr;
  // A table of the query's own database, whose file stays open (and counts its commits) while
  // the answers are kept with that database.
  TQVXTable* table = statement_->TableReadAgain();
  if (table == nullptr || table->Cursor() == nullptr ||
      &table->Cursor()->LocalSession() != query_.Database()->EngineSession())
    return nullptr;
  const std::optional<TQVXKeptSubqueryAnswers::TState> now = TQVXKeptSubqueryAnswers::StateOf(*table);
  if (!now) return nullptr;
  state = *now;
  return &TQVXKeptSubqueryAnswers::Of(*query_.Database());
}

void TQVXExprNodeSubquery::KeepAcrossStatements(TPart part, const TQVXSubqueryResultCache::TEntry& entry) {
  TQVXKeptSubqueryAnswers::TState state;
  if (TQVXKeptSubqueryAnswers* kept = KeptAnswers(part, state))
    kept->Keep(Binding(), state, key_, entry, query_.EngineOptions().KeptSubqueryAnswerBytes);
}

const std::string& TQVXExprNodeSubquery::Binding() {
  if (binding_version_ != outer_key_.NamesVersion()) {
    binding_version_ = outer_key_.NamesVersion();
    binding_ = answers_text_;
    binding_ += '\0';
    binding_ += outer_key_.Names();
  }
  return binding_;
}

bool TQVXExprNodeSubquery::Keep(TPart part, TQVXTable& result, TQVXSubqueryResultCache::TEntry& entry) {
  TQVXVariant value;
  result.First();
  switch (part) {
    case TPart::HasRows:
      if (!cache_->Take(1)) return false;
      entry.HasRows = !result.Eof();
      entry.HasRowsKept = true;
      return true;
    case TPart::FirstRow: {
      TQVXKeptValues row;
      const int32_t count = result.Fields().Count();
      const bool found = !result.Eof();
      for (int32_t i = 0; found && i < count; ++i) {
        result.GetFieldValue(value, i, false);
        row.Append(value);
      }
      if (!cache_->Take(row.Bytes())) return false;
      entry.FieldCount = count;
      entry.FirstRowFound = found;
      entry.FirstRow = std::move(row);
      entry.FirstRowKept = true;
      return true;
    }
    case TPart::FirstColumn:
    case TPart::ValueSet: {
      // The column is searched with the conditions the result's cursor would be searched with,
      // which read a BLOB column through the table: such a column is not kept.
      TQVXLocalCursor* cursor = result.Cursor();
      if (cursor == nullptr || result.Fields().Count() < 1) return false;
      const TQVXFieldDefs& visible = cursor->VisibleFieldDefs();
      const int32_t table_field = visible.GetCount() > 0 ? visible.GetFieldDef(0)->TableFieldNo() : 0;
      if (table_field < 0 || table_field >= cursor->FieldDefs().GetCount()) return false;
      const TQVXFieldDef& def = *cursor->FieldDefs().GetFieldDef(table_field);
      if (IsBlobBaseType(def.BaseType())) return false;
      const TQVXEngineOptions& options = query_.EngineOptions();
      auto column = std::make_unique<TQVXKeptColumn>(
          def.FieldType(), def.BufferSize(), options.KeptColumnValueSet ? options.SubqueryValueSetBytes : 0);
      // A result too large for the room left is not read to its end.
      for (; !result.Eof(); result.Next()) {
        result.GetFieldValue(value, 0, false);
        column->Append(value);
        if (column->Bytes() > cache_->Room()) return false;
      }
      if (!cache_->Take(column->Bytes())) return false;
      entry.Column = std::move(column);
      return true;
    }
  }
  return false;
}

bool TQVXExprNodeSubquery::SearchKeptColumn(TQVXSubqueryResultCache::TEntry& entry, uint8_t operator_code,
                                            const TQVXVariant& value) {
  asked_key_.assign(1, static_cast<char>(operator_code));
  TQVXKeptValues::AppendValue(asked_key_, value);
  const auto kept = entry.Answers.find(asked_key_);
  if (kept != entry.Answers.end()) return kept->second;
  ++search_count_;
  const bool found = operator_code == opNone ? entry.Column->Contains(value)
                                             : entry.Column->AnyCompares(operator_code, value);
  if (cache_->Take(static_cast<int64_t>(asked_key_.size()) + TQVXSubqueryResultCache::kAnswerOverhead))
    entry.Answers.emplace(asked_key_, found);
  return found;
}

// ---- the answers ----

TQVXVariant* TQVXExprNodeSubquery::GetValue() {
  if (TQVXSubqueryKeyedPass* keyed = KeyedPass(TQVXKeyedForm::CountAll)) {
    if (const std::optional<int64_t> rows = keyed->Rows()) {
      // COUNT(*)'s own type.
      value_.SetAsInteger(static_cast<int32_t>(*rows));
      return &value_;
    }
  }
  // An uncorrelated result stands until the statement runs again: its value, read once, serves
  // every evaluation until then where nothing the statement does may change what it reads.
  if (!is_correlated_ && has_run_ && value_read_run_ == run_count_) return &value_;
  const TAnswerSource answer = Answer(TPart::FirstRow);
  if (answer.Entry != nullptr) {
    if (answer.Entry->FirstRowFound) {
      answer.Entry->FirstRow.Read(0, value_, true);
    } else {
      value_.SetNull();
    }
    return &value_;
  }
  TQVXTable& result = *answer.Result;
  value_read_run_ = 0;
  result.First();
  if (result.Eof()) {
    value_.SetNull();
  } else {
    result.GetFieldValue(value_, 0, false);
  }
  if (!is_correlated_ && effect_ == TQVXStatementEffect::ReadsOnly && !calls_volatile_function_)
    value_read_run_ = run_count_;
  return &value_;
}

void TQVXExprNodeSubquery::FetchRow() {
  const TAnswerSource answer = Answer(TPart::FirstRow);
  const size_t count = static_cast<size_t>(answer.Entry != nullptr ? answer.Entry->FieldCount
                                                                   : answer.Result->Fields().Count());
  while (row_values_.size() < count) row_values_.push_back(std::make_unique<TQVXVariant>());
  row_values_.resize(count);
  if (answer.Entry != nullptr) {
    for (size_t i = 0; i < count; ++i) {
      if (answer.Entry->FirstRowFound) {
        answer.Entry->FirstRow.Read(static_cast<int32_t>(i), *row_values_[i], true);
      } else {
        row_values_[i]->SetNull();
      }
    }
    return;
  }
  TQVXTable& result = *answer.Result;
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
  if (index < 0 || static_cast<size_t>(index) >= row_values_.size()) return nullptr;
  return row_values_[static_cast<size_t>(index)].get();
}

void TQVXExprNodeSubquery::Bind(TQVXColumnSource* source, TQVXColumnSource* outer) {
  outer_row_.Source = source;
  outer_row_.Outer = outer;
  outer_row_.Record = nullptr;
  // Other rows: the outer columns are found anew, and nothing kept for the old ones serves.
  outer_key_.Reset();
  if (cache_ != nullptr) cache_->Clear();
  outer_ao_ = dynamic_cast<TQVXAO*>(source);
  // A tree built over the rows before reads their columns.
  tree_kept_ = false;
  // An operator keeps only the columns something reads once it stores its rows: the columns of
  // the enclosing row that the statement reads are looked up now, which keeps them in view of
  // the operator before its children store their rows, and not at the first run, when the
  // children may be gone.
  keyed_decided_ = false;
  keyed_.reset();
  if (outer_ao_ != nullptr) {
    correlation_checked_ = true;
    if (ReadsEnclosingRow()) is_correlated_ = true;
    SettleCorrelation();
  }
}

void TQVXExprNodeSubquery::SetRecordBuffer(const uint8_t* record_buffer, bool is_outer) {
  if (!is_outer) outer_row_.Record = record_buffer;
}

void TQVXExprNodeSubquery::DescribeFirstColumn() {
  if (described_) return;
  std::unique_ptr<TQVXSQLUnion> statement = ParseStatement();
  // The select list may read the enclosing row: the node's, where it is bound to one.
  const bool bound = outer_row_.Source != nullptr || outer_row_.Outer != nullptr;
  std::unique_ptr<TQVXAO> root =
      statement->BuildOperatorTree(query_, true, nullptr, bound ? &outer_row_ : nullptr, true);
  DescribeFirstColumnOf(*root);
}

void TQVXExprNodeSubquery::DescribeFirstColumnOf(const TQVXAO& root) {
  const int32_t field_no = root.GetSelectFieldNo(0);
  data_type_ = root.GetFieldType(field_no);
  data_size_ = root.GetFieldSize(field_no);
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

bool TQVXExprNodeSubquery::CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao,
                                         TQVXColumnSource* cursor, bool /*visible_only*/) {
  // Its names bind inside it, whatever rows are in reach.
  if (ScopeKnownFromText()) return true;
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
    bool QueryItemGoesBy(std::string_view qualifier) override { return own_.QueryItemGoesBy(qualifier); }

   private:
    TQVXColumnSource& own_;
    TQVXColumnSource* next_;
  };
  auto* enclosing_operator = dynamic_cast<TQVXAO*>(outer_ao);
  std::unique_ptr<TEnclosingRows> rows;
  if (enclosing_operator != nullptr) rows = std::make_unique<TEnclosingRows>(*enclosing_operator, cursor);
  TQVXColumnSource* enclosing = rows ? rows.get() : cursor;
  // The operator the node would be evaluated in is the statement's nearest enclosing row: its
  // select list binds there first, as its conditions look there first.
  auto* own_operator = dynamic_cast<TQVXAO*>(ao);
  std::unique_ptr<TEnclosingRows> own_rows;
  if (own_operator != nullptr) {
    own_rows = std::make_unique<TEnclosingRows>(*own_operator, enclosing);
    enclosing = own_rows.get();
  }
  std::unique_ptr<TQVXSQLUnion> statement = ParseStatement();
  const std::unique_ptr<TQVXAO> root = BuildWithin(*statement, query_, own_operator, enclosing);
  return root != nullptr && statement->ConditionsResolved();
}

bool TQVXExprNodeSubquery::BindsWithNoRowInReach(bool one_select) {
  std::unique_ptr<TQVXSQLUnion> statement = ParseStatement();
  std::unique_ptr<TQVXAO> root = BuildWithin(*statement, query_, nullptr, nullptr);
  if (root == nullptr || !statement->ConditionsResolved()) return false;
  if (one_select && FirstRunTakesTree(*statement)) {
    if (root->VisibleColumns().Count() > 0) DescribeFirstColumnOf(*root);
    statement->SetBuiltTree(std::move(root));
    checked_ = std::move(statement);
  }
  return true;
}

bool TQVXExprNodeSubquery::FirstRunTakesTree(const TQVXSQLUnion& statement) const {
  // Only the outermost statement's own subqueries: a deeper one stands in a parse that a copy
  // may run in its place. A statement that changes tables or calls a function whose value
  // changes is built at its run, as is one whose database another process shares (its build
  // waits for their write locks).
  if (!query_.EngineOptions().SubqueryScopeTreeRun || depth_ != 1 ||
      effect_ != TQVXStatementEffect::ReadsOnly || calls_volatile_function_)
    return false;
  // Built with no row in reach, a join may be put in another order than a build over the
  // enclosing row would put it in: one base table only.
  const TQVXSQLSelect* select = statement.SingleSelect();
  if (select == nullptr || select->FromCount() != 1 || select->From(0).Kind != TQVXFromReference::rkBaseTable)
    return false;
  int32_t session_id = 0;
  return MultiUserDatabaseOf(query_, session_id) == nullptr;
}

bool TQVXExprNodeSubquery::HasRows() {
  if (TQVXSubqueryKeyedPass* keyed = KeyedPass(TQVXKeyedForm::Exists)) {
    if (const std::optional<bool> has_rows = keyed->HasRows()) return *has_rows;
  }
  const TAnswerSource answer = Answer(TPart::HasRows);
  if (answer.Entry != nullptr) return answer.Entry->HasRows;
  TQVXTable& result = *answer.Result;
  result.First();
  return !result.Eof();
}

int TQVXExprNodeSubquery::ContainsValue(const TQVXVariant& value) {
  if (keyed_ != nullptr && keyed_form_ == TQVXKeyedForm::In) {
    // The keyed pass made for IN answers most outer rows; it is made only once the node is
    // settled as correlated.
    if (const std::optional<int> truth = keyed_->Contains(value)) return *truth;
  } else {
    SettleCorrelation();
    if (!is_correlated_ && cache_valid_ && has_run_ &&
        value.Compare(last_probe_, false, false, false) == crEqual)
      return last_result_;
    if (TQVXSubqueryKeyedPass* keyed = is_correlated_ ? KeyedPass(TQVXKeyedForm::In) : nullptr) {
      if (const std::optional<int> truth = keyed->Contains(value)) return *truth;
    }
  }
  CheckCorrelation();
  const TAnswerSource answer = Answer(is_correlated_ ? TPart::FirstColumn : TPart::ValueSet);
  if (answer.Entry == &streamed_) return StreamedContains(value, false);
  if (answer.Entry != nullptr) {
    const TQVXKeptColumn& column = *answer.Entry->Column;
    if (column.Empty()) return 0;
    if (value.IsNull()) return -1;
    if (SearchKeptColumn(*answer.Entry, opNone, value)) return 1;
    return column.HasNull() ? -1 : 0;
  }
  TQVXTable& result = *answer.Result;
  if (TQVXSubqueryValueSet* set = ValueSetOf(result)) {
    if (set->Empty()) return 0;
    if (value.IsNull()) return -1;
    const TQVXSubqueryValueSet::TMatch match = set->Match(value);
    if (match == TQVXSubqueryValueSet::TMatch::Found) return 1;
    if (match == TQVXSubqueryValueSet::TMatch::NotFound) return set->HasNull() ? -1 : 0;
  }
  int truth = 0;
  if (value.IsNull()) {
    result.First();
    truth = result.Eof() ? 0 : -1;
  } else {
    ++search_count_;
    if (result.Locate(result.Fields()[0].FieldName(), value.GetAsVariant(), {}))
      truth = 1;
    else
      truth = ResultHasNull(result) ? -1 : 0;
  }
  if (!is_correlated_) {
    CopyValueInto(last_probe_, value);
    last_result_ = truth;
    cache_valid_ = true;
  }
  return truth;
}

int TQVXExprNodeSubquery::CompareQuantified(uint8_t operator_code, uint8_t quantifier,
                                            const TQVXVariant& value) {
  // A row that satisfies "v search value" decides: ANY holds, ALL fails. Where none does, ALL
  // holds and ANY fails, unless a null made a comparison unknown.
  const bool all = quantifier == kQuantifierAll;
  uint8_t search = MirroredOperator(operator_code);
  if (all) search = NegatedOperator(search);
  const int decided = all ? 0 : 1;
  const int undecided = all ? 1 : 0;
  // = ANY and <> ALL ask what IN asks.
  if (TQVXSubqueryKeyedPass* keyed = search == opEqual ? KeyedPass(TQVXKeyedForm::In) : nullptr) {
    if (const std::optional<int> truth = keyed->Contains(value))
      return *truth == 1 ? decided : *truth == 0 ? undecided : -1;
  }
  CheckCorrelation();
  const TAnswerSource answer =
      Answer(search == opEqual && !is_correlated_ ? TPart::ValueSet : TPart::FirstColumn);
  if (answer.Entry == &streamed_) {
    const int truth = StreamedContains(value, true);
    return truth == 1 ? decided : truth == 0 ? undecided : -1;
  }
  if (answer.Entry != nullptr) {
    const TQVXKeptColumn& column = *answer.Entry->Column;
    if (column.Empty()) return undecided;
    if (value.IsNull()) return -1;
    if (SearchKeptColumn(*answer.Entry, search, value)) return decided;
    return column.HasNull() ? -1 : undecided;
  }
  TQVXTable& result = *answer.Result;
  // = ANY and <> ALL search for an equal value, as IN does.
  if (TQVXSubqueryValueSet* set = search == opEqual ? ValueSetOf(result) : nullptr) {
    if (set->Empty()) return undecided;
    if (value.IsNull()) return -1;
    const TQVXSubqueryValueSet::TMatch match = set->Match(value);
    if (match == TQVXSubqueryValueSet::TMatch::Found) return decided;
    if (match == TQVXSubqueryValueSet::TMatch::NotFound) return set->HasNull() ? -1 : undecided;
  }
  result.First();
  if (result.Eof()) return undecided;
  if (value.IsNull()) return -1;
  TQVXLocalCursor* cursor = result.Cursor();
  if (cursor == nullptr) throw EQVXException(20001, "Error creating table handle");
  bool found = false;
  {
    // The search reads rows into the buffer of the row the result stands on; the next run steps
    // the result back to its first row anyway.
    TQVXRecordBufferLoan loan(*cursor, result.ActiveRowBuffer());
    found = cursor->LocateByComparison(result.Fields()[0].FieldName(), search, value);
  }
  if (found) return decided;
  return ResultHasNull(result) ? -1 : undecided;
}

TQVXSubqueryValueSet* TQVXExprNodeSubquery::ValueSetOf(TQVXTable& result) {
  if (is_correlated_) return nullptr;
  if (value_set_run_ == run_count_) return value_set_.get();
  // Decided once per run: the set is read from this run's result, or there is none for it.
  value_set_run_ = run_count_;
  value_set_.reset();
  // A statement that changes tables may change what the result's cursor reads between two
  // probes, and a function whose value changes may give the cursor's filter another answer:
  // both keep searching the result.
  const TQVXEngineOptions& options = query_.EngineOptions();
  if (!options.SubqueryValueSet || effect_ != TQVXStatementEffect::ReadsOnly || calls_volatile_function_)
    return nullptr;
  auto set = std::make_unique<TQVXSubqueryValueSet>(options.SubqueryValueSetBytes);
  TQVXVariant value;
  for (result.First(); !result.Eof(); result.Next()) {
    result.GetFieldValue(value, 0, false);
    if (!set->Add(value)) return nullptr;
  }
  value_set_ = std::move(set);
  return value_set_.get();
}

bool TQVXExprNodeSubquery::ResultHasNull(TQVXTable& result) {
  if (!is_correlated_ && null_read_run_ == run_count_) return result_has_null_;
  TQVXVariant value;
  bool has_null = false;
  for (result.First(); !result.Eof() && !has_null; result.Next()) {
    result.GetFieldValue(value, 0, false);
    has_null = value.IsNull();
  }
  null_read_run_ = run_count_;
  result_has_null_ = has_null;
  return has_null;
}

}  // namespace qvx
