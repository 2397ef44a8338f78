#pragma once
// TQVXSQLSelect: one SELECT block. It reads the block's clauses (DISTINCT, TOP, the select list,
// INTO, FROM with its joins and derived tables, WHERE, GROUP BY, HAVING, ORDER BY) and builds
// the tree of relational operators that computes the block's rows. Blocks are parsed inside a
// query expression (TQVXSQLUnion), which runs them; UPDATE and DELETE find their rows through a
// block as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/executor/ao_join.h"
#include "engine/expressions/select_list_item.h"
#include "engine/statements/sql_cursor_command.h"

namespace qvx {

class TQVXItemColumnNames;

// One item of FROM: a base table, a join of two items, or a derived table.
struct TQVXFromReference : TQVXTableReference {
  enum TKind : uint8_t { rkBaseTable = 0, rkJoin = 1, rkDerived = 2 };
  TKind Kind = rkBaseTable;
  bool Natural = false;
  TQVXJoinKind JoinKind = jkCross;
  std::unique_ptr<TQVXFromReference> Left;
  std::unique_ptr<TQVXFromReference> Right;
  std::vector<std::string> UsingColumns;
  std::unique_ptr<TQVXExpression> OnCondition;
  // A query expression.
  std::unique_ptr<TQVXSQLCursorCommand> Derived;
  // The database component of a base table in another file.
  std::unique_ptr<TQVXDatabase> Database;

  TQVXFromReference();
  ~TQVXFromReference();
  // Turns this reference into a join of its former self (left) with right.
  void MakeJoin(std::unique_ptr<TQVXFromReference> right, TQVXJoinKind kind, bool natural,
                std::vector<std::string> using_columns, std::unique_ptr<TQVXExpression> on_condition);
};

// A column of a FROM list operator (Item) that the WHERE's equalities put in a class of equal
// columns (join_order.h), named as the WHERE names it.
struct TQVXClassColumn {
  size_t Item = 0;
  std::string Table;
  std::string Field;
  bool Indexed = false;
  size_t Class = 0;
};
struct TQVXCommaJoinPlan {
  std::vector<size_t> Order;
  // Empty where the order is the written one because the join order may not change.
  std::vector<TQVXClassColumn> ClassColumns;
  // The items' column names as the plan read them, for the joins to bind their terms by (the
  // items are not renamed in between); null where the plan read none.
  std::shared_ptr<const TQVXItemColumnNames> ItemNames;
};

class TQVXSQLSelect final : public TQVXSQLCursorCommand {
 public:
  TQVXSQLSelect(TQVXLexer& lexer, TQVXDataSet& query, int32_t depth = 0,
                TQVXStatementEffect effect = TQVXStatementEffect::ReadsOnly);
  ~TQVXSQLSelect() override;

  bool ConditionsResolved() const override;
  std::unique_ptr<TQVXAO> BuildOperatorTree(TQVXDataSet& query, bool request_live, TQVXAO* outer_operator,
                                            TQVXColumnSource* outer_cursor, bool is_subquery) override;

  bool Distinct() const { return distinct_; }
  int32_t TopCount() const { return top_count_; }
  int32_t TopStart() const { return top_start_; }
  bool SelectAll() const { return select_all_; }
  const std::vector<TQVXSelectListItem>& SelectList() const { return select_list_; }
  int32_t FromCount() const { return static_cast<int32_t>(from_list_.size()); }
  const TQVXFromReference& From(int32_t index) const { return *from_list_.at(static_cast<size_t>(index)); }
  TQVXExpression* Where() const { return where_.get(); }
  // GROUP BY or HAVING stands in the block.
  bool Grouped() const { return group_by_.Count() > 0 || having_ != nullptr; }
  // Puts items in place of the select list (of a parsed block not built yet) and gives back the
  // list written: a subquery read once for all outer rows reads the columns it is keyed by.
  std::vector<TQVXSelectListItem> ReplaceSelectList(std::vector<TQVXSelectListItem> items);
  // The block is a side of a set operation, which reads the fields of a base table read in
  // place by their numbers (set before the block is built).
  void SetReadBySetOperation(bool value) { read_by_set_operation_ = value; }

  // A copy of the parsed block that reads no token, for a statement run again from its kept
  // parsed form (building the operator tree takes the block's conditions apart); nullptr when the
  // block has a derived table or has been built already.
  std::unique_ptr<TQVXSQLSelect> CloneParsed() const;
  // Every expression of the block: select list, ON conditions, WHERE, GROUP BY and HAVING.
  void ForEachExpression(const std::function<void(TQVXExpression&)>& visit);

 protected:
  void Parse() override;

 private:
  struct TParsedCopy {};
  TQVXSQLSelect(const TQVXSQLSelect& parsed, TParsedCopy);
  std::unique_ptr<TQVXFromReference> CloneReference(const TQVXFromReference& parsed) const;
  TQVXSelectListItem CloneItem(const TQVXSelectListItem& parsed) const;

  void ParseTop();
  // Whether the block names an INTO table: INTO stands after the select list, outside every
  // parenthesis, before FROM. Looked at before the select list parses, so that its subqueries
  // know that the statement changes a table.
  bool NamesIntoTable() const;
  void ParseSelectList();
  void ParseInto();
  void ParseFrom();
  // One FROM item with the joins that follow it; nullptr when the token starts none.
  std::unique_ptr<TQVXFromReference> ParseTableReference();
  std::unique_ptr<TQVXFromReference> ParseBaseTable();
  void ParseJoins(TQVXFromReference& reference);
  void ParseGroupBy();
  std::unique_ptr<TQVXExpression> ParseConditionHere();
  std::unique_ptr<TQVXExpression> NewExpression() const;
  int32_t ReadTopNumber(int32_t native_error);
  void LetConditionsSeeAliases();

  // A plain select-list column that none of the block's tables has (root) is one of the
  // enclosing row's: it becomes a computed column that binds to that row, as the WHERE's do.
  void TakeEnclosingColumns(TQVXAO& root);
  std::unique_ptr<TQVXAO> BuildReference(TQVXFromReference& reference, TQVXDataSet& query,
                                         TQVXAO* outer_operator, TQVXColumnSource* outer_cursor,
                                         bool is_subquery);
  std::unique_ptr<TQVXAO> BuildJoin(TQVXFromReference& reference, TQVXDataSet& query, TQVXAO* outer_operator,
                                    TQVXColumnSource* outer_cursor, bool is_subquery);
  // Whether an outer join of the FROM list pads reference's rows with nulls: the WHERE then
  // tests them after that join, so its equalities may not become the keys of a join inside it.
  bool PaddedByOuterJoin(const TQVXFromReference& reference) const;
  // Whether table, a base table under an alias, has its real name taken by another item of the
  // FROM list that goes by that name (the table unaliased, or an alias of that name): SQL binds
  // the name to that item, not to this table by the real name the dialect lets it answer to.
  bool RealNameTakenByOtherItem(const TQVXFromReference& table) const;
  // Gives top and the operators below it the names of the FROM list's items (item_names_),
  // down to a derived table, whose operators are its own query's; before a condition is pushed
  // down over them.
  void ShareItemNames(TQVXAO& top) const;
  // The order in which the operators of the FROM list (items, in the written order) are joined:
  // the written one, or one that links each table to those before it where the written order
  // makes a cross product that the WHERE's equalities, or the equalities they imply, could
  // spare (join_order.h); and the columns of the WHERE's equality classes.
  // Whether this block may join its tables in another order than the written one.
  bool MayReorderJoins(const TQVXDataSet& query, const TQVXAO* outer_operator,
                       const TQVXColumnSource* outer_cursor) const;
  // The join order of the operators (base tables) by the equalities of the conditions' AND terms.
  // names: the items' column names where the caller has them already (else they are read).
  static TQVXCommaJoinPlan PlanJoinOfItems(const std::vector<std::unique_ptr<TQVXAO>>& items,
                                           const std::vector<const TQVXExpression*>& conditions,
                                           std::shared_ptr<const TQVXItemColumnNames> names = nullptr);
  // An ON of a run of inner joins, and the tables (leaves first_leaf..end_leaf - 1 of the run, in
  // the written order) that its own join joins.
  struct TRunCondition {
    TQVXExpression* Condition = nullptr;
    size_t FirstLeaf = 0;
    size_t EndLeaf = 0;
  };
  // The base tables of the run of inner and cross joins that reference heads, in the written
  // order, and their ONs; false where a table of the run is no base table.
  static bool CollectInnerRun(TQVXFromReference& reference, std::vector<TQVXFromReference*>& leaves,
                              std::vector<TRunCondition>& on_conditions);
  // A run of three or more base tables joined by INNER JOIN ... ON and CROSS JOIN, joined in
  // the order its ONs and the WHERE's equalities link (as a FROM list of commas is); nullptr
  // where the run must be joined as written (BuildJoin).
  std::unique_ptr<TQVXAO> BuildInnerJoinRun(TQVXFromReference& reference, TQVXDataSet& query,
                                            TQVXAO* outer_operator, TQVXColumnSource* outer_cursor,
                                            bool is_subquery);
  TQVXCommaJoinPlan CommaJoinOrder(const std::vector<std::unique_ptr<TQVXAO>>& items,
                                   const TQVXDataSet& query, const TQVXAO* outer_operator,
                                   const TQVXColumnSource* outer_cursor) const;

  bool distinct_ = false;
  int32_t top_count_ = -1;
  bool read_by_set_operation_ = false;
  int32_t top_start_ = -1;
  bool select_all_ = false;
  std::vector<TQVXSelectListItem> select_list_;
  std::vector<std::unique_ptr<TQVXFromReference>> from_list_;
  std::unique_ptr<TQVXExpression> where_;
  TQVXFields group_by_;
  std::unique_ptr<TQVXExpression> having_;
  bool has_unresolved_derived_ = false;
  // The names the FROM list's items go by themselves, for the operators of the tree being built
  // (TQVXAO::SetQueryItemNames).
  std::shared_ptr<const std::vector<std::string>> item_names_;
};

}  // namespace qvx
