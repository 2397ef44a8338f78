#pragma once
// TQVXAO: one relational operator of a SELECT's operator tree. It has up to two child operators,
// describes its output columns by field links, and either streams its rows from its children or
// keeps them in a result table. The operator classes (base table, projection, join, grouping,
// TOP) derive from it; the expressions reach its columns as a column source and plan their
// conditions over it as a relational operator.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/field_spot.h"
#include "engine/components/result_table_keeper.h"
#include "engine/core/integer_array.h"
#include "engine/executor/column_names.h"
#include "engine/executor/order_column.h"
#include "engine/executor/plan_note.h"
#include "engine/expressions/column_source.h"
#include "engine/expressions/relational_operator.h"
#include "engine/expressions/select_list_item.h"
#include "engine/table/row_loan.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXAO;
class TQVXExpression;
class TQVXRefillKeyRead;
class TQVXResultRowSorter;
class TQVXResultRowWriter;
class TQVXTable;

// Where the columns passed through from a table or a derived table come from: the names that
// qualify them there and, by column, the name each has there. One is made per table (per
// derived table seen from above) and shared, unchanged, by every link that passes one of its
// columns on, so that a join copies no names for the columns it passes up.
struct TQVXColumnOrigin {
  // A table's name and alias, a derived table's alias: held in place, as a table is opened for
  // every statement that reads it.
  std::array<std::string, 2> QualifierSlots;
  size_t QualifierCount = 0;
  std::vector<std::string> Names;
  void AddQualifier(const std::string& qualifier) { QualifierSlots.at(QualifierCount++) = qualifier; }
  std::span<const std::string> Qualifiers() const { return {QualifierSlots.data(), QualifierCount}; }
};

// One output column of an operator.
struct TQVXFieldLink {
  // Unique within the operator.
  std::string Name;
  // The name the user sees: the select-list alias or the column name.
  std::string DisplayName;
  TQVXFieldType FieldType = qftNone;
  int32_t ReservedAttribute = 0;
  int32_t Size = 0;
  uint8_t BlobCompressionAlgorithm = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = 0;
  // The child operator that provides the value, or this operator for a computed column.
  TQVXAO* Child = nullptr;
  // The table that provides the value.
  TQVXTable* SourceDataSet = nullptr;
  // For the operator's own work only; not stored in its result table.
  bool Hidden = false;
  // The column's number in Child's links or in SourceDataSet's visible fields.
  int32_t SourceFieldNo = 0;
  bool IsExpression = false;
  bool IsAggregate = false;
  std::unique_ptr<TQVXExpression> Expression;
  // Where a column passed through from a table or a derived table comes from: its origin and
  // its place there. An operator that stores its rows lets its children go, and still answers a
  // qualified name (p.a) by these. A link passed through takes its source's origin without a
  // copy. nullptr: none.
  std::shared_ptr<const TQVXColumnOrigin> Origin;
  int32_t OriginColumn = 0;
  // The names that qualify the column where it comes from; none without an origin.
  std::span<const std::string> OriginQualifiers() const {
    return Origin ? Origin->Qualifiers() : std::span<const std::string>();
  }
  // The column's name where it comes from; empty for none.
  std::string_view OriginName() const {
    return Origin ? std::string_view(Origin->Names[static_cast<size_t>(OriginColumn)]) : std::string_view();
  }
};

class TQVXAO : public TQVXRelationalOperator, public TQVXColumnSource {
  // The class is defined in four files, one per section below: ao.cpp (construction, the row
  // stream, the tree), ao_links.cpp, ao_result_table.cpp and ao_ordering.cpp.

  // ---- construction ----
 public:
  ~TQVXAO() override;
  TQVXAO(const TQVXAO&) = delete;
  TQVXAO& operator=(const TQVXAO&) = delete;

 protected:
  // Common construction; the operator owns its children and makes a table of its own to store
  // its rows in.
  TQVXAO(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, std::string table_name,
         std::string table_alias);
  // An operator that reads result_table (a base table's own) as its result.
  TQVXAO(std::string table_name, std::string table_alias, std::unique_ptr<TQVXTable> result_table);
  // The same as the first, for an operator that may never store its rows (a join, whose parent
  // mostly reads them as they are made): its table is made only where it stores them
  // (Materialize), as the first would have made it; until then it has none (ResultTable).
  struct TResultTableOnDemand {};
  TQVXAO(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, TResultTableOnDemand);

  // What the operator is; set once while it is made.
  void MarkBaseTable() { is_base_table_ = true; }
  void MarkGroupBy() { is_group_by_ = true; }
  void MarkJoin() { is_join_ = true; }
  // The operator makes its rows from its children while it is read (InternalFirst, InternalNext,
  // InternalEof) until it stores them.
  void MarkRowsMadeFromChildren() { rows_in_result_table_ = false; }
  // The children were opened when the operator was made (set operations).
  void MarkChildrenOpened() { children_opened_ = true; }
  // The parent reads child only through its row stream and its columns, as ReadsLeftAsStream
  // tells for Left: set before the parent opens child, which then streams where it CanStream.
  static void ReadAsStream(TQVXAO& child) { child.read_as_stream_ = true; }
  // The parent steps child to its first row itself (or reads child's table without its cursor)
  // before it reads any row of it: child's Open need not stand it on its first row. Set before
  // the parent opens child.
  static void StepToFirstByParent(TQVXAO& child) { child.first_step_by_parent_ = true; }
  void SetDisableTempFiles(bool disable) { disable_temp_files_ = disable; }

  // ---- the row stream ----
 public:
  void First();
  void Next();
  bool Eof();
  int32_t RecordCount();
  // TQVXColumnSource: expressions bound to this operator read its columns. An expression uses a
  // column's value before the operator moves on (as it uses a value read from a table's record
  // buffer), so a column that comes from a table's row is lent where the options allow.
  const uint8_t* CurrentRecordBuffer() override { return nullptr; }
  void GetColumnValue(TQVXVariant& value, int32_t field_no) override {
    GetFieldValue(value, field_no, true, lends_columns_);
  }
  std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override;
  // With lend, a value read from a table's row (no BLOB) borrows the row's bytes, which hold
  // until that table moves; else it is the value's own copy (a computed column's always is).
  // With allow_hidden, a column passed up from a table is read by its route where the options
  // allow (OperatorColumnRoutes).
  void GetFieldValue(TQVXVariant& value, int32_t field_no, bool allow_hidden, bool lend = false);
  TQVXFieldType GetFieldType(int32_t field_no) const;
  int32_t GetFieldSize(int32_t field_no) const;
  int32_t GetFieldReservedAttribute(int32_t field_no) const;
  // The pass-through columns give the children's current rows: no null row stands in for a child
  // and no kept values for its columns.
  bool ShowsChildRows() const { return !left_null_row_ && !right_null_row_ && kept_row_ == nullptr; }
  // The operator hands its rows to its parent as it makes them and keeps no result table.
  bool Streams() const { return streams_; }
  // A base table's row as a reader of its records other than its table's data set lends it (a
  // join's key probe or hash table, the key read of a fill): while one is shown, the operator's
  // columns give that row's values instead of those of the row its table stands on. First and
  // Next withdraw it, as the table's own row is the operator's again.
  TQVXLentRow& LentRow() { return lent_row_; }
  // The parent reads this operator only through its row stream (First, Next, Eof), its columns
  // and the row it lends (LentRow), never through its table's cursor: a base table may then read
  // its rows by key itself and lend them (TQVXAOTable). Set before the parent's first First.
  // A parent that reads its Left as a stream (ReadsLeftAsStream) and a root read once read so.
  // Cleared, a row the operator's own read lent goes, and its table is stepped from then on.
  void SetRowsReadThroughLinks(bool value) {
    rows_read_through_links_ = value;
    if (value || !is_base_table_ || rows_in_result_table_) return;
    rows_in_result_table_ = true;
    lent_row_.Withdraw();
  }
  // The operator stores its child's rows as the child shows them, each computed alone (a
  // projection, TOP): its fill may read a base table child's rows whole (TQVXProjectionRowScan).
  virtual bool StoresLeftRowsAsShown() const { return false; }
  // The root of a tree whose one reader reads its rows once, in order, through the row stream
  // and its shown columns while the tree's tables are locked (a subquery run for one outer row):
  // where the operator can (StreamsWhenReadOnce) and has no ORDER BY, condition, DISTINCT or row
  // range to apply, Open leaves its rows unstored. Set before Open.
  void SetReadOnce() { read_once_ = true; }

 protected:
  // A base table's operator reads its rows for First in a way of its own (a read by key) and
  // lends them: true with the first row shown, and the rows marked lent (SetRowsLentByOwnRead),
  // so that InternalNext, InternalEof and InternalRecordCount answer until the next First; false
  // where its table is stepped.
  virtual bool FirstByOwnRead() { return false; }

 public:
  // Whether the next First reads the rows by FirstByOwnRead's way (deciding that way where it is
  // undecided): a reader that would read the table another way leaves it to that read.
  virtual bool OwnReadServes() { return false; }

 protected:
  void SetRowsLentByOwnRead() { rows_in_result_table_ = false; }
  bool RowsReadThroughLinks() const {
    return rows_read_through_links_ || read_as_stream_ || read_once_ || read_by_read_once_root_;
  }
  virtual void InternalFirst() {}
  virtual void InternalNext() {}
  virtual bool InternalEof() { return false; }
  virtual int32_t InternalRecordCount();
  void SetNullRows(bool left_null, bool right_null) {
    left_null_row_ = left_null;
    right_null_row_ = right_null;
  }
  bool LeftNullRow() const { return left_null_row_; }
  bool RightNullRow() const { return right_null_row_; }
  // The operator reads Left only through its row stream and its columns (First, Next, Eof,
  // GetFieldValue), never through Left's result table: Left need not fill one.
  virtual bool ReadsLeftAsStream() const { return false; }
  // Whether the operator can give its rows, in the order asked of it, without storing them
  // (asked once its children are open, only when the parent reads it as a stream).
  virtual bool CanStream() { return false; }
  // Whether the operator, as a root read once (SetReadOnce), can give its rows as it makes them.
  virtual bool StreamsWhenReadOnce() const { return false; }
  // The operator's reader steps to its first row before it reads any (a root read once, and the
  // child of one that makes its rows from it): Open need not position the operator's table.
  bool FirstStepByReader() const { return read_once_ || read_by_read_once_root_; }
  // The parent steps the operator to its first row (StepToFirstByParent).
  bool FirstStepByParent() const { return first_step_by_parent_; }
  // The operator is a root read once that gives its rows as it makes them: its reader reads only
  // its shown columns, row by row, and nothing reads the rows of its children after it.
  bool StreamsToReadOnceReader() const { return read_once_ && streams_; }
  // While set, the pass-through columns read these values (one per link, nullptr: read the
  // child) instead of the child's current row.
  void SetKeptRow(const std::vector<std::unique_ptr<TQVXVariant>>* kept_row) { kept_row_ = kept_row; }

 private:
  // The table and field number that link field_no reads from, following pass-through links
  // down (a base table's table field, another table's visible field), and the row the table's
  // operator shows lent in place of the table's own (nullptr: none); nullptr when a null row or
  // a computed column ends the search.
  TQVXTable* FindSourceTable(int32_t field_no, int32_t& source_field_no, bool& by_table_field_no,
                             const TQVXLentRow*& lent_row) const;
  // The value of link field_no that the current row keeps (a hash join's matched row), as
  // GetFieldValue gives it; nullptr when the value comes from elsewhere.
  const TQVXVariant* KeptValue(int32_t field_no) const;
  [[noreturn]] void RaiseHidden(int32_t code, int32_t field_no) const;
  // Whether link field_no still has a value to give (a column its children dropped has none).
  bool Readable(int32_t field_no) const;

  // ---- column routes ----
  // The way down the pass-through links from a column of this operator to the table that holds
  // it, found by one walk and followed on each read while it stands: every operator counts the
  // changes to its links (LinksChanged), and a route keeps the count of each operator it passes.
  // It is checked from the top down, so that an operator is looked at only while the links that
  // lead to it stand (an operator lets its children go only after its links turned away from
  // them, or with them). A row in which an operator on the way shows a null row or keeps values
  // for its child is read by the walk.
  struct TRouteHop {
    const TQVXAO* Op = nullptr;
    uint64_t LinksChanged = 0;
  };
  struct TColumnRoute {
    // The owner's count of link changes when the route was found; 0: never found.
    uint64_t LinksChanged = 0;
    // nullptr: the column comes from no table by pass-through links (a computed column).
    TQVXTable* Table = nullptr;
    int32_t TableFieldNo = 0;
    bool ByTableFieldNo = false;
    // The row that Table's operator shows lent in place of Table's own (a base table's), or nullptr.
    const TQVXLentRow* Lent = nullptr;
    // Where a lent read finds the field in Table's row buffers.
    TQVXFieldSpot Spot;
    // The operators below the owner, down to the one that reads Table.
    std::vector<TRouteHop> Hops;
  };
  enum class TRouteState : uint8_t { kStands, kStale, kRowNotShown };
  // Reads link field_no by its route (found anew where it is stale): False where it has none or
  // the row is not the children's, and the walk reads it.
  bool ReadByRoute(TQVXVariant& value, int32_t field_no, bool lend);
  // Finds the route of link field_no (in range) anew, out of line: most reads find theirs.
  [[gnu::noinline]] void PlanRoute(int32_t field_no);
  TRouteState Follow(const TColumnRoute& route) const;
  // GetFieldValue's read where no route stands ready to lend: by the route (found anew where it is
  // stale), else by the walk; out of line, as most reads do not come here.
  [[gnu::noinline]] void ReadFieldValue(TQVXVariant& value, int32_t field_no, bool allow_hidden, bool lend);
  // The read by the walk down the links, out of line: most reads take their routes.
  [[gnu::noinline]] void WalkToFieldValue(TQVXVariant& value, int32_t field_no, bool allow_hidden, bool lend);
  // A link was added, turned to another source or let go, or the children changed: the routes
  // through this operator are found anew.
  void LinksChanged() { ++links_changed_; }

  // ---- the tree ----
 public:
  virtual void Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor);
  // TQVXRelationalOperator: the tree as the expressions plan their conditions over it.
  bool IsGroupBy() const override { return is_group_by_; }
  bool IsOuterJoin() const override { return false; }
  TQVXAO* Left() const override { return left_.get(); }
  TQVXAO* Right() const override { return right_.get(); }
  void AddCondition(std::unique_ptr<TQVXExpression> condition) override;

  bool IsBaseTable() const { return is_base_table_; }
  // A join (TQVXAOJoin), known without a cast's search through the class tree: the joins ask it
  // of their children while the tree is built and opened.
  bool IsJoin() const { return is_join_; }
  TQVXExpression* Condition() const { return condition_.get(); }
  // The row of the query that encloses a subquery's table: a qualifier that is the table's real
  // name while the table goes by an alias binds first to an enclosing table of that name.
  void SetEnclosingRow(TQVXColumnSource* outer_cursor, TQVXAO* outer_operator) {
    enclosing_cursor_ = outer_cursor;
    enclosing_operator_ = outer_operator;
  }
  // The row that encloses the operator's query, known while the tree is built: the select list's
  // expressions bind to its columns as the conditions pushed down do (a subquery's select list
  // may read the enclosing row). Open states the same row again.
  void SetOuterRow(TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
    outer_operator_ = outer_operator;
    outer_cursor_ = outer_cursor;
  }

  // The plan text (plan_text.h): what the operator is and the way it took when it last ran; it
  // keeps the notes of the children it let go.
  const TQVXPlanNote& PlanNote() const { return plan_note_; }
  // The children the operator holds (Left and Right may hide them, as a set operation's do).
  const TQVXAO* OwnedLeft() const { return left_.get(); }
  const TQVXAO* OwnedRight() const { return right_.get(); }
  // Calls take with each expression the operator evaluates (its condition, its computed
  // columns, a join's ON, a table's WHERE terms).
  virtual void ForEachExpression(const std::function<void(const TQVXExpression&)>& take) const;
  // The subqueries of those expressions, as they answered so far.
  std::vector<TQVXSubqueryNote> SubqueryNotes() const;

  // Tables of the statement (only base-table operators act).
  bool OpenTables();
  bool LockTables();
  bool UnlockTables();

 protected:
  virtual void FreeChildren();
  // The operator's own step before its kept tree runs again over rows that may have changed
  // since the last run: what it chose or made from the last run's rows or values goes, what it
  // took from the tree's build stays. Nothing to do for an operator that keeps nothing of a run.
  virtual void ResetForNewRun() {}
  // The children are open and the rows not yet materialised.
  virtual void ChildrenOpened() {}
  // A join puts its children in the order it reads them.
  std::unique_ptr<TQVXAO>& LeftOwner() { return left_; }
  std::unique_ptr<TQVXAO>& RightOwner() { return right_; }
  // The operators say what they are and the way they took.
  TQVXPlanNote& MutablePlanNote() { return plan_note_; }
  // The condition leaves the operator (a base table hands it to its cursor).
  std::unique_ptr<TQVXExpression> TakeCondition() { return std::move(condition_); }

 private:
  // The child's note joins this operator's before the child goes.
  void KeepPlanNoteOf(TQVXAO& child);
  // Where count of this operator's columns from first on come from, seen from the parent that
  // passes them up: a derived table's alias and the names its select list shows them by (by
  // column from first); nullptr for any other operator, whose links keep their own origins.
  std::shared_ptr<const TQVXColumnOrigin> OriginFromAbove(int32_t first, int32_t count) const;

  // ---- links and naming ----
 public:
  virtual void MakeFieldNamesUnique();
  virtual void ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct);
  // TQVXRelationalOperator: the links that a column name finds.
  int32_t FindFields(std::string_view field_name, std::string_view table_name, bool unhide,
                     TQVXIntegerArray* result, bool no_unhide, bool only_visible) override;
  // TQVXColumnSource: the one column a name finds.
  bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                  TQVXColumnInfo& info) override;
  // Keeps link field_no in the operator's rows, as a search with unhide that found it does.
  void ShowLink(int32_t field_no) { links_[static_cast<size_t>(field_no)].Hidden = false; }
  int32_t LinkCount() const { return static_cast<int32_t>(links_.size()); }
  const TQVXFieldLink& Link(int32_t field_no) const { return links_[static_cast<size_t>(field_no)]; }
  std::string GetColumnName(int32_t field_no) const;
  std::string GetSourceFieldName(int32_t field_no, bool direct) const;
  // The same name where the operator that names it keeps it (valid while the links stand), for
  // the walks over every column of an operator.
  const std::string& SourceFieldNameRef(int32_t field_no, bool direct) const;
  // Position counts the visible columns from 0.
  std::string GetSelectDisplayName(int32_t position) const;
  int32_t GetSelectFieldNo(int32_t position) const;
  // The link of the one select-list column shown under name; -1 when none or several are.
  int32_t FindSelectColumn(std::string_view name) const;
  bool FindFieldByName(std::string_view name, int32_t& field_no) const;
  const TQVXIntegerArray& VisibleColumns() const { return visible_columns_; }
  bool SelectListExpanded() const { return select_list_expanded_; }
  const std::string& TableName() const { return table_name_; }
  const std::string& TableAlias() const { return table_alias_; }
  const std::string& DerivedAlias() const { return derived_alias_; }
  // A derived table takes the alias its FROM item gives it; a table that is a derived table's
  // whole tree keeps its own alias as well, which the derived table's conditions use.
  void SetTableAlias(std::string alias);
  // Whether a qualifier names this operator's table (its name, its alias, a derived table's alias).
  bool NamedBy(std::string_view qualifier) const;
  // The table's real name qualifies none of its columns (TQVXAOTable::YieldRealName).
  bool RealNameYielded() const { return real_name_yielded_; }
  // The names the items of the FROM list of the operator's query go by themselves (a table
  // unaliased, or an alias), set on the query's operators (not on a derived table's, which are
  // its own query's) before its conditions are pushed down: a subquery tried on one side of a
  // join reads the names of the whole query through it (QueryItemGoesBy). nullptr: none known.
  void SetQueryItemNames(std::shared_ptr<const std::vector<std::string>> names) {
    query_item_names_ = std::move(names);
  }
  const std::shared_ptr<const std::vector<std::string>>& QueryItemNames() const { return query_item_names_; }
  // A derived table's root is an item of the query that encloses its own (whose item names
  // these are): to that query a qualifier that another of its items goes by names that item,
  // never a table the derived table reads under that name, and a subquery among that query's
  // conditions tried on the root reads those names through it besides the derived table's own.
  void SetEnclosingQueryItemNames(std::shared_ptr<const std::vector<std::string>> names) {
    enclosing_query_item_names_ = std::move(names);
  }
  bool QueryItemGoesBy(std::string_view qualifier) override;
  // The operator is the root of a derived table: "*" over it gives the columns of the derived
  // table's select list, computed ones included, in that order, and none of the columns it
  // keeps for its own work.
  void MarkAsDerivedTable() { is_derived_table_ = true; }
  bool IsDerivedTable() const override { return is_derived_table_; }
  bool ShowsColumnAsBelow(std::string_view field_name, std::string_view table_name) override;

 protected:
  void MarkRealNameYielded() { real_name_yielded_ = true; }
  // Binds the terms the operator evaluates itself (its condition, an outer join's ON).
  void BindOwnTerms(TQVXExpression& terms, TQVXColumnSource* outer_cursor);
  // Appends a link that passes column child_field_no of Left through.
  void AddChildLink(int32_t child_field_no, bool skip_hidden);
  // One pass-through link per visible column of Left (every link when its select list is not
  // expanded).
  void AddVisibleChildLinks();
  // Expands select_list as ExpandSelectList would, where the search by name would give what Left,
  // a base table, found for it already: each column shown by the link that passes Left's shown
  // column through. False (nothing done) for any other select list.
  bool ShowSelectListOfLeft(const std::vector<TQVXSelectListItem>& select_list, bool distinct);
  // Appends a link that passes column child_field_no of child through (Left or Right).
  TQVXFieldLink& AddPassThroughLink(TQVXAO& child, int32_t child_field_no);
  // Appends a link per column of child (Left or Right), in order, as AddPassThroughLink does.
  void AddPassThroughLinksOf(TQVXAO& child);
  TQVXFieldLink& AppendLink();
  // name, or name_1, name_12, ... : the first that no link but field_no has.
  std::string UniqueLinkName(const std::string& name, int32_t field_no) const;
  // How many of the first links take their names from the left child's unique names as they are.
  size_t CarriedNameCount() const;
  // The first link named name, else the first shown under it (a name before a shown name), that
  // only_visible lets through; -1 when none is.
  int32_t OwnLinkNamed(std::string_view name, bool only_visible) const;
  // The operators make their links and turn them to what they store (the routes through this
  // operator are found anew, and the names noted for its links go).
  std::vector<TQVXFieldLink>& Links() {
    LinksChanged();
    ForgetNames();
    return links_;
  }
  // The same to read, the routes and names left standing.
  const std::vector<TQVXFieldLink>& AllLinks() const { return links_; }
  // Called where the links were just made as a join makes them: every column of Left and then
  // every column of Right, in order, and no other link. Until the links change (LinksChanged), a
  // search by name finds the link of a child's column by its place rather than by comparing
  // every link.
  void NoteChildrenPassedInOrder();
  // Notes the names of the operator's columns and of every operator below it (names_below_), once
  // they are settled: where the operator is made, after its children were. Nothing is noted when
  // a child's are not known.
  void NoteNamesBelow();
  // The names of an operator without children are settled where it is made: they are noted only
  // when a join above it asks for them (a table read alone never needs them).
  void SettleNames() { names_settled_ = true; }

 private:
  // The links' names or shown names may change: the names noted for them go.
  void ForgetNames() {
    unique_names_answer_search_ = false;
    names_below_known_ = false;
    names_settled_ = false;
  }
  // Whether names_below_ is known, noted now where the names were settled.
  bool KnowsNamesBelow();
  // FindFields: the links found go to matched (kept in place, not in an array on the heap, as
  // each operator on the way down a join tree keeps those of its child). probe: field_name as
  // the names filters read it, hashed once for the whole way down.
  class TFoundLinks;
  void FindLinks(std::string_view field_name, std::string_view table_name, bool unhide, TFoundLinks& matched,
                 bool no_unhide, bool only_visible, const TQVXNameFilter::TProbe& probe);
  // Whether link field_no passes a column of a child that is a derived table's root through: the
  // child answers for the names of its columns (its select list's), not the name the link has.
  bool PassesDerivedTableColumn(int32_t field_no) const;
  // The place of child's column 0 among the links while NoteChildrenPassedInOrder stands (child
  // one of the children noted there, child_columns set to the number of its columns noted); -1
  // otherwise.
  int32_t InOrderPlaceOf(const TQVXAO& child, int32_t& child_columns) const;

  // The shown columns' display names made unique, the DISTINCT columns; the select list is expanded.
  void FinishSelectList(bool distinct);
  // The columns "*" gives of a derived table: its visible columns in select-list order, else
  // every column that is not hidden.
  std::vector<int32_t> DerivedTableColumns() const;
  // Whether the enclosing query's row has the qualified column, or that query a FROM item that
  // goes by the qualifier.
  bool EnclosingRowTakes(std::string_view table_name, std::string_view field_name);
  // Whether qualifier is the name of another item of the query that encloses this derived
  // table; never while the operator binds its own terms, which its own query's names qualify.
  bool NamesOtherEnclosingItem(std::string_view qualifier) const;
  // The links whose origin is the column asked for: how an operator whose children are gone
  // finds the columns they passed through.
  void FindByOrigin(std::string_view field_name, std::string_view table_name, bool only_visible,
                    const std::function<void(int32_t)>& take) const;

  // ---- result materialisation ----
 public:
  void SetResultTable(bool in_memory, bool immediate, std::string table_name, std::string database_name);
  // The table the operator's rows are read from: its result table, or a base table's own.
  // nullptr for an operator made with TResultTableOnDemand that has not stored its rows.
  TQVXTable* ResultTable() const { return result_table_.get(); }
  // The root of a query's statement (or of a subquery's) takes its temporary result table from
  // keeper when one of the same columns is kept there, and hands its table back to it when it goes.
  void SetResultTableKeeper(TQVXResultTableKeeper* keeper) { result_keeper_ = keeper; }
  bool RowsInResultTable() const { return rows_in_result_table_; }
  // The root of a statement that is to run again keeps its children, and the links as they read
  // from them, when it stores its rows (set before Open): RefillResult can then store the rows
  // anew. The children go with the operator.
  void SetKeepsChildrenForRefill() { keeps_children_for_refill_ = true; }
  // The rows are stored and the children they came from are kept for another fill.
  bool CanRefill() const {
    return keeps_children_for_refill_ && rows_in_result_table_ && !refill_links_.empty();
  }
  // Stores the rows again from the children as they read now, as Open stored them: the result
  // table is emptied where it stands where its keeper would keep it (else it goes back to the
  // keeper, or is dropped, and the fill takes or makes one as Open did), and the ORDER BY sorts
  // the new rows. The children's tables must be locked; the children stand ready to be read from
  // their first row. Calls rebind first with the expressions of the operator's own links and
  // condition, and of its children's, for the values they read that changed since (an empty
  // rebind: none changed). With
  // key_read (not owned), Left being the base table it reads, the rows are those it reads where
  // it reads them (TQVXRefillKeyRead::Read), else Left's own.
  void RefillResult(const std::function<void(const TQVXExpression&)>& rebind,
                    TQVXRefillKeyRead* key_read = nullptr);
  // No other fill follows: the children go, as Open would have let them go.
  void LetRefillGo();
  // Readies every operator of the tree kept for another run (before RefillResult), each by its
  // own ResetForNewRun, the children before their parent.
  void ResetTreeForNewRun();
  // A base table whose parent is to store its rows (set before Open): where its WHERE fixes the
  // first columns of an index, its Open makes a read of that key (TQVXRefillKeyRead) instead of
  // searching the table for its first row, and the parent's first fill reads the rows from it.
  // Whatever the read cannot serve goes the table's own way.
  void SetFillByKeyAsked() { fill_by_key_asked_ = true; }

 protected:
  // The operator's rows go into a result table of its own (unless they are there already); one
  // opened to stream them stores them from then on.
  void Materialize();
  // A base table's operator gives its table up, its read lock released: nullptr when it has
  // none or the lock does not go (the operator then closes the table as ever).
  std::unique_ptr<TQVXTable> TakeBaseTable() noexcept;

 private:
  // The table the operator stores its rows in; one made with TResultTableOnDemand makes it now
  // where it has none yet: empty, of the session its children gave.
  TQVXTable& MadeResultTable();
  // The session of the operator's result table (made or to be made); nullptr when it has none.
  const std::string* ResultSessionName() const;
  // The session the operator's children give its new result table; nullptr: none.
  const std::string* ChildrenSessionName() const;
  // Creates the result table's definitions and the table itself; the names of the shown fields,
  // their display names, and the links stored, in stored order.
  void CreateResultTable(std::vector<std::string>& field_names, std::vector<std::string>& display_names,
                         std::vector<int32_t>& stored);
  // What a fill chose of the result table: the names of the shown fields, their display names,
  // the links stored in stored order, and the ORDER BY as the stored columns name it.
  struct TFillColumns {
    std::vector<std::string> FieldNames;
    std::vector<std::string> DisplayNames;
    std::vector<int32_t> Stored;
    std::vector<TQVXOrderColumn> Order;
  };
  // The definitions of the result table's columns (and with distinct_index, of the unique index
  // that drops the DISTINCT repeats), made on table.
  void AddResultTableDefinitions(TQVXTable& table, bool distinct_index) const;
  // Makes and opens the temporary result table of the layout made; the unique index only with
  // distinct_index.
  void MakeTemporaryResultTable(bool distinct_index);
  // The temporary result table, still empty, replaced by one with the unique index.
  void RemakeResultTableWithDistinctIndex();
  // Stores the rows; true when they went in in sort order (the order is then the table's own).
  // The writer of a fill of a temporary table of the operator's own stays with the table (its
  // data set holds it as a reader's parts) for the next fill of the same table.
  bool FillResultTable(const std::vector<int32_t>& stored);
  bool FillResultTableThrough(const std::vector<int32_t>& stored,
                              std::unique_ptr<TQVXResultRowWriter>& writer);
  // The order whose equal keys the DISTINCT unique index refuses.
  std::vector<TQVXOrderColumn> DistinctOrder() const;
  // Shows the stored rows and turns the links to them; the children go unless a refill keeps
  // them. The names shown move from columns to the projection the keeper is told of, unless a
  // refill keeps columns.
  void FinishResultTable(TFillColumns& columns);
  // Takes the result table of the same stored columns that the keeper kept, when there is one: its
  // stored names become those of result_layout_, the ORDER BY and field_names (a projection by
  // the select list's own names only takes a table of other names).
  bool TakeKeptResultTable(std::vector<std::string>& field_names, const std::vector<int32_t>& stored);
  // Hands the temporary result table the operator owns to its keeper, or drops it.
  void HandBackResultTable() noexcept;
  // The select list names every stored column, in stored order, under the column's own name.
  bool ShowsStoredColumnsAsTheyAre(const std::vector<std::string>& field_names,
                                   const std::vector<std::string>& display_names,
                                   const std::vector<int32_t>& stored) const;
  // Whether the statement's result stores only the columns its select list and ORDER BY read.
  bool StoresSelectListOnly() const;

 protected:
  // Whether link field_no passes a table's field up as it is (no computed column on the way, no
  // large object): a read of it gives a stored value and cannot fail.
  bool PassesTableField(int32_t field_no) const;

  // ---- ordering ----
 public:
  // The ORDER BY, its first column first.
  virtual void SetOrder(std::vector<TQVXOrderColumn> order);
  // ";"-separated names: all, the descending ones, the case-insensitive ones.
  void SetOrder(std::string_view field_names, std::string_view desc_field_names,
                std::string_view no_case_field_names);
  void SetDistinctFields(std::string_view field_names);
  virtual void SetRowRange(int64_t first_row, int64_t count);
  bool Distinct() const { return distinct_; }
  bool HasOrder() const { return !order_.empty(); }
  bool HasRowRange() const { return row_limit_ >= 0 || first_row_ >= 0; }
  // A base table's ORDER BY as the names of its table's fields: false where a column is computed
  // or read from elsewhere.
  bool OrderAsTableFields(std::vector<TQVXOrderColumn>& order) const;

 protected:
  // With a row limit and an ORDER BY, Left delivers its rows in that order (a temporary index of
  // its table), so that the rows kept are the first ones in sort order; false when the ORDER BY
  // is not Left's to give. A join may give its own rows in that order from its sides instead.
  virtual bool OrderLeftForRowLimit();
  // Whether an index of Left's base table orders its rows as its ORDER BY asks.
  bool LeftOrderServedByIndex() const;
  // Whether a sorter in memory keys the rows of Left's base table by its ORDER BY, and the rows
  // it holds at once, every record of the table or held_rows where fewer, are at most
  // record_limit and fit in its memory, each as long as the table's own.
  bool LeftRowsSortInMemory(int64_t record_limit, int64_t held_rows) const;
  // Whether every column of Left's ORDER BY is one this operator passes through already, so
  // that TakeOverOrderOfLeft adds no hidden link.
  bool LeftOrderPassedThrough() const;
  // Left's ORDER BY becomes this operator's; sort columns it does not pass are added hidden.
  void TakeOverOrderOfLeft();
  // The fill keeps every row of Left in its sorter, sorts them and stores the rows of the row
  // range from the sorted ones (TOP over a table with no index for its order): the range is
  // not applied as the rows come. The caller has made sure that the sorter keys the rows and
  // holds every row Left can give.
  void SortRowsBeforeRowRange() { sorts_before_row_range_ = true; }
  // With SortRowsBeforeRowRange, the fill reads Left's base table in one search and keeps only
  // the rows up to the range's end (TQVXTopRowsScan), where that read serves: table_order is the
  // ORDER BY as Left's table fields (TQVXTopRowsScan::MayServe).
  void ScanLeftForRangeRows(std::vector<TQVXOrderColumn> table_order) {
    range_rows_table_order_ = std::move(table_order);
  }
  // Left sorts its rows in memory for its own ORDER BY and stores only the first rows of them
  // (all where rows < 0): the rows this operator reads of it, from its first on, where Left's
  // later rows are read by nobody (TOP straight over a join). Left's sort gives its first rows
  // as the whole sort would, ties in the order they came.
  void KeepFirstSortedRowsOfLeft(int64_t rows) { left_->first_sorted_rows_kept_ = rows; }
  // The link an ORDER BY name stands for; -1 when none.
  int32_t OrderLink(std::string_view name) const;
  // The ORDER BY names as ";"-separated lists: all, the descending ones, the case-insensitive ones.
  void OrderLists(std::string& fields, std::string& desc_fields, std::string& no_case_fields) const;
  const std::vector<TQVXOrderColumn>& Order() const { return order_; }
  void ClearOrder() { order_.clear(); }
  // The sorter a fill of table keeps its rows in for the ORDER BY, its way of sorting chosen from
  // the key's columns and their types; nullptr where an index meets the order (the table is not
  // the operator's own temporary one, has an index already, keys DISTINCT, or holds rows the
  // sorter cannot key).
  std::unique_ptr<TQVXResultRowSorter> InMemorySortOfFill(TQVXTable& table) const;
  // Orders table by a temporary index over the order's columns (TQVXTemporaryIndexSort).
  static void ApplyOrderToTable(TQVXTable& table, const std::vector<TQVXOrderColumn>& order);
  // -1: no limit; the first row is counted from 1, -1 when no range is set.
  int64_t RowLimit() const { return row_limit_; }
  int64_t FirstRow() const { return first_row_; }
  // ";"-separated, as SetDistinctFields took them.
  const std::string& DistinctFieldNames() const { return distinct_field_names_; }
  // A base table's read by key for its parent's first fill (SetFillByKeyAsked): whether it was
  // asked for, and the read made, or none.
  bool FillByKeyAsked() const { return fill_by_key_asked_; }
  void SetFillKeyRead(std::unique_ptr<TQVXRefillKeyRead> read);
  bool HasFillKeyRead() const { return fill_key_read_ != nullptr; }
  std::unique_ptr<TQVXRefillKeyRead> TakeFillKeyRead();

  // ---- the operator's state ----
  // One block for every section, in the order the members are made in and let go in reverse
  // (the links, with their expressions, go before the children they read).
 private:
  bool opened_as_result_ = false;
  bool children_opened_ = false;
  bool is_base_table_ = false;
  bool is_group_by_ = false;
  bool is_join_ = false;
  bool rows_in_result_table_ = true;
  bool has_computed_columns_ = false;
  bool holds_read_lock_ = false;
  bool disable_temp_files_ = false;
  // The parent reads this operator as a stream (ReadsLeftAsStream).
  bool read_as_stream_ = false;
  bool read_once_ = false;
  bool read_by_read_once_root_ = false;
  bool first_step_by_parent_ = false;
  // SetRowsReadThroughLinks.
  bool rows_read_through_links_ = false;
  bool streams_ = false;
  // Expressions read the columns of this operator's rows lent (OperatorColumnsLent), set at Open.
  bool lends_columns_ = false;
  // Columns are read by their routes (OperatorColumnRoutes), set at Open.
  bool routes_columns_ = false;
  // Counts the changes to links_ (LinksChanged); starts above a route never found.
  uint64_t links_changed_ = 1;
  // By link: the routes found, for the links read by route so far.
  std::vector<TColumnRoute> routes_;
  // NoteChildrenPassedInOrder: the count of link changes then (0: nothing noted; it stands while
  // the count is the same), the children as they were then (a join may swap them when it opens,
  // which moves no link) and the number of columns each passed.
  uint64_t in_order_links_changed_ = 0;
  const TQVXAO* in_order_left_ = nullptr;
  const TQVXAO* in_order_right_ = nullptr;
  int32_t in_order_left_count_ = 0;
  int32_t in_order_right_count_ = 0;
  int64_t row_limit_ = -1;
  int64_t first_row_ = -1;
  std::unique_ptr<TQVXExpression> condition_;
  std::vector<TQVXOrderColumn> order_;
  std::string distinct_field_names_;
  std::vector<int32_t> distinct_field_nos_;
  bool distinct_ = false;
  // The DISTINCT repeats are dropped in memory as the result is filled (DistinctInMemory): the
  // result table was made without the unique index.
  bool distinct_in_memory_ = false;
  // SortRowsBeforeRowRange.
  bool sorts_before_row_range_ = false;
  // ScanLeftForRangeRows: empty, where the fill steps Left.
  std::vector<TQVXOrderColumn> range_rows_table_order_;
  // KeepFirstSortedRowsOfLeft of the parent: the sorted rows the fill stores, -1 all.
  int64_t first_sorted_rows_kept_ = -1;
  TQVXAO* outer_operator_ = nullptr;
  TQVXColumnSource* outer_cursor_ = nullptr;
  TQVXColumnSource* enclosing_cursor_ = nullptr;
  TQVXAO* enclosing_operator_ = nullptr;
  TQVXPlanNote plan_note_;
  std::unique_ptr<TQVXAO> left_;
  std::unique_ptr<TQVXAO> right_;
  // Made where the rows are stored (MadeResultTable) while result_table_on_demand_.
  std::unique_ptr<TQVXTable> result_table_;
  bool result_table_on_demand_ = false;
  // The session of the table made on demand, where its children gave one.
  std::optional<std::string> result_session_name_;
  std::string table_name_;
  std::string table_alias_;
  std::string derived_alias_;
  std::shared_ptr<const std::vector<std::string>> query_item_names_;
  std::shared_ptr<const std::vector<std::string>> enclosing_query_item_names_;
  bool binding_own_terms_ = false;
  std::string result_table_name_;
  std::string result_database_name_;
  bool result_in_memory_ = false;
  bool result_immediate_ = false;
  bool select_list_expanded_ = false;
  bool is_derived_table_ = false;
  bool real_name_yielded_ = false;
  bool left_null_row_ = false;
  bool right_null_row_ = false;
  // The result table is a temporary table of this operator, deleted with it (or handed to the
  // keeper, as made for result_layout_).
  bool owns_temporary_table_ = false;
  TQVXResultTableKeeper* result_keeper_ = nullptr;
  // Asked of a base table (SetFillByKeyAsked), and the read its Open made for the parent's
  // first fill, which the parent takes.
  bool fill_by_key_asked_ = false;
  std::unique_ptr<TQVXRefillKeyRead> fill_key_read_;
  TQVXResultLayout result_layout_;
  // The projection the result table's data set shows, for the keeper; and, while a kept table is
  // filled, the one its data set still shows from its last run.
  TQVXResultProjection result_shown_;
  TQVXResultProjection kept_shown_;
  // Set before Open (SetKeepsChildrenForRefill); the links as they read from the children and
  // the ORDER BY, kept from the last fill for the next one.
  bool keeps_children_for_refill_ = false;
  // Set for one refill only: where Left's rows are read from instead of Left.
  TQVXRefillKeyRead* refill_key_read_ = nullptr;
  std::vector<TQVXFieldLink> refill_links_;
  std::vector<TQVXOrderColumn> refill_order_;
  // Kept with the children for a refill: the columns the last fill chose, and the links as the
  // stored table read them then. A refill into the same table, emptied where it stands
  // (refill_in_place_, for that refill only), takes both as they were: its columns and the table
  // they name are the same.
  TFillColumns filled_columns_;
  std::vector<TQVXFieldLink> filled_links_;
  bool refill_in_place_ = false;
  TQVXIntegerArray visible_columns_{0, 10, 100};
  std::vector<TQVXFieldLink> links_;
  // The names MakeFieldNamesUnique gave links_: the first unique_name_count_ of the set, which
  // the join above carries on, adding its further names behind them. Null (and no count) when
  // they cannot be carried (a name beyond ASCII, or a drawn "Expr" name, which the join above
  // draws afresh).
  std::shared_ptr<TQVXUniqueNames> unique_names_;
  size_t unique_name_count_ = 0;
  // The set answers a search by name for those first links (FindFields), where comparing the
  // name with every link of every operator down a join tree cost more than the joins: set while
  // their names are the set's and none of them has a shown name (every write of a name or shown
  // name clears it).
  bool unique_names_answer_search_ = false;
  // While known, a search by a name this filter does not hold finds nothing in the operator or
  // below it and need not go down. The operators below settle their names before a parent takes
  // them; an operator whose own links change forgets its filter.
  TQVXNameFilter names_below_;
  bool names_below_known_ = false;
  bool names_settled_ = false;
  TQVXVariant scratch_value_;
  const std::vector<std::unique_ptr<TQVXVariant>>* kept_row_ = nullptr;
  TQVXLentRow lent_row_;
};

}  // namespace qvx
