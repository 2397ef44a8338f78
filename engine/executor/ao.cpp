// TQVXAO: construction, the row stream and the tree; the class is in ao.h. Its other sections
// have files of their own: ao_links.cpp (links and naming), ao_result_table.cpp (result
// materialisation) and ao_ordering.cpp (ordering).

#include "engine/executor/ao.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/refill_key_read.h"
#include "engine/executor/result_table_rows.h"
#include "engine/expressions/expr_node.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/table/engine_options.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

// ---- construction ----

TQVXAO::TQVXAO(std::string table_name, std::string table_alias, std::unique_ptr<TQVXTable> result_table)
    : result_table_(std::move(result_table)),
      table_name_(std::move(table_name)),
      table_alias_(std::move(table_alias)) {}

TQVXAO::TQVXAO(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, std::string table_name,
               std::string table_alias)
    : left_(std::move(left)),
      right_(std::move(right)),
      result_table_(std::make_unique<TQVXTable>()),
      table_name_(std::move(table_name)),
      table_alias_(std::move(table_alias)) {
  if (const std::string* session_name = ChildrenSessionName()) result_table_->SetSessionName(*session_name);
  disable_temp_files_ = (left_ && left_->disable_temp_files_) || (right_ && right_->disable_temp_files_);
}

TQVXAO::TQVXAO(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, TResultTableOnDemand)
    : left_(std::move(left)), right_(std::move(right)), result_table_on_demand_(true) {
  if (const std::string* session_name = ChildrenSessionName()) result_session_name_ = *session_name;
  disable_temp_files_ = (left_ && left_->disable_temp_files_) || (right_ && right_->disable_temp_files_);
}

const std::string* TQVXAO::ChildrenSessionName() const {
  const TQVXAO* session_source = right_ ? right_.get() : left_.get();
  return session_source != nullptr ? session_source->ResultSessionName() : nullptr;
}

const std::string* TQVXAO::ResultSessionName() const {
  if (result_table_ != nullptr) return &result_table_->SessionName();
  return result_table_on_demand_ && result_session_name_ ? &*result_session_name_ : nullptr;
}

TQVXTable& TQVXAO::MadeResultTable() {
  if (result_table_ != nullptr || !result_table_on_demand_) return *result_table_;
  auto table = std::make_unique<TQVXTable>();
  if (result_session_name_) table->SetSessionName(*result_session_name_);
  result_table_ = std::move(table);
  result_table_on_demand_ = false;
  return *result_table_;
}

TQVXAO::~TQVXAO() {
  try {
    if (holds_read_lock_ && result_table_ && result_table_->Active() && result_table_->Cursor() != nullptr)
      result_table_->Cursor()->UnlockTable(ltRead, true);
  } catch (...) {
  }
  links_.clear();
  refill_links_.clear();
  // A temporary result table goes with its operator, or to the query that runs it again.
  if (owns_temporary_table_ && result_table_) HandBackResultTable();
}

std::unique_ptr<TQVXTable> TQVXAO::TakeBaseTable() noexcept {
  if (!is_base_table_ || !result_table_ || !result_table_->Active() || result_table_->Cursor() == nullptr)
    return nullptr;
  try {
    if (holds_read_lock_ && !result_table_->Cursor()->UnlockTable(ltRead, true)) return nullptr;
  } catch (...) {  // the table stays with the operator, whose end closes it
    return nullptr;
  }
  holds_read_lock_ = false;
  LinksChanged();
  return std::move(result_table_);
}

// ---- the row stream ----

void TQVXAO::First() {
  lent_row_.Withdraw();
  if (is_base_table_) {
    // A base table's rows are its table's again unless its own read lends them anew.
    rows_in_result_table_ = true;
    if (FirstByOwnRead()) return;
  }
  if (rows_in_result_table_) {
    result_table_->First();
  } else {
    InternalFirst();
  }
}

void TQVXAO::Next() {
  lent_row_.Withdraw();
  if (rows_in_result_table_) {
    // The operators read their tables row by row and no control shows them.
    result_table_->NextRow();
  } else {
    InternalNext();
  }
}

bool TQVXAO::Eof() {
  return rows_in_result_table_ ? result_table_->Eof() : InternalEof();
}

int32_t TQVXAO::RecordCount() {
  return rows_in_result_table_ ? static_cast<int32_t>(result_table_->RecordCount()) : InternalRecordCount();
}

int32_t TQVXAO::InternalRecordCount() {
  return rows_in_result_table_ ? static_cast<int32_t>(result_table_->RecordCount()) : 0;
}

// ---- reading columns ----

[[noreturn]] void TQVXAO::RaiseHidden(int32_t code, int32_t field_no) const {
  const TQVXFieldLink& link = Link(field_no);
  throw EQVXException(
      code, "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
      {table_name_, link.Name, link.DisplayName, field_no});
}

void TQVXAO::WalkToFieldValue(TQVXVariant& value, int32_t field_no, bool allow_hidden, bool lend) {
  // A column passed up from a child is followed down the links here rather than by a call per
  // operator: every outer-column read of a correlated subquery takes this path.
  TQVXAO* op = this;
  for (;;) {
    if (field_no < 0 || field_no >= op->LinkCount())
      throw EQVXException(10307, "Invalid field number - FieldNo = %d, FieldCount = %d",
                          {field_no, op->LinkCount()});
    if (op == this) value.Clear();
    const TQVXFieldLink& link = op->links_[static_cast<size_t>(field_no)];
    if (link.SourceDataSet == nullptr && link.Child == nullptr)
      throw EQVXException(10309, "Invalid field link: table name = %s, FieldNo = %d",
                          {op->table_name_, field_no});
    if (!allow_hidden && link.Hidden) op->RaiseHidden(10310, field_no);
    if (link.IsExpression && link.Expression) {
      if (const TQVXVariant* computed = link.Expression->GetValue(true)) value.Assign(*computed, true);
      return;
    }
    if (link.SourceDataSet != nullptr) {
      // A base table's links number its table fields, whatever fields its projection shows.
      if (op->lent_row_.Record() != nullptr) {
        ReadLentField(*link.SourceDataSet, op->lent_row_.Row(), value, link.SourceFieldNo, op->is_base_table_,
                      lend);
      } else if (lend) {
        LendTableField(*link.SourceDataSet, value, link.SourceFieldNo, op->is_base_table_);
      } else {
        ReadTableField(*link.SourceDataSet, value, link.SourceFieldNo, op->is_base_table_);
      }
      return;
    }
    if ((link.Child == op->left_.get() && op->left_null_row_) ||
        (link.Child == op->right_.get() && op->right_null_row_))
      return;
    if (op->kept_row_ != nullptr) {
      if (const TQVXVariant* kept = (*op->kept_row_)[static_cast<size_t>(field_no)].get()) {
        value.Assign(*kept, false);
        return;
      }
    }
    field_no = link.SourceFieldNo;
    op = link.Child;
  }
}

// ---- column routes ----

inline TQVXAO::TRouteState TQVXAO::Follow(const TColumnRoute& route) const {
  const size_t hops = route.Hops.size();
  if (hops == 0) return TRouteState::kStands;
  // Every operator above the one that reads the table passes its child's row on.
  if (!ShowsChildRows()) return TRouteState::kRowNotShown;
  const TRouteHop* hop = route.Hops.data();
  const TRouteHop* last = hop + (hops - 1);
  for (;; ++hop) {
    if (hop->Op->links_changed_ != hop->LinksChanged) return TRouteState::kStale;
    if (hop == last) return TRouteState::kStands;
    if (!hop->Op->ShowsChildRows()) return TRouteState::kRowNotShown;
  }
}

inline bool TQVXAO::ReadByRoute(TQVXVariant& value, int32_t field_no, bool lend) {
  const auto slot = static_cast<size_t>(field_no);
  if (slot >= routes_.size() || routes_[slot].LinksChanged != links_changed_) {
    if (field_no < 0 || field_no >= LinkCount()) return false;
    PlanRoute(field_no);
  }
  TColumnRoute& route = routes_[slot];
  if (route.Table == nullptr) return false;
  TRouteState state = Follow(route);
  if (state == TRouteState::kStale) {
    PlanRoute(field_no);
    if (route.Table == nullptr) return false;
    state = Follow(route);
  }
  if (state != TRouteState::kStands) return false;
  // As the walk reads it (LendTableField, ReadTableField): the value cleared, then the table's field.
  TQVXTable& table = *route.Table;
  if (route.Lent != nullptr && route.Lent->Record() != nullptr) {
    if (lend) {
      LendLentFieldAt(table, route.Lent->Row(), route.Spot, value, route.TableFieldNo, route.ByTableFieldNo);
    } else {
      ReadLentField(table, route.Lent->Row(), value, route.TableFieldNo, route.ByTableFieldNo, false);
    }
  } else if (!lend) {
    value.Clear();
    ReadTableField(table, value, route.TableFieldNo, route.ByTableFieldNo);
  } else if (!table.Active() || table.IsEmpty()) {
    value.Clear();
  } else {
    table.LendFieldAt(route.Spot, value, route.TableFieldNo, route.ByTableFieldNo);
  }
  return true;
}

void TQVXAO::GetFieldValue(TQVXVariant& value, int32_t field_no, bool allow_hidden, bool lend) {
  // Most reads lend a column by a route that stands from a table that shows a row: they take no
  // call but the table's, and every other read goes the way ReadFieldValue takes.
  const auto slot = static_cast<size_t>(field_no);
  if (routes_columns_ && allow_hidden && lend && slot < routes_.size()) {
    TColumnRoute& route = routes_[slot];
    if (route.LinksChanged == links_changed_ && route.Table != nullptr &&
        Follow(route) == TRouteState::kStands) {
      TQVXTable& table = *route.Table;
      if (route.Lent != nullptr && route.Lent->Record() != nullptr) {
        LendLentFieldAt(table, route.Lent->Row(), route.Spot, value, route.TableFieldNo,
                        route.ByTableFieldNo);
        return;
      }
      if (table.Active() && !table.IsEmpty()) {
        table.LendFieldAt(route.Spot, value, route.TableFieldNo, route.ByTableFieldNo);
        return;
      }
    }
  }
  ReadFieldValue(value, field_no, allow_hidden, lend);
}

void TQVXAO::ReadFieldValue(TQVXVariant& value, int32_t field_no, bool allow_hidden, bool lend) {
  if (routes_columns_ && allow_hidden && ReadByRoute(value, field_no, lend)) return;
  WalkToFieldValue(value, field_no, allow_hidden, lend);
}

void TQVXAO::PlanRoute(int32_t field_no) {
  if (static_cast<size_t>(field_no) >= routes_.size()) routes_.resize(links_.size());
  TColumnRoute& route = routes_[static_cast<size_t>(field_no)];
  route.LinksChanged = links_changed_;
  route.Table = nullptr;
  route.Lent = nullptr;
  route.Spot = TQVXFieldSpot();
  route.Hops.clear();
  // The walk down finds the table and counts the operators passed; only a route that ends at a
  // table keeps them, in one block of their number.
  const TQVXAO* op = this;
  size_t hops = 0;
  const TQVXFieldLink* end = nullptr;
  for (int32_t no = field_no;;) {
    if (no < 0 || no >= op->LinkCount()) return;
    const TQVXFieldLink& link = op->Link(no);
    // A computed column is worked out by its operator on every read.
    if (link.IsExpression && link.Expression) return;
    if (link.SourceDataSet != nullptr) {
      end = &link;
      break;
    }
    if (link.Child == nullptr || link.Child == op) return;
    op = link.Child;
    no = link.SourceFieldNo;
    ++hops;
  }
  route.Table = end->SourceDataSet;
  route.TableFieldNo = end->SourceFieldNo;
  route.ByTableFieldNo = op->is_base_table_;
  route.Lent = &op->lent_row_;
  route.Hops.reserve(hops);
  for (const TQVXAO* hop = this; route.Hops.size() < hops;) {
    const TQVXFieldLink& link = hop->Link(field_no);
    hop = link.Child;
    field_no = link.SourceFieldNo;
    route.Hops.push_back({hop, hop->links_changed_});
  }
}

TQVXFieldType TQVXAO::GetFieldType(int32_t field_no) const {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10376, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  return Link(field_no).FieldType;
}

int32_t TQVXAO::GetFieldSize(int32_t field_no) const {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10377, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  return Link(field_no).Size;
}

int32_t TQVXAO::GetFieldReservedAttribute(int32_t field_no) const {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10378, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  return Link(field_no).ReservedAttribute;
}

TQVXTable* TQVXAO::FindSourceTable(int32_t field_no, int32_t& source_field_no, bool& by_table_field_no,
                                   const TQVXLentRow*& lent_row) const {
  const TQVXFieldLink& link = Link(field_no);
  if (link.IsExpression) return nullptr;
  if (link.SourceDataSet != nullptr) {
    source_field_no = link.SourceFieldNo;
    by_table_field_no = is_base_table_;
    lent_row = lent_row_.Record() != nullptr ? &lent_row_ : nullptr;
    return link.SourceDataSet;
  }
  if (link.Child == nullptr || link.Child == this) return nullptr;
  if (kept_row_ != nullptr && (*kept_row_)[static_cast<size_t>(field_no)] != nullptr) return nullptr;
  if ((link.Child == left_.get() && left_null_row_) || (link.Child == right_.get() && right_null_row_))
    return nullptr;
  return link.Child->FindSourceTable(link.SourceFieldNo, source_field_no, by_table_field_no, lent_row);
}

const TQVXVariant* TQVXAO::KeptValue(int32_t field_no) const {
  if (kept_row_ == nullptr) return nullptr;
  const TQVXFieldLink& link = Link(field_no);
  if (link.IsExpression || link.SourceDataSet != nullptr || link.Child == nullptr) return nullptr;
  if ((link.Child == left_.get() && left_null_row_) || (link.Child == right_.get() && right_null_row_))
    return nullptr;
  return (*kept_row_)[static_cast<size_t>(field_no)].get();
}

bool TQVXAO::Readable(int32_t field_no) const {
  const TQVXFieldLink& link = Link(field_no);
  if (link.IsExpression || link.SourceDataSet != nullptr) return true;
  if (link.Child == nullptr || link.Child == this) return false;
  return link.Child->Readable(link.SourceFieldNo);
}

std::string TQVXAO::ReadBlob(int32_t field_no, const uint8_t* /*record_buffer*/) {
  TQVXVariant value;
  GetFieldValue(value, field_no, true);
  return value.IsNull() ? std::string() : value.GetAsString();
}

// ---- the tree ----

void TQVXAO::AddCondition(std::unique_ptr<TQVXExpression> condition) {
  if (!condition) return;
  if (!condition_) {
    condition_ = std::move(condition);
    return;
  }
  condition_->AddExpression(*condition);
}

void TQVXAO::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  opened_as_result_ = open_result;
  // Read before the fill below evaluates any expression over this operator's rows.
  // A table not made yet would read them as a table never opened does.
  const TQVXEngineOptions* options = result_table_ != nullptr  ? &result_table_->EngineOptions()
                                     : result_table_on_demand_ ? &TQVXDataSet::UnboundEngineOptions()
                                                               : nullptr;
  lends_columns_ = options != nullptr && options->OperatorColumnsLent;
  routes_columns_ = options != nullptr && options->OperatorColumnRoutes;
  // Opening may turn the links and the tables they read to others.
  LinksChanged();
  outer_operator_ = outer_operator;
  outer_cursor_ = outer_cursor;
  if (!is_base_table_ && condition_) BindOwnTerms(*condition_, outer_cursor);
  if (left_ && !children_opened_) {
    left_->read_as_stream_ = ReadsLeftAsStream();
    // Such a root reads its one child from the child's first row on, stored or streamed.
    left_->read_by_read_once_root_ = read_once_ && !right_ && StreamsWhenReadOnce();
    left_->Open(false, outer_operator, outer_cursor);
  }
  // Left's rows read by key for the first fill, made by Left's Open in place of its first search.
  // Left keeps it: a fill that frees Left lets it go with Left, which hands it to its table.
  TQVXRefillKeyRead* fill_key_read = left_ ? left_->fill_key_read_.get() : nullptr;
  if (right_ && !children_opened_) right_->Open(false, outer_operator, outer_cursor);
  if (left_ || right_) {
    ChildrenOpened();
    // A row limit stops the fill after that many rows: they must arrive in sort order, or every
    // row is kept and sorted (an operator above applies the range). A join that makes its rows in
    // that order stops once it has the sorted rows its parent keeps.
    if (first_sorted_rows_kept_ > 0 && right_ && row_limit_ < 0 && HasOrder() && !sorts_before_row_range_) {
      if (OrderLeftForRowLimit()) row_limit_ = first_sorted_rows_kept_;
    } else if (row_limit_ > 0 && HasOrder() && left_ && !sorts_before_row_range_ && !OrderLeftForRowLimit()) {
      row_limit_ = -1;
      first_row_ = -1;
    }
    // A child whose parent reads its rows one by one need not store them first; the operators
    // that sort, filter, limit or remove duplicates still do.
    streams_ = (read_as_stream_ || read_once_) && !rows_in_result_table_ && !condition_ && !distinct_ &&
               row_limit_ < 0 && first_row_ < 0 && result_table_name_.empty() &&
               (read_as_stream_ ? CanStream() : !HasOrder() && StreamsWhenReadOnce());
    if (!streams_) {
      refill_key_read_ = fill_key_read;
      auto forget_key_read = rtl::ScopeExit([this] { refill_key_read_ = nullptr; });
      Materialize();
      // A fill that took the read is done with it (and may have freed Left).
      if (refill_key_read_ == nullptr) fill_key_read = nullptr;
    }
    // A fill that did not take the read leaves Left where its Open would have left it.
    if (fill_key_read != nullptr) left_->ResultTable()->First();
    // The read's cursor goes to Left's table for the statements that read the table next.
    if (left_ && left_->HasFillKeyRead()) TQVXRefillKeyRead::GiveBack(left_->TakeFillKeyRead());
  }
  if (HasOrder() && rows_in_result_table_ && result_table_->Active() && result_table_->IndexName().empty() &&
      result_table_->IndexFieldNames().empty()) {
    ApplyOrderToTable(*result_table_, order_);
    plan_note_.Sort = TQVXPlanSort::kIndex;
  }
  ClearOrder();
}

void TQVXAO::SetFillKeyRead(std::unique_ptr<TQVXRefillKeyRead> read) {
  fill_key_read_ = std::move(read);
}

std::unique_ptr<TQVXRefillKeyRead> TQVXAO::TakeFillKeyRead() {
  return std::move(fill_key_read_);
}

void TQVXAO::ResetTreeForNewRun() {
  if (left_) left_->ResetTreeForNewRun();
  if (right_) right_->ResetTreeForNewRun();
  ResetForNewRun();
}

void TQVXAO::FreeChildren() {
  LinksChanged();
  // One room for the notes of both children, not a second growth of the list.
  plan_note_.FreedChildren.reserve(plan_note_.FreedChildren.size() + (left_ ? 1 : 0) + (right_ ? 1 : 0));
  if (left_) KeepPlanNoteOf(*left_);
  if (right_) KeepPlanNoteOf(*right_);
  left_.reset();
  right_.reset();
}

void TQVXAO::ForEachExpression(const std::function<void(const TQVXExpression&)>& take) const {
  if (condition_) take(*condition_);
  for (const TQVXFieldLink& link : links_)
    if (link.Expression) take(*link.Expression);
}

namespace {

void CollectSubqueryNotes(const TQVXExprNode& node, std::vector<TQVXSubqueryNote>& notes) {
  // Asked of the node itself, without a cast's search through the class tree (this runs over
  // every expression of each operator that goes).
  if (const TQVXSubqueryOperand* subquery = node.AsSubquery()) notes.push_back(subquery->RunNote());
  for (int32_t i = 0; i < node.OperandCount(); ++i) CollectSubqueryNotes(node.Operand(i), notes);
}

}  // namespace

std::vector<TQVXSubqueryNote> TQVXAO::SubqueryNotes() const {
  std::vector<TQVXSubqueryNote> notes;
  ForEachExpression([&notes](const TQVXExpression& expression) {
    if (expression.Root() != nullptr) CollectSubqueryNotes(*expression.Root(), notes);
  });
  return notes;
}

void TQVXAO::KeepPlanNoteOf(TQVXAO& child) {
  // The child's own children go with it.
  child.plan_note_.FreedChildren.reserve(child.plan_note_.FreedChildren.size() + (child.left_ ? 1 : 0) +
                                         (child.right_ ? 1 : 0));
  if (child.left_) child.KeepPlanNoteOf(*child.left_);
  if (child.right_) child.KeepPlanNoteOf(*child.right_);
  TQVXPlanNote& note = child.plan_note_;
  // The table's cursor goes with it: the names of the index it walked are kept now, once per
  // table. A table read in turn needs none: "scan" is what a note without them shows.
  if (child.is_base_table_ && child.result_table_ != nullptr && child.result_table_->Cursor() != nullptr) {
    const TQVXCursor& cursor = *child.result_table_->Cursor();
    note.Search = cursor.LastSearch();
    if (note.Search.IndexID >= 0 || note.Search.Empty || note.Search.UnionWalks > 0) {
      note.SearchIndex = SearchIndexNames(note.Search, cursor.IndexDefs());
      note.SearchKept = true;
    }
  }
  note.Subqueries = child.SubqueryNotes();
  plan_note_.FreedChildren.push_back(std::move(note));
}

// ---- tables of the statement ----

bool TQVXAO::OpenTables() {
  if (is_base_table_) {
    try {
      result_table_->Open();
    } catch (...) {
      result_table_->Close();
      return false;
    }
  }
  if (left_ && !left_->OpenTables()) return false;
  return !right_ || right_->OpenTables();
}

bool TQVXAO::LockTables() {
  if (is_base_table_ && result_table_->Active() && result_table_->Cursor() != nullptr) {
    holds_read_lock_ = result_table_->Cursor()->LockTable(ltRead, 2, 20, false);
    if (!holds_read_lock_) return false;
  }
  if (left_ && !left_->LockTables()) return false;
  return !right_ || right_->LockTables();
}

bool TQVXAO::UnlockTables() {
  bool released = true;
  if (is_base_table_ && holds_read_lock_ && result_table_->Cursor() != nullptr) {
    if (result_table_->Cursor()->UnlockTable(ltRead, false)) {
      holds_read_lock_ = false;
    } else {
      released = false;
    }
  }
  if (left_ && !left_->UnlockTables()) released = false;
  if (right_ && !right_->UnlockTables()) released = false;
  return released;
}

}  // namespace qvx
