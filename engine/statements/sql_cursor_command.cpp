#include "engine/statements/sql_cursor_command.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/ao.h"
#include "engine/executor/ao_join.h"
#include "engine/executor/ao_table.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/executor/ao_top.h"
#include "engine/executor/ao_union.h"
#include "engine/executor/refill_key_read.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expr_node_parameter.h"
#include "engine/expressions/expression.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/schema/index_defs.h"
#include "engine/statements/sql_change_locks.h"
#include "engine/statements/volatile_function.h"
#include "engine/table/engine_options.h"
#include "engine/table/index_manager.h"
#include "engine/table/single_try_reads.h"
#include "engine/table/table_data.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// A sort specification that names a select-list column by its position.
bool ReadColumnPosition(const std::string& text, int32_t& position) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, position);
  return error == std::errc() && end == last && position != -1;
}

// A set operation has no select list of its own: it shows every link, in order, and its result
// table's columns take the links' names (the links' sources are its sides' tables in turn).
bool IsSetOperation(const TQVXAO& root) {
  return dynamic_cast<const TQVXAOUnion*>(&root) != nullptr;
}

// The output column of root at position (from 1), refused outside its columns.
int32_t OutputColumnAt(const TQVXAO& root, int32_t position) {
  if (!IsSetOperation(root)) {
    root.GetSelectDisplayName(position - 1);  // refuses a position outside the select list
    return root.GetSelectFieldNo(position - 1);
  }
  if (position < 1 || position > root.LinkCount())
    throw EQVXException(20243, "Invalid field number in ORDER BY clause: %d", {position});
  return position - 1;
}

// How deep statements may nest in one another (each level of subqueries parses the levels below
// it more than once), and parentheses within one statement.
constexpr int32_t kMaxStatementDepth = 8;
constexpr int32_t kMaxParenthesesDepth = 256;

// Read locks on the statement's tables: tries and the pause between two of them.
constexpr int32_t kReadLockAttempts = 900;
constexpr uint32_t kReadLockPauseMs = 100;

// Building the tree opens the statement's tables, and opening reads them, before the statement
// takes their read locks: while another process writes a table of a multi-user database, the
// build is tried again as the read locks are, with the statement's pauses; the reads of each
// try make one attempt at the read lock. When every try is refused: "Table is locked".
std::unique_ptr<TQVXAO> BuildWhenReadable(TQVXDataSet& query,
                                          const std::function<std::unique_ptr<TQVXAO>()>& build) {
  int32_t session_id = 0;
  TQVXDatabaseData* database = MultiUserDatabaseOf(query, session_id);
  if (database == nullptr) return build();
  for (int32_t attempt = 1;; ++attempt) {
    {
      TQVXSingleTryReads reads(*database, session_id);
      try {
        return build();
      } catch (const std::exception&) {
        // A build that failed on a refused read is tried again; any other failure passes on.
        if (!reads.EndAndTellRefused()) throw;
        if (attempt >= kReadLockAttempts) throw EQVXException(20225, "Table is locked");
      }
    }
    StatementWaitClock().Sleep(kReadLockPauseMs);
  }
}

// Whether a tree run again may read node as it stands: no subquery (it keeps what it answered) and
// no aggregate but those of a grouping (aggregates, which accumulates them anew at each run); a
// parameter marker only as an operand of a comparison, which reads its value at each row and each
// planned search (elsewhere a value may have been read once, as a LIKE pattern or an IN list is).
// bound collects the markers' values.
bool RunsAgainAsItStands(const TQVXExprNode& node, const TQVXExprNode* parent, bool aggregates,
                         std::vector<const TQVXVariant*>& bound) {
  if (node.AsSubquery() != nullptr || (!aggregates && node.IsAggregated())) return false;
  if (typeid(node) == typeid(TQVXExprNodeParameter)) {
    if (parent == nullptr || typeid(*parent) != typeid(TQVXExprNodeComparison)) return false;
    bound.push_back(static_cast<const TQVXExprNodeParameter&>(node).Bound());
  }
  for (int32_t i = 0; i < node.OperandCount(); ++i)
    if (!RunsAgainAsItStands(node.Operand(i), &node, aggregates, bound)) return false;
  return true;
}

// A base table without children that picks no rows of its own but by its WHERE (no DISTINCT).
bool IsPlainBaseTable(const TQVXAO* table) {
  return table != nullptr && table->IsBaseTable() && table->OwnedLeft() == nullptr &&
         table->OwnedRight() == nullptr && !table->Distinct();
}

// Whether op is an inner join of plain base tables or of such joins, picking no rows of its own
// but by its pairs and conditions (no DISTINCT or row range).
bool IsInnerJoinOfTables(const TQVXAO& op) {
  const auto* join = op.IsJoin() ? static_cast<const TQVXAOJoin*>(&op) : nullptr;
  if (join == nullptr || join->Kind() != jkInner || op.Distinct() || op.HasRowRange()) return false;
  for (const TQVXAO* child : {op.OwnedLeft(), op.OwnedRight()}) {
    if (child == nullptr) return false;
    if (!IsPlainBaseTable(child) && !IsInnerJoinOfTables(*child)) return false;
  }
  return true;
}

// Calls take with op and every operator below it, children first.
template <class TTake>
void ForEachOperator(const TQVXAO& op, const TTake& take) {
  if (op.OwnedLeft() != nullptr) ForEachOperator(*op.OwnedLeft(), take);
  if (op.OwnedRight() != nullptr) ForEachOperator(*op.OwnedRight(), take);
  take(op);
}

// The first base table of the tree (its leftmost); nullptr where there is none.
TQVXAO* FirstBaseTable(TQVXAO& op) {
  if (op.IsBaseTable()) return &op;
  return op.Left() != nullptr ? FirstBaseTable(*op.Left()) : nullptr;
}

// Whether a temporary index stands on the table of a base table's operator (one made for an
// order, which is not kept up as the table changes as a stored index is).
bool HasTemporaryIndex(const TQVXAO& table) {
  const TQVXLocalCursor* cursor = table.ResultTable() != nullptr ? table.ResultTable()->Cursor() : nullptr;
  if (cursor == nullptr) return true;
  const TQVXTableData* data = cursor->TableData();
  const TQVXIndexDefs& indexes = data != nullptr && data->IndexManager() != nullptr
                                     ? data->IndexManager()->IndexDefs()
                                     : cursor->IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    if (indexes.GetIndexDef(i)->Temporary() == TQVXIndexDef::kTemporaryMark) return true;
  return false;
}

// Adds every parameter marker's node of node and its operands to nodes.
void FindParameterNodes(TQVXExprNode& node, std::vector<TQVXExprNodeParameter*>& nodes) {
  if (typeid(node) == typeid(TQVXExprNodeParameter))
    nodes.push_back(&static_cast<TQVXExprNodeParameter&>(node));
  for (int32_t i = 0; i < node.OperandCount(); ++i) FindParameterNodes(node.Operand(i), nodes);
}

}  // namespace

TQVXSQLCursorCommand::TQVXSQLCursorCommand(TQVXLexer& lexer, TQVXDataSet& query, int32_t depth,
                                           TQVXStatementEffect effect)
    : TQVXSQLCommand(lexer, query), depth_(depth), nodes_(query, depth, effect) {
  if (depth_ > kMaxStatementDepth) RaiseAtToken(30606, "Expression nested too deeply at line %d, column %d");
}

TQVXSQLCursorCommand::TNesting::TNesting(TQVXSQLCursorCommand& command) : command_(command) {
  if (++command_.nesting_ > kMaxParenthesesDepth) {
    --command_.nesting_;
    command_.RaiseAtToken(30606, "Expression nested too deeply at line %d, column %d");
  }
}

TQVXSQLCursorCommand::~TQVXSQLCursorCommand() = default;

void TQVXSQLCursorCommand::FreeTree() {
  run_again_decided_ = false;
  table_run_again_ = nullptr;
  tree_kept_ = false;
  ForgetParameterNodes();
  ForgetKeyRead();
  root_.reset();
  built_tree_.reset();
}

void TQVXSQLCursorCommand::ForgetParameterNodes() noexcept {
  parameter_nodes_.clear();
  parameter_nodes_found_ = false;
}

void TQVXSQLCursorCommand::ForgetKeyRead() noexcept {
  key_read_.reset();
  key_read_decided_ = false;
}

TQVXLocalCursor* TQVXSQLCursorCommand::GetCursor() {
  TQVXTable* table = GetResultDataSet();
  return table != nullptr ? table->Cursor() : nullptr;
}

TQVXTable* TQVXSQLCursorCommand::GetResultDataSet() const {
  return root_ != nullptr ? root_->ResultTable() : nullptr;
}

bool TQVXSQLCursorCommand::ParseOrderBy() {
  if (!IsWord(Token(), "ORDER")) return false;
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  if (!IsWord(Token(), "BY")) RaiseTokenExpected(30188, "BY");
  // A value never names the sort column: a parameter is refused like any other non-name.
  const auto is_sort_name = [](const TToken& token) {
    return token.Kind == tktString || token.Kind == tktQuotedString || token.Kind == tktBracketedString ||
           token.Kind == tktInt || token.Kind == tktReservedWord;
  };
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  for (;;) {
    if (!is_sort_name(Token()))
      RaiseAtToken(30187, "Field name expected, but '%s' found at line %d, column %d");
    TQVXSortSpecification sort_key;
    sort_key.FieldName = Token().Text;
    if (NextToken() && Token().Kind == tktDot) {
      if (!NextToken()) RaiseUnexpectedEnd(30161);
      if (Token().Kind == tktInt || !is_sort_name(Token()))
        RaiseAtToken(30186, "Unexpected token '%s' found at line %d, column %d");
      sort_key.TableName = sort_key.FieldName;
      sort_key.FieldName = Token().Text;
      NextToken();
    }
    if (IsWord(Token(), "ASC")) {
      NextToken();
    } else if (IsWord(Token(), "DESC")) {
      sort_key.Descending = true;
      NextToken();
    }
    sort_specs_.push_back(std::move(sort_key));
    if (Token().Kind != tktComma) return true;
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    if (!is_sort_name(Token())) RaiseAtToken(30189, "Unexpected token '%s' found at line %d, column %d");
  }
}

void TQVXSQLCursorCommand::ApplyOrderBy(TQVXAO& root) const {
  if (sort_specs_.empty()) return;
  std::vector<TQVXOrderColumn> order;
  for (const TQVXSortSpecification& sort_key : sort_specs_) {
    const std::string& name = sort_key.FieldName;
    // A position, and a name that the select list gives to one column only, stand for that
    // output column itself: two columns may share a name (p.a, q.a), and a column of the
    // tables may have the name that the select list gives another.
    int32_t field_no = -1;
    int32_t position = 0;
    if (sort_key.TableName.empty() && ReadColumnPosition(name, position)) {
      field_no = OutputColumnAt(root, position);
    } else if (sort_key.TableName.empty()) {
      field_no = root.FindSelectColumn(name);
    }
    if (field_no < 0) {
      TQVXIntegerArray matches(0, 10, 100);
      if (root.FindFields(name, sort_key.TableName, !root.IsGroupBy(), &matches, false, false) > 0)
        field_no = matches[0];
      else if (sort_key.LastBlockPosition > 0)
        field_no = OutputColumnAt(root, sort_key.LastBlockPosition);
      else
        throw EQVXException(30195, "Column '%s' from ORDER BY clause not found", {name});
    }
    std::string column = rtl::AnsiUpperCase(IsSetOperation(root) ? root.Link(field_no).Name
                                                                 : root.GetSourceFieldName(field_no, true));
    // A key on a column sorted by already never decides (ORDER BY k, k DESC sorts by k): it is
    // left out, for an index takes each column's direction once.
    const bool listed = std::any_of(order.begin(), order.end(),
                                    [&](const TQVXOrderColumn& earlier) { return earlier.Column == column; });
    if (listed) continue;
    // Every ORDER BY column compares with letter case.
    order.push_back({std::move(column), sort_key.Descending, false});
  }
  root.SetOrder(std::move(order));
}

void TQVXSQLCursorCommand::TakeIntoFrom(TQVXSQLCursorCommand& block) {
  into_table_ = block.into_table_;
  into_database_ = block.into_database_;
  into_immediate_ = block.into_immediate_;
  SetInMemory(block.InMemory());
}

void TQVXSQLCursorCommand::CopyParsedFrom(const TQVXSQLCursorCommand& parsed) {
  into_table_ = parsed.into_table_;
  into_database_ = parsed.into_database_;
  into_immediate_ = parsed.into_immediate_;
  sort_specs_ = parsed.sort_specs_;
  SetInMemory(parsed.InMemory());
}

std::unique_ptr<TQVXExpression> TQVXSQLCursorCommand::CloneParsedExpression(
    const TQVXExpression* parsed) const {
  if (parsed == nullptr) return nullptr;
  auto copy = std::make_unique<TQVXExpression>(parsed->Root() != nullptr ? parsed->Root()->Clone() : nullptr);
  copy->SetCursor(parsed->Cursor());
  copy->SetIgnoreCase(parsed->IgnoreCase());
  copy->SetPartialCompare(parsed->PartialCompare());
  copy->SetKeepNullResults(parsed->KeepNullResults());
  copy->SetInMemory(parsed->InMemory());
  copy->SetDatabaseName(parsed->DatabaseName());
  copy->SetEngineHooks(parsed->EngineHooks() != nullptr ? &nodes_.Hooks() : nullptr);
  return copy;
}

void TQVXSQLCursorCommand::SetBuiltTree(std::unique_ptr<TQVXAO> root) {
  built_tree_ = std::move(root);
}

void TQVXSQLCursorCommand::Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) {
  ExecuteWithin(query, open_result, request_live, read_only, nullptr, nullptr);
}

bool TQVXSQLCursorCommand::KeepsTablesAsSubquery(const TQVXDataSet& query) const {
  return depth_ > 0 && !derived_table_ && nodes_.Effect() == TQVXStatementEffect::ReadsOnly &&
         into_table_.empty() && query.EngineOptions().KeptSubqueryTables;
}

void TQVXSQLCursorCommand::ExecuteWithin(TQVXDataSet& query, bool open_result, bool request_live,
                                         bool& read_only, TQVXAO* outer_operator,
                                         TQVXColumnSource* outer_cursor) {
  SetRowsAffected(0);
  run_again_decided_ = false;
  table_run_again_ = nullptr;
  tree_kept_ = false;
  ForgetParameterNodes();
  ForgetKeyRead();
  root_.reset();
  if (built_tree_ != nullptr) {
    root_ = std::move(built_tree_);
  } else {
    root_ = BuildWhenReadable(
        query, [&] { return BuildOperatorTree(query, request_live, outer_operator, outer_cursor, false); });
  }
  // A result that is the base table itself goes with the statement: the query (or the enclosing
  // expression) reads it after the run, through a projection of the select list.
  if (root_->IsBaseTable())
    if (auto* table = dynamic_cast<TQVXAOTable*>(root_.get())) table->SetTableKeeper(nullptr);
  // An INTO table of another database file is written through a copy (CopyIntoTable), so that
  // the rows land in that file and never in the query's own database.
  const bool into_other_file = !into_table_.empty() && !into_database_.empty() && !InMemory();
  if (!into_table_.empty() && !root_->IsBaseTable() && !into_other_file) {
    const std::string database = InMemory()               ? std::string("MEMORY")
                                 : into_database_.empty() ? query.DatabaseName()
                                                          : into_database_;
    root_->SetResultTable(InMemory() || query.InMemory(), into_immediate_, into_table_, database);
  }
  // The root of a query's statement, or of a subquery given the keeper (which has no INTO).
  if (result_keeper_ != nullptr && open_result && into_table_.empty())
    root_->SetResultTableKeeper(result_keeper_);
  read_once_ =
      stream_reader_ != nullptr && open_result && into_table_.empty() && stream_reader_->Accepts(*root_);
  if (read_once_) root_->SetReadOnce();
  const bool keep_tree = TreeCanRunAgain(open_result, outer_operator);
  if (keep_tree) root_->SetKeepsChildrenForRefill();
  if (FillsFromOneTableByKey(query, open_result, outer_operator)) root_->Left()->SetFillByKeyAsked();
  LockAndOpen(open_result, outer_operator, outer_cursor);
  tree_kept_ = keep_tree && root_->CanRefill() && TreeStandsForNextRun();
  if (tree_kept_) tree_stamp_ = StampOf(*FirstBaseTable(*root_)).Value();
  // The reader of a base table read in place took its columns by the select list already.
  if (open_result && root_->IsBaseTable() && !read_once_) ShowSelectListOfBaseTable();
  if (open_result) read_only = !request_live || (!root_->IsBaseTable() && into_table_.empty());
  if (!into_table_.empty() && (root_->IsBaseTable() || !into_immediate_ || into_other_file))
    CopyIntoTable(query);
}

TQVXAO* TQVXSQLCursorCommand::TableRunAgain() const {
  if (root_ == nullptr || !into_table_.empty()) return nullptr;
  TQVXAO* table = root_.get();
  if (!root_->IsBaseTable()) {
    // The operator makes its rows from the table's as it is read: read again, it makes them again.
    if (!read_once_ || !root_->Streams() || root_->OwnedRight() != nullptr) return nullptr;
    table = root_->Left();
  }
  if (table == nullptr || !table->IsBaseTable() || table->OwnedLeft() != nullptr ||
      table->OwnedRight() != nullptr || table->ResultTable() == nullptr ||
      table->ResultTable()->Cursor() == nullptr)
    return nullptr;
  // A subquery of the tree keeps what it answered for the rows it ran under.
  if (!root_->SubqueryNotes().empty() || (table != root_.get() && !table->SubqueryNotes().empty()))
    return nullptr;
  return table;
}

const TQVXChangeStamp& TQVXSQLCursorCommand::StampOf(const TQVXAO& table) {
  return table.ResultTable()->Cursor()->LocalSession().DatabaseList().ChangeStamp();
}

bool TQVXSQLCursorCommand::CanExecuteAgain() {
  if (!run_again_decided_) {
    // Decided at the first call, once the tree is open and has let go of what it stores.
    run_again_decided_ = true;
    table_run_again_ = TableRunAgain();
    if (table_run_again_ != nullptr) built_stamp_ = StampOf(*table_run_again_).Value();
  }
  return table_run_again_ != nullptr && StampOf(*table_run_again_).Value() == built_stamp_;
}

TQVXTable* TQVXSQLCursorCommand::TableReadAgain() const {
  return table_run_again_ != nullptr ? table_run_again_->ResultTable() : nullptr;
}

bool TQVXSQLCursorCommand::ExecuteAgain() {
  if (!CanExecuteAgain()) return false;
  const bool read_once = stream_reader_ != nullptr && stream_reader_->Accepts(*root_);
  if (read_once != read_once_) return false;
  TQVXLocalCursor& cursor = *table_run_again_->ResultTable()->Cursor();
  SetRowsAffected(0);
  // The search planned, the bitmap of the records that passed and the plan kept for the steps
  // were made for the outer values of the run before.
  cursor.ResetFilterBitmap();
  if (!root_->LockTables()) {
    if (!root_->UnlockTables()) throw EQVXException(20226, "Cannot unlock table");
    return false;
  }
  rtl::ScopeGuard unlock_tables([&] { root_->UnlockTables(); });
  if (read_once_) {
    stream_reader_->Read(*root_);
  } else {
    root_->First();
  }
  unlock_tables.Dismiss();
  if (!root_->UnlockTables()) throw EQVXException(20227, "Cannot unlock table");
  return true;
}

const TQVXAO* TQVXSQLCursorCommand::OneTableProjected() const {
  const TQVXAO& root = *root_;
  if (typeid(root) != typeid(TQVXAOTableExpr) || root.OwnedRight() != nullptr ||
      root.Condition() != nullptr || root.Distinct() || root.HasRowRange())
    return nullptr;
  const TQVXAO* table = root.OwnedLeft();
  if (table == nullptr || !table->IsBaseTable() || table->OwnedLeft() != nullptr ||
      table->OwnedRight() != nullptr || table->Distinct() || table->HasRowRange())
    return nullptr;
  return table;
}

const TQVXAO* TQVXSQLCursorCommand::OneTableTopOrGrouped() const {
  const TQVXAO& root = *root_;
  if (root.OwnedRight() != nullptr || root.Distinct()) return nullptr;
  const TQVXAO* table = root.OwnedLeft();
  if (!IsPlainBaseTable(table)) return nullptr;
  // TOP over the table: its range stands again at each run (TQVXAOSQLTopRowCount::ResetForNewRun).
  if (typeid(root) == typeid(TQVXAOSQLTopRowCount) && root.Condition() == nullptr) return table;
  // A grouping, which finds its groups and accumulates its aggregates anew at each pass over
  // its child; HAVING is its condition, tested on each group it stores.
  if (root.IsGroupBy() && !root.HasRowRange() && !table->HasRowRange()) return table;
  return nullptr;
}

const TQVXAO* TQVXSQLCursorCommand::InnerJoinOfTables() const {
  // The joins find their matches anew at each pass over their children; the root's condition is
  // tested on each row it stores.
  return IsInnerJoinOfTables(*root_) ? FirstBaseTable(*root_) : nullptr;
}

bool TQVXSQLCursorCommand::TreeCanRunAgain(bool open_result, const TQVXAO* outer_operator) const {
  if (!keeps_tree_ || !open_result || outer_operator != nullptr || !into_table_.empty() || read_once_ ||
      result_keeper_ == nullptr || root_ == nullptr || !Query().EngineOptions().PreparedTreeKept)
    return false;
  // A projection over one base table, which stores the table's rows (sorted on the way) and
  // computes nothing of its own that a run could change; TOP over the table, or a grouping of
  // its rows, where the engine's options keep those.
  const TQVXAO* table = OneTableProjected();
  if (table == nullptr && Query().EngineOptions().PreparedTreeKeptTopAndGroups)
    table = OneTableTopOrGrouped();
  if (table == nullptr && Query().EngineOptions().PreparedTreeKeptJoins) table = InnerJoinOfTables();
  if (table == nullptr) return false;
  const TQVXAO& root = *root_;
  std::vector<const TQVXVariant*> bound;
  bool stands = true;
  ForEachOperator(root, [&](const TQVXAO& part) {
    const bool aggregates = &part == &root && root.IsGroupBy();
    part.ForEachExpression([&](const TQVXExpression& expression) {
      if (stands && expression.Root() != nullptr)
        stands = RunsAgainAsItStands(*expression.Root(), nullptr, aggregates, bound);
    });
  });
  if (!stands) return false;
  // Every marker of the text reaches the tree through a node that takes its new value, and
  // nothing in it may give another value for the same ones.
  const TQVXLexer& lexer = Lexer();
  if (lexer.CommandCount() != 1) return false;
  for (const TToken& token : lexer.Command(0).Tokens) {
    if (IsVolatileFunction(token)) return false;
    if (token.Kind == tktParameter && std::find(bound.begin(), bound.end(), token.Value) == bound.end())
      return false;
  }
  return true;
}

bool TQVXSQLCursorCommand::FillsFromOneTableByKey(TQVXDataSet& query, bool open_result,
                                                  const TQVXAO* outer_operator) const {
  if (!open_result || outer_operator != nullptr || !into_table_.empty() || root_ == nullptr ||
      !Query().EngineOptions().StatementKeyRead)
    return false;
  // It stores each row the table shows, in the table's order (sorted on the way).
  const TQVXAO* table = OneTableProjected();
  if (table == nullptr) return false;
  const TQVXAO& root = *root_;
  // A subquery keeps what it answered, and a function whose value changes would be called for
  // other rows, or again where the read gives way to the table's search.
  if (!root.SubqueryNotes().empty() || !table->SubqueryNotes().empty()) return false;
  const TQVXLexer& lexer = Lexer();
  for (int32_t i = 0; i < lexer.CommandCount(); ++i)
    for (const TToken& token : lexer.Command(i).Tokens)
      if (IsVolatileFunction(token)) return false;
  // Another process may change a shared file's rows between the read and the table's own way.
  int32_t session_id = 0;
  return MultiUserDatabaseOf(query, session_id) == nullptr;
}

bool TQVXSQLCursorCommand::TreeStandsForNextRun() const {
  const TQVXAO& root = *root_;
  if (typeid(root) == typeid(TQVXAOTableExpr)) return true;
  // Every table is read as a later run may read it again: none has a temporary index, made for
  // the run's order (or a grouping's, or a join's), which is not kept up as the table changes. A
  // join below the root still makes its rows from its children as they are read: one that
  // stored them (to put them in key order) holds the rows of its run, its children gone.
  bool stands = true;
  ForEachOperator(root, [&](const TQVXAO& op) {
    if (op.IsBaseTable()) {
      stands = stands && !HasTemporaryIndex(op);
    } else if (&op != &root) {
      stands = stands && op.Streams() && op.OwnedLeft() != nullptr;
    }
  });
  return stands;
}

bool TQVXSQLCursorCommand::TreeKept() {
  if (!tree_kept_ || root_ == nullptr || !root_->CanRefill()) return false;
  return StampOf(*FirstBaseTable(*root_)).Value() == tree_stamp_;
}

const std::vector<TQVXTable*>& TQVXSQLCursorCommand::TreeTables() const {
  tree_tables_.clear();
  if (!tree_kept_ || root_ == nullptr) return tree_tables_;
  ForEachOperator(*root_, [this](const TQVXAO& op) {
    if (op.IsBaseTable() && op.ResultTable() != nullptr) tree_tables_.push_back(op.ResultTable());
  });
  return tree_tables_;
}

void TQVXSQLCursorCommand::LetTreeGo() {
  tree_kept_ = false;
  ForgetParameterNodes();
  ForgetKeyRead();
  if (root_ != nullptr) root_->LetRefillGo();
}

bool TQVXSQLCursorCommand::RunTreeAgain() {
  if (!TreeKept()) return false;
  TQVXAO& table = *FirstBaseTable(*root_);
  SetRowsAffected(0);
  if (!root_->LockTables()) {
    if (!root_->UnlockTables()) throw EQVXException(20226, "Cannot unlock table");
    return false;
  }
  // A run that fails leaves no tree to run again: what it holds may be half filled.
  tree_kept_ = false;
  rtl::ScopeGuard unlock_tables([&] { root_->UnlockTables(); });
  // What the operators chose and made for the values and rows of the run before goes.
  root_->ResetTreeForNewRun();
  // Every parameter marker's node, down to the tables of a join, takes its value now.
  if (!parameter_nodes_found_) {
    parameter_nodes_.clear();
    ForEachOperator(*root_, [this](const TQVXAO& op) {
      op.ForEachExpression([this](const TQVXExpression& expression) {
        if (expression.Root() != nullptr) FindParameterNodes(*expression.Root(), parameter_nodes_);
      });
    });
    parameter_nodes_found_ = true;
  }
  for (TQVXExprNodeParameter* node : parameter_nodes_) node->Rebind();
  // The table's rows are read by the key its WHERE fixes where that serves (where the root's rows
  // are the table's, one for one), decided once for the tree at its first run again with the
  // WHERE's values then.
  const TQVXAO& root = *root_;
  const bool rows_of_table =
      typeid(root) == typeid(TQVXAOTableExpr) || typeid(root) == typeid(TQVXAOSQLTopRowCount);
  if (!key_read_decided_ && rows_of_table && Query().EngineOptions().PreparedTreeKeyRead) {
    key_read_decided_ = true;
    key_read_ = TQVXRefillKeyRead::For(*table.ResultTable());
  }
  rtl::ScopeGuard forget_key_read([&] { ForgetKeyRead(); });
  // The parameters took their values above: the fill has nothing to rebind.
  root_->RefillResult(
      {}, rows_of_table && Query().EngineOptions().PreparedTreeKeyRead ? key_read_.get() : nullptr);
  forget_key_read.Dismiss();
  unlock_tables.Dismiss();
  if (!root_->UnlockTables()) throw EQVXException(20227, "Cannot unlock table");
  // A run may have turned the tree from a way a later run could take again (a join that stored
  // its rows after all, an index made for a way given up).
  tree_kept_ = root_->CanRefill() && TreeStandsForNextRun();
  return true;
}

void TQVXSQLCursorCommand::ShowSelectListOfBaseTable() {
  // A live result is the base table itself: it shows the select list under its names.
  const TQVXIntegerArray& visible = root_->VisibleColumns();
  if (!root_->SelectListExpanded() || visible.Count() == 0) return;
  std::vector<std::string> field_names;
  std::vector<std::string> display_names;
  for (int32_t i = 0; i < visible.Count(); ++i) {
    field_names.push_back(root_->GetSourceFieldName(visible[i], true));
    display_names.push_back(root_->Link(visible[i]).DisplayName);
  }
  root_->ResultTable()->SetFieldProjection(field_names, display_names);
}

void TQVXSQLCursorCommand::LockAndOpen(bool open_result, TQVXAO* outer_operator,
                                       TQVXColumnSource* outer_cursor) {
  if (!root_->OpenTables()) throw EQVXException(20225, "Table is locked");
  bool locked = false;
  for (int32_t attempt = 0; attempt < kReadLockAttempts && !locked; ++attempt) {
    if (attempt > 0) StatementWaitClock().Sleep(kReadLockPauseMs);
    locked = root_->LockTables();
    if (!locked && !root_->UnlockTables()) throw EQVXException(20226, "Cannot unlock table");
  }
  if (!locked) throw EQVXException(20225, "Table is locked");
  rtl::ScopeGuard unlock_tables([&] { root_->UnlockTables(); });
  root_->Open(open_result, outer_operator, outer_cursor);
  if (read_once_ && (root_->Streams() || root_->IsBaseTable())) stream_reader_->Read(*root_);
  unlock_tables.Dismiss();
  if (!root_->UnlockTables()) throw EQVXException(20227, "Cannot unlock table");
}

void TQVXSQLCursorCommand::CopyIntoTable(TQVXDataSet& query) {
  TQVXTable* result = GetResultDataSet();
  if (result == nullptr) return;
  TQVXTableReference reference;
  reference.TableName = into_table_;
  reference.InMemory = InMemory();
  // A database part is reached as a FROM reference reaches one.
  if (!InMemory()) reference.DatabaseFile = into_database_;
  TQVXStatementTable target = OpenTableOfDatabase(reference);
  if (InMemory()) target.Table->SetDatabaseName("MEMORY");
  TQVXDatabase* database = query.Database();
  const bool was_silent = database != nullptr && database->SilentMode();
  if (database != nullptr) database->SetSilentMode(true);
  rtl::ScopeGuard restore_silent([&] {
    if (database != nullptr) database->SetSilentMode(was_silent);
  });
  std::string log;
  result->CurrentAdvIndexDefs().Clear();
  const bool imported = target.Table->ImportTable(*result, log, nullptr);
  restore_silent.RunNow();
  if (!imported)
    throw EQVXException(10403, "Error importing table. Cannot copy data due to error: %s\r\n", {log});
}

}  // namespace qvx
