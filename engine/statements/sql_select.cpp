#include "engine/statements/sql_select.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/ao.h"
#include "engine/executor/ao_table.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/executor/ao_top.h"
#include "engine/executor/enclosing_rows.h"
#include "engine/executor/join_order.h"
#include "engine/executor/join_term_binding.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/subquery_operand.h"
#include "engine/schema/definition_names.h"
#include "engine/schema/field_def.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/statements/grouping_choice.h"
#include "engine/statements/join_choice.h"
#include "engine/statements/kept_query_tables.h"
#include "engine/statements/sql_change_locks.h"
#include "engine/table/engine_options.h"

namespace qvx {

namespace {

constexpr std::string_view kExpectedTableName = kTableNameExpected;
constexpr std::string_view kUnexpectedTokenAt = "Unexpected token '%s' found at line %d, column %d";

bool SameText(std::string_view a, std::string_view b) {
  return SameIdentifier(a, b);
}

bool IsUnreservedName(const TToken& token) {
  return token.Kind == tktString || token.Kind == tktQuotedString || token.Kind == tktBracketedString;
}

}  // namespace

// ---- TQVXFromReference ----

TQVXFromReference::TQVXFromReference() = default;

TQVXFromReference::~TQVXFromReference() {
  // The derived statement and the joined items go before the database their tables use.
  Derived.reset();
  Left.reset();
  Right.reset();
  Database.reset();
}

void TQVXFromReference::MakeJoin(std::unique_ptr<TQVXFromReference> right, TQVXJoinKind kind, bool natural,
                                 std::vector<std::string> using_columns,
                                 std::unique_ptr<TQVXExpression> on_condition) {
  auto left = std::make_unique<TQVXFromReference>();
  static_cast<TQVXTableReference&>(*left) = static_cast<const TQVXTableReference&>(*this);
  left->Kind = Kind;
  left->Natural = Natural;
  left->JoinKind = JoinKind;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->UsingColumns = std::move(UsingColumns);
  left->OnCondition = std::move(OnCondition);
  left->Derived = std::move(Derived);
  static_cast<TQVXTableReference&>(*this) = TQVXTableReference{};
  Kind = rkJoin;
  Left = std::move(left);
  Right = std::move(right);
  JoinKind = kind;
  Natural = natural;
  UsingColumns = std::move(using_columns);
  OnCondition = std::move(on_condition);
}

// ---- parsing ----

TQVXSQLSelect::TQVXSQLSelect(TQVXLexer& lexer, TQVXDataSet& query, int32_t depth, TQVXStatementEffect effect)
    : TQVXSQLCursorCommand(lexer, query, depth, effect) {
  Parse();
}

TQVXSQLSelect::~TQVXSQLSelect() {
  FreeTree();
}

// ---- a parsed block copied ----

namespace {

bool CanCloneReference(const TQVXFromReference& reference) {
  if (reference.Derived != nullptr || reference.Database != nullptr) return false;
  return (reference.Left == nullptr || CanCloneReference(*reference.Left)) &&
         (reference.Right == nullptr || CanCloneReference(*reference.Right));
}

}  // namespace

std::unique_ptr<TQVXSQLSelect> TQVXSQLSelect::CloneParsed() const {
  if (Root() != nullptr || has_unresolved_derived_) return nullptr;
  for (const auto& reference : from_list_)
    if (!CanCloneReference(*reference)) return nullptr;
  return std::unique_ptr<TQVXSQLSelect>(new TQVXSQLSelect(*this, TParsedCopy{}));
}

TQVXSQLSelect::TQVXSQLSelect(const TQVXSQLSelect& parsed, TParsedCopy)
    : TQVXSQLCursorCommand(parsed.Lexer(), parsed.Query(), parsed.Depth(), parsed.Nodes().Effect()),
      distinct_(parsed.distinct_),
      top_count_(parsed.top_count_),
      top_start_(parsed.top_start_),
      select_all_(parsed.select_all_) {
  CopyParsedFrom(parsed);
  select_list_.reserve(parsed.select_list_.size());
  for (const TQVXSelectListItem& item : parsed.select_list_) select_list_.push_back(CloneItem(item));
  for (const auto& reference : parsed.from_list_) from_list_.push_back(CloneReference(*reference));
  where_ = CloneParsedExpression(parsed.where_.get());
  for (int32_t i = 0; i < parsed.group_by_.Count(); ++i) group_by_.Add(CloneItem(parsed.group_by_.Item(i)));
  having_ = CloneParsedExpression(parsed.having_.get());
}

TQVXSelectListItem TQVXSQLSelect::CloneItem(const TQVXSelectListItem& parsed) const {
  TQVXSelectListItem item;
  item.TableName = parsed.TableName;
  item.AllFields = parsed.AllFields;
  item.FieldName = parsed.FieldName;
  item.IsExpression = parsed.IsExpression;
  item.DuplicateColumn = parsed.DuplicateColumn;
  item.Expression = CloneParsedExpression(parsed.Expression.get());
  item.Alias = parsed.Alias;
  item.AliasGenerated = parsed.AliasGenerated;
  return item;
}

std::unique_ptr<TQVXFromReference> TQVXSQLSelect::CloneReference(const TQVXFromReference& parsed) const {
  auto reference = std::make_unique<TQVXFromReference>();
  static_cast<TQVXTableReference&>(*reference) = static_cast<const TQVXTableReference&>(parsed);
  reference->Kind = parsed.Kind;
  reference->Natural = parsed.Natural;
  reference->JoinKind = parsed.JoinKind;
  if (parsed.Left != nullptr) reference->Left = CloneReference(*parsed.Left);
  if (parsed.Right != nullptr) reference->Right = CloneReference(*parsed.Right);
  reference->UsingColumns = parsed.UsingColumns;
  reference->OnCondition = CloneParsedExpression(parsed.OnCondition.get());
  return reference;
}

void TQVXSQLSelect::ForEachExpression(const std::function<void(TQVXExpression&)>& visit) {
  for (TQVXSelectListItem& item : select_list_)
    if (item.Expression) visit(*item.Expression);
  std::vector<TQVXFromReference*> pending;
  for (auto& reference : from_list_) pending.push_back(reference.get());
  while (!pending.empty()) {
    TQVXFromReference* reference = pending.back();
    pending.pop_back();
    if (reference->OnCondition) visit(*reference->OnCondition);
    if (reference->Left) pending.push_back(reference->Left.get());
    if (reference->Right) pending.push_back(reference->Right.get());
  }
  if (where_) visit(*where_);
  for (int32_t i = 0; i < group_by_.Count(); ++i)
    if (group_by_.Item(i).Expression) visit(*group_by_.Item(i).Expression);
  if (having_) visit(*having_);
}

std::unique_ptr<TQVXExpression> TQVXSQLSelect::NewExpression() const {
  return Nodes().NewExpression();
}

std::unique_ptr<TQVXExpression> TQVXSQLSelect::ParseConditionHere() {
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  std::unique_ptr<TQVXExpression> condition = NewExpression();
  condition->ParseCondition(Lexer());
  GetToken();
  return condition;
}

void TQVXSQLSelect::Parse() {
  if (!GetToken()) throw EQVXException(30155, "Blank SQL command");
  if (!IsWord(Token(), "SELECT"))
    RaiseAtToken(30156, "SQL token expected, but '%s' found at line %d, column %d");
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  if (IsWord(Token(), "ALL")) {
    if (!NextToken()) RaiseUnexpectedEnd(30161);
  } else if (IsWord(Token(), "DISTINCT")) {
    distinct_ = true;
    if (!NextToken()) RaiseUnexpectedEnd(30161);
  }
  if (IsWord(Token(), "TOP")) ParseTop();
  if (NamesIntoTable()) nodes_.SetEffect(TQVXStatementEffect::ChangesTables);
  ParseSelectList();
  if (IsWord(Token(), "INTO")) ParseInto();
  ParseFrom();
  if (IsWord(Token(), "WHERE")) where_ = ParseConditionHere();
  if (IsWord(Token(), "GROUP")) ParseGroupBy();
  if (IsWord(Token(), "HAVING")) having_ = ParseConditionHere();
  ParseOrderBy();
  if (!select_all_) LetConditionsSeeAliases();
}

int32_t TQVXSQLSelect::ReadTopNumber(int32_t native_error) {
  constexpr std::string_view kIntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  int64_t number = 0;
  if (Token().Kind == tktInt) {
    try {
      number = std::stoll(Token().Text);
    } catch (const std::exception&) {
      RaiseAtToken(native_error, kIntegerExpected);
    }
  } else if (Token().Kind == tktParameter && Token().Value != nullptr && !Token().Value->IsNull()) {
    number = Token().Value->GetAsLargeInt();
  } else {
    RaiseAtToken(native_error, kIntegerExpected);
  }
  if (number < 0 || number > std::numeric_limits<int32_t>::max())
    RaiseAtToken(native_error, kIntegerExpected);
  return static_cast<int32_t>(number);
}

void TQVXSQLSelect::ParseTop() {
  top_count_ = ReadTopNumber(30158);
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  if (Token().Text == ",") {
    top_start_ = ReadTopNumber(30159);
    if (!NextToken()) RaiseUnexpectedEnd(30161);
  }
}

void TQVXSQLSelect::ParseSelectList() {
  if (Token().Kind != tktQuotedString && Token().Text == "*") {
    select_all_ = true;
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    return;
  }
  for (;;) {
    TQVXSelectListItem item;
    // table.* is a column reference of its own.
    const TSQLCommand& tokens = Lexer().Command(Lexer().CurrentCommand());
    const int32_t at = Lexer().GetTokenPosition();
    if (IsUnreservedName(Token()) && at + 2 < tokens.TokenCount() &&
        tokens.Tokens[static_cast<size_t>(at + 1)].Kind == tktDot &&
        tokens.Tokens[static_cast<size_t>(at + 2)].Text == "*") {
      item.TableName = Token().Text;
      item.FieldName = "*";
      item.AllFields = true;
      NextToken();
      NextToken();
      NextToken();
    } else {
      std::unique_ptr<TQVXExpression> expression = NewExpression();
      expression->ParseValue(Lexer());
      GetToken();
      if (expression->IsEmpty())
        RaiseAtToken(30160, "Expression expected, but '%s' found at line %d, column %d");
      if (IsWord(Token(), "AS")) {
        if (!NextToken() || !IsUnreservedName(Token()))
          RaiseAtToken(30162, "Field pseudonym expected, but '%s' found at line %d, column %d");
        item.Alias = Token().Text;
        NextToken();
      } else if (IsUnreservedName(Token())) {
        item.Alias = Token().Text;
        NextToken();
      }
      if (expression->IsFieldReference()) {
        expression->GetFieldReference(item.TableName, item.FieldName);
        item.AllFields = item.FieldName == "*";
        bool repeated = false;
        for (const TQVXSelectListItem& earlier : select_list_) {
          if (earlier.IsExpression || earlier.AllFields) continue;
          if (SameText(earlier.TableName, item.TableName) && SameText(earlier.FieldName, item.FieldName))
            repeated = true;
        }
        // The reference is kept: in a subquery the column may be the enclosing row's
        // (TakeEnclosingColumns).
        if (!item.AllFields) item.Expression = std::move(expression);
        if (repeated && !item.AllFields) {
          // A column named again is computed again under a name of its own: name_1, name_2, ...
          item.IsExpression = true;
          item.DuplicateColumn = true;
          if (item.Alias.empty()) {
            for (int32_t n = 1;; ++n) {
              const std::string candidate = item.FieldName + "_" + std::to_string(n);
              bool taken = false;
              for (const TQVXSelectListItem& other : select_list_) {
                if (!SameText(other.TableName, item.TableName)) continue;
                taken = taken || SameText(other.FieldName, candidate) || SameText(other.Alias, candidate);
              }
              if (!taken) {
                item.Alias = candidate;
                item.AliasGenerated = true;
                break;
              }
            }
          }
        }
      } else {
        item.IsExpression = true;
        item.Expression = std::move(expression);
      }
    }
    select_list_.push_back(std::move(item));
    if (Token().Kind != tktComma) return;
    if (!NextToken()) RaiseUnexpectedEnd(30161);
  }
}

bool TQVXSQLSelect::NamesIntoTable() const {
  const std::vector<TToken>& tokens = Lexer().Command(Lexer().CurrentCommand()).Tokens;
  int32_t parentheses = 0;
  for (size_t i = static_cast<size_t>(std::max(Lexer().GetTokenPosition(), 0)); i < tokens.size(); ++i) {
    const TToken& token = tokens[i];
    if (token.Kind == tktLeftParenthesis) {
      ++parentheses;
    } else if (token.Kind == tktRightParenthesis) {
      // The end of the parenthesis this block stands in.
      if (--parentheses < 0) return false;
    } else if (parentheses == 0 && IsWord(token, "INTO")) {
      return true;
    } else if (parentheses == 0 && IsWord(token, "FROM")) {
      return false;
    }
  }
  return false;
}

void TQVXSQLSelect::ParseInto() {
  // Names come only from the text: a parameter never names the INTO table or its file.
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  if (!IsNameToken(Token())) RaiseAtToken(30165, kExpectedTableName);
  if (IsWord(Token(), "MEMORY")) {
    SetInMemory(true);
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    if (IsWord(Token(), "IMMEDIATE")) {
      into_immediate_ = true;
      if (!NextToken()) RaiseUnexpectedEnd(30161);
    }
    if (!IsNameToken(Token())) RaiseAtToken(30165, kExpectedTableName);
  }
  into_table_ = Token().Text;
  if (NextToken() && Token().Kind == tktDot) {
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    if (!IsUnreservedName(Token())) RaiseAtToken(30166, kExpectedTableName);
    into_database_ = into_table_;
    into_table_ = Token().Text;
    NextToken();
  }
}

void TQVXSQLSelect::ParseFrom() {
  if (Token().Kind == tktNone) RaiseUnexpectedEnd(30161);
  if (!IsWord(Token(), "FROM")) RaiseTokenExpected(30184, "FROM");
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  int32_t native_start = 30180;
  int32_t native_read = 30183;
  for (;;) {
    if (!IsNameToken(Token()) && Token().Kind != tktLeftParenthesis)
      RaiseAtToken(native_start, kExpectedTableName);
    std::unique_ptr<TQVXFromReference> reference = ParseTableReference();
    if (reference == nullptr) RaiseAtToken(native_read, kExpectedTableName);
    from_list_.push_back(std::move(reference));
    if (Token().Kind != tktComma) return;
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    native_start = 30181;
    native_read = 30182;
  }
}

std::unique_ptr<TQVXFromReference> TQVXSQLSelect::ParseBaseTable() {
  auto reference = std::make_unique<TQVXFromReference>();
  reference->Kind = TQVXFromReference::rkBaseTable;
  reference->InMemory = Query().InMemory();
  if (IsWord(Token(), "MEMORY")) {
    reference->InMemory = true;
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    if (!IsNameToken(Token())) RaiseAtToken(30180, kExpectedTableName);
  }
  reference->TableName = Token().Text;
  if (NextToken() && Token().Kind == tktDot) {
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    if (!IsNameToken(Token())) RaiseAtToken(30180, kExpectedTableName);
    reference->DatabaseFile = reference->TableName;
    reference->TableName = Token().Text;
    NextToken();
  }
  ParseAlias(reference->Alias);
  if (IsWord(Token(), "PASSWORD")) {
    if (!NextToken() || !(Token().Kind == tktQuotedString || Token().Kind == tktParameter))
      RaiseAtToken(
          30178,
          "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    reference->Password = Token().Kind == tktParameter && Token().Value != nullptr
                              ? Token().Value->GetAsString()
                              : Token().Text;
    NextToken();
  }
  return reference;
}

std::unique_ptr<TQVXFromReference> TQVXSQLSelect::ParseTableReference() {
  std::unique_ptr<TQVXFromReference> reference;
  if (IsWord(Token(), "SELECT")) {
    reference = std::make_unique<TQVXFromReference>();
    reference->Kind = TQVXFromReference::rkDerived;
    reference->Derived = ParseQueryExpression(Lexer(), Query(), Depth() + 1, Nodes().Effect());
    GetToken();
  } else if (Token().Kind == tktLeftParenthesis) {
    TNesting nesting(*this);
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    reference = ParseTableReference();
    if (reference == nullptr)
      RaiseAtToken(30179, "Field name expected, but '%s' found at line %d, column %d");
    if (Token().Kind == tktRightParenthesis) NextToken();
    std::string alias;
    if (ParseAlias(alias)) reference->Alias = alias;
  } else if (IsNameToken(Token())) {
    reference = ParseBaseTable();
  } else {
    return nullptr;
  }
  ParseJoins(*reference);
  return reference;
}

void TQVXSQLSelect::ParseJoins(TQVXFromReference& reference) {
  for (;;) {
    TQVXJoinKind kind = jkInner;
    bool natural = false;
    bool join_word = false;
    const auto word_then_keyword = [&](const char* word, int32_t native) {
      if (!IsWord(Token(), word)) return false;
      join_word = true;
      if (!NextToken()) RaiseUnexpectedEnd(30161);
      if (Token().Kind != tktReservedWord) RaiseAtToken(native, kUnexpectedTokenAt);
      return true;
    };
    if (word_then_keyword("CROSS", 30168)) {
      kind = jkCross;
    } else {
      natural = word_then_keyword("NATURAL", 30169);
      bool sided = false;
      if (word_then_keyword("INNER", 30170)) {
        kind = jkInner;
      } else if (word_then_keyword("LEFT", 30171)) {
        kind = jkLeft;
        sided = true;
      } else if (word_then_keyword("RIGHT", 30172)) {
        kind = jkRight;
        sided = true;
      } else if (word_then_keyword("FULL", 30173)) {
        kind = jkFull;
        sided = true;
      }
      if (sided || natural) word_then_keyword("OUTER", 30174);
    }
    if (!IsWord(Token(), "JOIN")) {
      if (join_word) RaiseTokenExpected(30175, "JOIN");
      return;
    }
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    std::unique_ptr<TQVXFromReference> right = ParseTableReference();
    if (right == nullptr) RaiseAtToken(30176, kExpectedTableName);
    std::unique_ptr<TQVXExpression> on_condition;
    std::vector<std::string> using_columns;
    if (IsWord(Token(), "ON")) {
      on_condition = ParseConditionHere();
    } else if (IsWord(Token(), "USING")) {
      if (!NextToken() || Token().Kind != tktLeftParenthesis) RaiseTokenExpected(30167, "(");
      if (!NextToken()) RaiseUnexpectedEnd(30161);
      ParseNameList(using_columns);
      if (Token().Kind == tktRightParenthesis) NextToken();
    }
    reference.MakeJoin(std::move(right), kind, natural, std::move(using_columns), std::move(on_condition));
  }
}

void TQVXSQLSelect::ParseGroupBy() {
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  if (!IsWord(Token(), "BY")) RaiseTokenExpected(30185, "BY");
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  for (;;) {
    std::unique_ptr<TQVXExpression> column = NewExpression();
    column->ParseValue(Lexer());
    if (!column->IsFieldReference()) RaiseAtToken(10409, kFieldNameExpression);
    GetToken();
    TQVXSelectListItem item;
    column->GetFieldReference(item.TableName, item.FieldName);
    group_by_.Add(std::move(item));
    if (Token().Kind != tktComma) return;
    if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(10410, kUnexpectedTokenAt);
  }
}

namespace {

// The ON conditions of a FROM item and of the items it joins: a run of joins nests on the left,
// which is walked in a loop; only a parenthesized join on the right goes a level deeper.
void LetOnConditionsSeeAliases(TQVXFromReference& reference, std::span<const TQVXSelectListAlias> aliases) {
  for (TQVXFromReference* item = &reference; item != nullptr; item = item->Left.get()) {
    if (item->OnCondition) item->OnCondition->CheckSelectList(aliases);
    if (item->Right) LetOnConditionsSeeAliases(*item->Right, aliases);
  }
}

}  // namespace

void TQVXSQLSelect::LetConditionsSeeAliases() {
  if (!where_ && !having_ && from_list_.empty()) return;
  // Only a column's own item can rename a column of a condition: a computed item never does.
  std::vector<TQVXSelectListAlias> aliases;
  aliases.reserve(select_list_.size());
  for (const TQVXSelectListItem& item : select_list_)
    if (!item.IsExpression) aliases.push_back({item.Alias, item.TableName, item.FieldName, false});
  if (aliases.empty()) return;
  if (where_) where_->CheckSelectList(aliases);
  if (having_) having_->CheckSelectList(aliases);
  for (auto& reference : from_list_) LetOnConditionsSeeAliases(*reference, aliases);
}

// ---- building the operator tree ----

std::vector<TQVXSelectListItem> TQVXSQLSelect::ReplaceSelectList(std::vector<TQVXSelectListItem> items) {
  select_all_ = false;
  std::swap(select_list_, items);
  return items;
}

bool TQVXSQLSelect::ConditionsResolved() const {
  return !has_unresolved_derived_ && (!where_ || where_->IsEmpty()) && (!having_ || having_->IsEmpty());
}

std::unique_ptr<TQVXAO> TQVXSQLSelect::BuildReference(TQVXFromReference& reference, TQVXDataSet& query,
                                                      TQVXAO* outer_operator, TQVXColumnSource* outer_cursor,
                                                      bool is_subquery) {
  switch (reference.Kind) {
    case TQVXFromReference::rkBaseTable: {
      // A prepared query's run takes the table open where its last run left it; a subquery's
      // build takes one of the same tables, and its operator hands it back through a keeper of
      // its own (the block's statement may go before the tree).
      TQVXKeptQueryTables* kept = KeptTables();
      std::unique_ptr<TQVXKeptQueryTables> own_kept;
      if (kept == nullptr && KeepsSubqueryTables()) {
        own_kept = std::make_unique<TQVXKeptQueryTables>(query);
        kept = own_kept.get();
      }
      std::unique_ptr<TQVXTable> held = kept != nullptr ? kept->Take(reference) : nullptr;
      TQVXStatementTable table = held != nullptr ? TQVXStatementTable() : OpenTableOfDatabase(reference);
      if (held != nullptr) table.Table = std::move(held);
      reference.Database = std::move(table.Database);
      // Opening a table of a database that other processes write is how the build meets their
      // write locks, and is tried again while they hold them (BuildWhenReadable): there the open
      // reads as always. Elsewhere the row it would read is read again by Open at once.
      int32_t session_id = 0;
      const bool open_without_row =
          reference.DatabaseFile.empty() && MultiUserDatabaseOf(query, session_id) == nullptr;
      auto base =
          std::make_unique<TQVXAOTable>(reference.TableName, reference.Alias, reference.Database.get(),
                                        std::move(table.Table), open_without_row);
      if (RealNameTakenByOtherItem(reference)) base->YieldRealName();
      base->SetEnclosingRow(outer_cursor, outer_operator);
      if (kept != nullptr && kept->MayKeep(reference)) {
        if (own_kept != nullptr) {
          base->SetOwnTableKeeper(std::move(own_kept));
        } else {
          base->SetTableKeeper(kept);
        }
      }
      return base;
    }
    case TQVXFromReference::rkDerived: {
      reference.Derived->MarkDerivedTable();
      std::unique_ptr<TQVXAO> root =
          reference.Derived->BuildOperatorTree(query, true, outer_operator, outer_cursor, is_subquery);
      if (!reference.Derived->ConditionsResolved()) has_unresolved_derived_ = true;
      root->SetTableAlias(reference.Alias);
      root->MarkAsDerivedTable();
      // Its operators keep its own query's names; the root is an item of this query as well,
      // whose names its columns and the conditions tried on it meet from here on.
      root->SetEnclosingQueryItemNames(item_names_);
      return root;
    }
    default:
      if (std::unique_ptr<TQVXAO> run =
              BuildInnerJoinRun(reference, query, outer_operator, outer_cursor, is_subquery))
        return run;
      return BuildJoin(reference, query, outer_operator, outer_cursor, is_subquery);
  }
}

std::unique_ptr<TQVXAO> TQVXSQLSelect::BuildJoin(TQVXFromReference& reference, TQVXDataSet& query,
                                                 TQVXAO* outer_operator, TQVXColumnSource* outer_cursor,
                                                 bool is_subquery) {
  std::unique_ptr<TQVXAO> left =
      BuildReference(*reference.Left, query, outer_operator, outer_cursor, is_subquery);
  std::unique_ptr<TQVXAO> right =
      BuildReference(*reference.Right, query, outer_operator, outer_cursor, is_subquery);
  const bool outer =
      reference.JoinKind == jkLeft || reference.JoinKind == jkRight || reference.JoinKind == jkFull;
  TQVXFields first;
  TQVXFields second;
  if (reference.JoinKind != jkCross && !reference.Natural) {
    if (!reference.UsingColumns.empty()) {
      for (const std::string& name : reference.UsingColumns) {
        TQVXSelectListItem left_item;
        left_item.TableName =
            reference.Left->Alias.empty() ? reference.Left->TableName : reference.Left->Alias;
        left_item.FieldName = name;
        first.Add(std::move(left_item));
        TQVXSelectListItem right_item;
        right_item.TableName =
            reference.Right->Alias.empty() ? reference.Right->TableName : reference.Right->Alias;
        right_item.FieldName = name;
        second.Add(std::move(right_item));
      }
    } else {
      if (reference.OnCondition) {
        reference.OnCondition->ExtractJoinFields(left.get(), right.get(), first, second);
      } else {
        for (TQVXFromReference* side : {reference.Left.get(), reference.Right.get()})
          if (side->OnCondition) side->OnCondition->ExtractJoinFields(left.get(), right.get(), first, second);
      }
      if (!outer && where_ && !PaddedByOuterJoin(reference))
        where_->ExtractJoinFields(left.get(), right.get(), first, second);
    }
  }
  std::unique_ptr<TQVXExpression> kept_condition;
  if (outer) kept_condition = std::move(reference.OnCondition);
  std::unique_ptr<TQVXAOJoin> join =
      MakeJoinOperator(std::move(left), std::move(right), reference.JoinKind, reference.Natural, first,
                       second, std::move(kept_condition), query.EngineOptions());
  if (!outer && reference.OnCondition) {
    ShareItemNames(*join);
    reference.OnCondition->PushDownConditions(join.get(), outer_operator, outer_cursor, true, false);
    if (!reference.OnCondition->IsEmpty())
      throw EQVXException(20270, "ON condition for JOIN is not applicable");
  }
  return join;
}

namespace {

enum class TFromPlace : uint8_t { kElsewhere, kKept, kPadded };

// Where target stands under node: not there, or on a side whose rows every join above it keeps,
// or on a side that an outer join above it pads with nulls (padded: a join above node does).
TFromPlace PlaceUnder(const TQVXFromReference& node, const TQVXFromReference& target, bool padded) {
  if (&node == &target) return padded ? TFromPlace::kPadded : TFromPlace::kKept;
  if (node.Kind != TQVXFromReference::rkJoin) return TFromPlace::kElsewhere;
  const bool left_padded = padded || node.JoinKind == jkRight || node.JoinKind == jkFull;
  const bool right_padded = padded || node.JoinKind == jkLeft || node.JoinKind == jkFull;
  for (const auto& [side, side_padded] :
       {std::pair{node.Left.get(), left_padded}, std::pair{node.Right.get(), right_padded}}) {
    if (side == nullptr) continue;
    const TFromPlace place = PlaceUnder(*side, target, side_padded);
    if (place != TFromPlace::kElsewhere) return place;
  }
  return TFromPlace::kElsewhere;
}

// The names the items under node go by themselves: a base table its alias, else its name; a
// derived table its alias.
void CollectItemNames(const TQVXFromReference& node, std::vector<std::string>& names) {
  if (node.Kind == TQVXFromReference::rkJoin) {
    if (node.Left != nullptr) CollectItemNames(*node.Left, names);
    if (node.Right != nullptr) CollectItemNames(*node.Right, names);
    return;
  }
  const bool unaliased = node.Kind == TQVXFromReference::rkBaseTable && node.Alias.empty();
  const std::string& name = unaliased ? node.TableName : node.Alias;
  if (!name.empty()) names.push_back(name);
}

// The one operator of items that has the column (exactly once); items.size() when none or
// several do. names: the items' own, which keep each column's searches.
size_t ItemOfColumn(const std::vector<std::unique_ptr<TQVXAO>>& items, const TQVXItemColumnNames& names,
                    const std::string& table, const std::string& field) {
  // The searches are kept with the names, for the binding of the join's terms that follows.
  const std::span<const TQVXItemColumnNames::TItemMatch> matches = names.Matches(table, field);
  if (matches.size() != 1 || matches.front().Count != 1) return items.size();
  return matches.front().Item;
}

// Whether an index of the base table read by item leads with the field, so that the table can
// be read by key over it.
bool IndexLeadsWith(const TQVXAO& item, const std::string& field) {
  TQVXTable* table = item.ResultTable();
  if (table == nullptr || table->Cursor() == nullptr) return false;
  const TQVXIndexDefs& indexes = table->Cursor()->IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TQVXIndexDef* index = indexes.GetIndexDef(i);
    if (index != nullptr && index->GetColumnCount() > 0 && SameText(index->GetColumn(0)->FieldName(), field))
      return true;
  }
  return false;
}

// The definition of the field of the base table read by item; nullptr where there is none.
const TQVXFieldDef* FieldDefOf(const TQVXAO& item, const std::string& field) {
  TQVXTable* table = item.ResultTable();
  if (table == nullptr || table->Cursor() == nullptr) return nullptr;
  return table->Cursor()->FieldDefs().FindFieldDef(field);
}

bool IsIntegerType(TQVXBaseDataType type) {
  return type >= bdtInt8 && type <= bdtUInt32;
}

// Whether "=" compares the two columns by one rule, so that equalities among such columns are
// transitive and an equality they imply selects no other rows: two integers of any size
// (compared by value), else two columns of one base type (floats of one size, texts of one
// kind, dates); never large objects or bytes, and never a number with a text.
bool ComparesAlike(const TQVXFieldDef* a, const TQVXFieldDef* b) {
  if (a == nullptr || b == nullptr) return false;
  if (IsIntegerType(a->BaseType()) && IsIntegerType(b->BaseType())) return true;
  switch (a->BaseType()) {
    case bdtFixedChar:
    case bdtFixedWideChar:
    case bdtString:
    case bdtWideString:
    case bdtSingle:
    case bdtDouble:
    case bdtExtended:
    case bdtDate:
    case bdtTime:
    case bdtDateTime:
    case bdtLogical:
    case bdtCurrency:
      return a->BaseType() == b->BaseType();
    default:
      return false;
  }
}

// A column of the operators joined so far (joined[item]) and one of item that the plan's classes
// hold equal: the pair whose item column an index leads with first; nullptr pair where none.
std::pair<const TQVXClassColumn*, const TQVXClassColumn*> ImpliedJoinPair(
    const std::vector<TQVXClassColumn>& columns, const std::vector<bool>& joined, size_t item) {
  std::pair<const TQVXClassColumn*, const TQVXClassColumn*> best{nullptr, nullptr};
  for (const auto& near : columns) {
    if (!joined[near.Item]) continue;
    for (const auto& far : columns) {
      if (far.Item != item || far.Class != near.Class) continue;
      if (best.second == nullptr || (far.Indexed && !best.second->Indexed)) best = {&near, &far};
    }
  }
  return best;
}

TQVXCommaJoinPlan WrittenJoinOrder(size_t item_count) {
  TQVXCommaJoinPlan plan;
  plan.Order.resize(item_count);
  for (size_t i = 0; i < item_count; ++i) plan.Order[i] = i;
  return plan;
}

void FinishPlannedJoin(TQVXAOJoin& join, const std::vector<size_t>& order, size_t step) {
  // The plan text marks the top join when the tables are read in another order than written.
  if (step + 1 == order.size() && !std::is_sorted(order.begin(), order.end())) join.MarkReordered();
}

// Joins the operators (items, taken) in the plan's order: each join by the equalities of the
// conditions between the tables joined so far and the next one, or by one its class implies,
// else a cross product; the conditions' other terms stay for their caller to place. The options
// say whether the keyed joins may read the joins below them as a pipeline.
std::unique_ptr<TQVXAO> JoinInPlanOrder(std::vector<std::unique_ptr<TQVXAO>>& items,
                                        const TQVXCommaJoinPlan& plan,
                                        const std::vector<TQVXExpression*>& conditions,
                                        const TQVXEngineOptions& options) {
  const std::vector<size_t>& order = plan.Order;
  // A FROM item alone is joined with nothing.
  if (order.size() == 1) return std::move(items[order.front()]);
  // The conditions' equalities bound to the items once, where the items allow it: each join
  // then takes its pairs from the binding instead of searching its two sides for every term.
  const TQVXJoinTermBinding binding(items, order, conditions, plan.ItemNames.get());
  std::vector<bool> joined(order.size(), false);
  joined[order.front()] = true;
  std::unique_ptr<TQVXAO> root = std::move(items[order.front()]);
  for (size_t i = 1; i < order.size(); ++i) {
    std::unique_ptr<TQVXAO> item = std::move(items[order[i]]);
    if (binding.Bound() && !binding.PairsOfStep(i).empty()) {
      binding.RemoveTermsOfStep(i);
      std::unique_ptr<TQVXAOJoin> join =
          MakeJoinOperator(std::move(root), std::move(item), binding.PairsOfStep(i), options);
      joined[order[i]] = true;
      FinishPlannedJoin(*join, order, i);
      root = std::move(join);
      continue;
    }
    TQVXFields first;
    TQVXFields second;
    if (!binding.Bound()) {
      for (TQVXExpression* condition : conditions)
        if (condition != nullptr) condition->ExtractJoinFields(root.get(), item.get(), first, second);
    }
    // No equality of its own links the item, but one that its class implies does: that joins by
    // it (read by key where an index leads with the item's column) rather than crossing. The
    // conditions' own equalities still hold, so the implied one selects no other rows.
    if (first.Count() == 0) {
      const auto [near, far] = ImpliedJoinPair(plan.ClassColumns, joined, order[i]);
      if (near != nullptr) {
        TQVXSelectListItem near_column;
        near_column.TableName = near->Table;
        near_column.FieldName = near->Field;
        first.Add(std::move(near_column));
        TQVXSelectListItem far_column;
        far_column.TableName = far->Table;
        far_column.FieldName = far->Field;
        second.Add(std::move(far_column));
      }
    }
    joined[order[i]] = true;
    const TQVXJoinKind kind = first.Count() > 0 ? jkInner : jkCross;
    std::unique_ptr<TQVXAOJoin> join =
        MakeJoinOperator(std::move(root), std::move(item), kind, false, first, second, nullptr, options);
    FinishPlannedJoin(*join, order, i);
    root = std::move(join);
  }
  return root;
}

// A join that a run of inner joins may reorder: INNER JOIN ... ON (or without ON) and CROSS
// JOIN; never NATURAL or USING, whose columns merge, nor an outer join, whose order is its
// meaning.
bool IsInnerRunJoin(const TQVXFromReference& reference) {
  return reference.Kind == TQVXFromReference::rkJoin && !reference.Natural &&
         reference.UsingColumns.empty() &&
         (reference.JoinKind == jkInner || (reference.JoinKind == jkCross && !reference.OnCondition));
}

// Whether every column the ON names belongs to exactly one operator of items, one of those at
// first_leaf..end_leaf (the tables its join joins as written); no subquery, aggregate or outer
// column, whose reach the written order sets.
bool OnStaysWithin(const TQVXExprNode& node, const std::vector<std::unique_ptr<TQVXAO>>& items,
                   const TQVXItemColumnNames& names, size_t first_leaf, size_t end_leaf) {
  if (dynamic_cast<const TQVXSubqueryOperand*>(&node) != nullptr || node.IsAggregated()) return false;
  if (const auto* column = dynamic_cast<const TQVXExprNodeField*>(&node)) {
    if (column->IsOuter()) return false;
    const size_t item = ItemOfColumn(items, names, column->TableName(), column->FieldName());
    return item >= first_leaf && item < end_leaf;
  }
  for (int32_t i = 0; i < node.OperandCount(); ++i)
    if (!OnStaysWithin(node.Operand(i), items, names, first_leaf, end_leaf)) return false;
  return true;
}

}  // namespace

bool TQVXSQLSelect::RealNameTakenByOtherItem(const TQVXFromReference& table) const {
  // The table itself goes by its alias, so its real name among the names is another item's.
  return !table.Alias.empty() && !SameText(table.Alias, table.TableName) &&
         ItemNamesHold(item_names_, table.TableName);
}

void TQVXSQLSelect::ShareItemNames(TQVXAO& top) const {
  // An operator that has the names has every one below it named already.
  if (top.IsDerivedTable() || top.QueryItemNames() == item_names_) return;
  top.SetQueryItemNames(item_names_);
  for (TQVXAO* child : {top.Left(), top.Right()})
    if (child != nullptr) ShareItemNames(*child);
}

bool TQVXSQLSelect::PaddedByOuterJoin(const TQVXFromReference& reference) const {
  for (const auto& item : from_list_) {
    const TFromPlace place = PlaceUnder(*item, reference, false);
    if (place != TFromPlace::kElsewhere) return place == TFromPlace::kPadded;
  }
  return false;
}

bool TQVXSQLSelect::CollectInnerRun(TQVXFromReference& reference, std::vector<TQVXFromReference*>& leaves,
                                    std::vector<TRunCondition>& on_conditions) {
  if (!IsInnerRunJoin(reference)) {
    if (reference.Kind != TQVXFromReference::rkBaseTable) return false;
    leaves.push_back(&reference);
    return true;
  }
  const size_t first_leaf = leaves.size();
  if (!CollectInnerRun(*reference.Left, leaves, on_conditions) ||
      !CollectInnerRun(*reference.Right, leaves, on_conditions))
    return false;
  if (reference.OnCondition)
    on_conditions.push_back({reference.OnCondition.get(), first_leaf, leaves.size()});
  return true;
}

TQVXCommaJoinPlan TQVXSQLSelect::CommaJoinOrder(const std::vector<std::unique_ptr<TQVXAO>>& items,
                                                const TQVXDataSet& query, const TQVXAO* outer_operator,
                                                const TQVXColumnSource* outer_cursor) const {
  // Only base tables of a block that reads no enclosing row move; a SELECT * lists its columns
  // in the join's order, and a TOP without its own order keeps the rows the written order gives.
  if (items.size() < 3 || !where_ || !MayReorderJoins(query, outer_operator, outer_cursor))
    return WrittenJoinOrder(items.size());
  for (const auto& reference : from_list_)
    if (reference->Kind != TQVXFromReference::rkBaseTable) return WrittenJoinOrder(items.size());
  return PlanJoinOfItems(items, {where_.get()});
}

bool TQVXSQLSelect::MayReorderJoins(const TQVXDataSet& query, const TQVXAO* outer_operator,
                                    const TQVXColumnSource* outer_cursor) const {
  return !select_all_ && top_count_ < 0 && outer_operator == nullptr && outer_cursor == nullptr &&
         query.EngineOptions().JoinReorder;
}

TQVXCommaJoinPlan TQVXSQLSelect::PlanJoinOfItems(const std::vector<std::unique_ptr<TQVXAO>>& items,
                                                 const std::vector<const TQVXExpression*>& conditions,
                                                 std::shared_ptr<const TQVXItemColumnNames> names) {
  std::vector<TQVXJoinOrderTable> tables(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    TQVXTable* table = items[i]->ResultTable();
    if (table == nullptr || table->Cursor() == nullptr) return WrittenJoinOrder(items.size());
    tables[i].Records = table->Cursor()->GetRecordCount();
  }
  std::vector<TQVXClassColumn> columns;
  std::vector<TQVXJoinColumn> join_columns;
  const auto column_of = [&](size_t item, const std::string& table, const std::string& field) {
    for (size_t c = 0; c < columns.size(); ++c)
      if (columns[c].Item == item && SameText(columns[c].Field, field)) return c;
    const bool indexed = IndexLeadsWith(*items[item], field);
    columns.push_back({item, table, field, indexed, 0});
    join_columns.push_back({item, indexed});
    return columns.size() - 1;
  };
  std::vector<TQVXColumnEquality> equalities;
  if (names == nullptr) names = std::make_shared<const TQVXItemColumnNames>(items);
  for (const TQVXExpression* condition : conditions) {
    if (condition == nullptr) continue;
    const std::vector<TQVXEqualityTerm> terms = condition->EqualityTerms();
    // Room for every term's columns at once: each growth would move the columns with their names.
    columns.reserve(columns.size() + 2 * terms.size());
    join_columns.reserve(columns.capacity());
    equalities.reserve(equalities.size() + terms.size());
    for (const TQVXEqualityTerm& term : terms) {
      const size_t first = ItemOfColumn(items, *names, term.FirstTable, term.FirstField);
      if (first == items.size()) continue;
      if (term.SecondField.empty()) {
        tables[first].BoundByConstant =
            tables[first].BoundByConstant || IndexLeadsWith(*items[first], term.FirstField);
        continue;
      }
      const size_t second = ItemOfColumn(items, *names, term.SecondTable, term.SecondField);
      if (second == items.size()) continue;
      const bool transitive = ComparesAlike(FieldDefOf(*items[first], term.FirstField),
                                            FieldDefOf(*items[second], term.SecondField));
      equalities.push_back({column_of(first, term.FirstTable, term.FirstField),
                            column_of(second, term.SecondTable, term.SecondField), transitive});
    }
  }
  TQVXCommaJoinPlan plan;
  const TQVXEqualityLinks links = EqualityLinks(join_columns, equalities);
  plan.Order = PlanJoinOrder(tables, links.Own, links.Implied);
  const std::vector<size_t> classes = EqualityClasses(columns.size(), equalities);
  for (size_t c = 0; c < columns.size(); ++c) columns[c].Class = classes[c];
  plan.ClassColumns = std::move(columns);
  plan.ItemNames = std::move(names);
  return plan;
}

std::unique_ptr<TQVXAO> TQVXSQLSelect::BuildInnerJoinRun(TQVXFromReference& reference, TQVXDataSet& query,
                                                         TQVXAO* outer_operator,
                                                         TQVXColumnSource* outer_cursor, bool is_subquery) {
  if (!IsInnerRunJoin(reference) || !MayReorderJoins(query, outer_operator, outer_cursor)) return nullptr;
  std::vector<TQVXFromReference*> leaves;
  std::vector<TRunCondition> on_conditions;
  if (!CollectInnerRun(reference, leaves, on_conditions) || leaves.size() < 3) return nullptr;
  std::vector<std::unique_ptr<TQVXAO>> items;
  for (TQVXFromReference* leaf : leaves)
    items.push_back(BuildReference(*leaf, query, outer_operator, outer_cursor, is_subquery));
  // Each ON must name only columns that one table of the run has, and that table one of those
  // its own join joins: then the ON reads as a WHERE term of the run and means what it meant
  // where it was written. Otherwise the run is joined as written, its tables built anew.
  auto names = std::make_shared<const TQVXItemColumnNames>(items);
  for (const TRunCondition& on : on_conditions) {
    if (!OnStaysWithin(*on.Condition->Root(), items, *names, on.FirstLeaf, on.EndLeaf)) {
      items.clear();
      return nullptr;
    }
  }
  // The WHERE's equalities order the run only where the run is the whole FROM, so that its
  // columns name the run's tables; they join it wherever it stands, as they join an inner join
  // written alone.
  std::vector<const TQVXExpression*> ordering;
  std::vector<TQVXExpression*> conditions;
  for (const TRunCondition& on : on_conditions) {
    ordering.push_back(on.Condition);
    conditions.push_back(on.Condition);
  }
  if (where_ && !PaddedByOuterJoin(reference)) {
    if (from_list_.size() == 1 && from_list_.front().get() == &reference) ordering.push_back(where_.get());
    conditions.push_back(where_.get());
  }
  const TQVXCommaJoinPlan plan = PlanJoinOfItems(items, ordering, std::move(names));
  std::unique_ptr<TQVXAO> root = JoinInPlanOrder(items, plan, conditions, query.EngineOptions());
  ShareItemNames(*root);
  for (const TRunCondition& on : on_conditions) {
    on.Condition->PushDownConditions(root.get(), outer_operator, outer_cursor, true, false);
    if (!on.Condition->IsEmpty()) throw EQVXException(20270, "ON condition for JOIN is not applicable");
  }
  return root;
}

void TQVXSQLSelect::TakeEnclosingColumns(TQVXAO& root) {
  for (TQVXSelectListItem& item : select_list_) {
    if (item.IsExpression || item.AllFields || !item.Expression) continue;
    if (root.FindFields(item.FieldName, item.TableName, true, nullptr, false, false) > 0) continue;
    // None of the block's tables has the column: it is read from the enclosing row (a value
    // that stays the same through one run) as a computed column under its own name, and a
    // column that no enclosing row has either is refused where it binds.
    item.IsExpression = true;
    if (item.Alias.empty()) item.Alias = item.FieldName;
  }
}

std::unique_ptr<TQVXAO> TQVXSQLSelect::BuildOperatorTree(TQVXDataSet& query, bool request_live,
                                                         TQVXAO* outer_operator,
                                                         TQVXColumnSource* outer_cursor, bool is_subquery) {
  has_unresolved_derived_ = false;
  auto item_names = std::make_shared<std::vector<std::string>>();
  for (const auto& reference : from_list_) CollectItemNames(*reference, *item_names);
  item_names_ = std::move(item_names);
  std::vector<std::unique_ptr<TQVXAO>> from_operators;
  for (const auto& reference : from_list_)
    from_operators.push_back(BuildReference(*reference, query, outer_operator, outer_cursor, is_subquery));
  const TQVXCommaJoinPlan plan = CommaJoinOrder(from_operators, query, outer_operator, outer_cursor);
  // A FROM list with commas whose WHERE equates columns of both sides runs as a merge join.
  std::unique_ptr<TQVXAO> root = JoinInPlanOrder(from_operators, plan, {where_.get()}, query.EngineOptions());

  if (is_subquery || outer_operator != nullptr || outer_cursor != nullptr) TakeEnclosingColumns(*root);
  bool grouping = group_by_.Count() > 0;
  bool computed = false;
  std::vector<TQVXSelectListItem> no_items;
  std::vector<TQVXSelectListItem>& items = select_all_ ? no_items : select_list_;
  for (const TQVXSelectListItem& item : items) {
    if (!item.IsExpression || !item.Expression) continue;
    if (item.Expression->IsAggregated())
      grouping = true;
    else
      computed = true;
  }
  if (computed && (grouping || root->IsBaseTable())) {
    if (grouping) {
      bool grouped_by_computed = false;
      for (const TQVXSelectListItem& item : items) {
        if (!item.IsExpression || !item.Expression || item.Expression->IsAggregated() || item.Alias.empty())
          continue;
        // A qualified column (x.a) is a table's, never a select-list alias: an enclosing column
        // read under its own name beside it is no computed column it groups by.
        for (int32_t g = 0; g < group_by_.Count(); ++g)
          grouped_by_computed = grouped_by_computed || (group_by_.Item(g).TableName.empty() &&
                                                        SameText(group_by_.Item(g).FieldName, item.Alias));
      }
      if (grouped_by_computed) {
        root = std::make_unique<TQVXAOTableExpr>(std::move(root));
        root->SetOuterRow(outer_operator, outer_cursor);
        root->ExpandSelectList(items, false);
      }
    } else {
      root = std::make_unique<TQVXAOTableExpr>(std::move(root));
    }
  }
  ShareItemNames(*root);
  if (where_) where_->PushDownConditions(root.get(), outer_operator, outer_cursor, true, false);
  if (where_ && !where_->IsEmpty() && root->IsDerivedTable()) {
    // The terms over the derived table's computed or renamed columns are tested on its rows, by
    // a projection over it: its root would test them on the rows it reads.
    root = std::make_unique<TQVXAOTableExpr>(std::move(root));
    root->SetOuterRow(outer_operator, outer_cursor);
    ShareItemNames(*root);
    where_->PushDownConditions(root.get(), outer_operator, outer_cursor, true, false);
  }
  if (grouping) root = MakeGroupingOperator(std::move(root), &group_by_, items);
  if (root->SelectListExpanded()) root = std::make_unique<TQVXAOTableExpr>(std::move(root));
  const bool copy_base_table = !request_live && root->IsBaseTable() && top_count_ < 0;
  // A set operation reads a plain block's table in place, by field number, as the copy does: the
  // table need not show the select list through a projection, which reopens it and keeps it from
  // the kept query tables. Only where nothing of the block's own looks a column up by a shown
  // name (its DISTINCT, ORDER BY, TOP).
  const bool side_read_by_number = read_by_set_operation_ && root->IsBaseTable() && top_count_ < 0 &&
                                   !distinct_ && sort_specs_.empty() &&
                                   query.EngineOptions().SetSideTableUnprojected;
  if (copy_base_table || side_read_by_number) {
    if (auto* table = dynamic_cast<TQVXAOTable*>(root.get())) table->SetRowsCopied(true);
  }
  ShareItemNames(*root);
  // A subquery's select list reads the enclosing row as its WHERE does.
  root->SetOuterRow(outer_operator, outer_cursor);
  root->ExpandSelectList(items, distinct_ && !copy_base_table);
  if (grouping && having_) {
    having_->PushDownConditions(root.get(), outer_operator, outer_cursor, false, false);
    if (!is_subquery && !having_->IsEmpty()) throw EQVXException(20244, "Having condition is not applicable");
  }
  ApplyOrderBy(*root);
  if (where_) {
    where_->PushDownConditions(root.get(), outer_operator, outer_cursor, true, false);
    if (!is_subquery && !where_->IsEmpty()) throw EQVXException(30144, "Search condition is not applicable");
  }
  if (top_count_ >= 0) {
    root = std::make_unique<TQVXAOSQLTopRowCount>(std::move(root));
    root->SetRowRange(top_start_, top_count_);
  }
  if (copy_base_table) {
    root = std::make_unique<TQVXAOTableExpr>(std::move(root));
    root->SetOuterRow(outer_operator, outer_cursor);
    root->ExpandSelectList(items, distinct_);
  }
  return root;
}

}  // namespace qvx
