/*
 * Parses a query expression into a tree of TQVXQueryExprNode by recursive descent: ParseExpression
 * handles UNION and EXCEPT, ParseTerm handles INTERSECT, and ParsePrimary handles a SELECT block
 * or a parenthesised expression. Every block reads its own tokens from the shared lexer. After the
 * tree is parsed, a trailing ORDER BY is either parsed for the whole or taken from the last block,
 * and INTO is allowed only when the expression is a single block. BuildOperatorTree turns the tree
 * into operators: each block builds its own, each set operation becomes a TQVXAOUnion over its two
 * sides, and the sort is applied over the root last.
 */
#include "engine/statements/sql_union.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/components/data_set_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/ao.h"
#include "engine/executor/ao_union.h"
#include "engine/statements/sql_select.h"
#include "engine/table/engine_options.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

// Every query expression, even a lone SELECT, is parsed as a TQVXSQLUnion, whose blocks receive
// the same depth and effect.
std::unique_ptr<TQVXSQLCursorCommand> ParseQueryExpression(TQVXLexer& lexer, TQVXDataSet& query,
                                                           int32_t depth, TQVXStatementEffect effect) {
  return std::make_unique<TQVXSQLUnion>(lexer, query, depth, effect);
}

TQVXQueryExprNode::TQVXQueryExprNode() = default;
TQVXQueryExprNode::~TQVXQueryExprNode() = default;

void TQVXQueryExprNode::Combine(TKind kind, std::unique_ptr<TQVXQueryExprNode> right, bool all,
                                bool corresponding, std::vector<std::string> by_list) {
  // The node's current contents move into a new node that becomes the left operand, so the node
  // the caller holds grows in place. For A UNION B EXCEPT C, the node holding A becomes UNION(A,
  // B) and then EXCEPT(UNION(A, B), C), which gives left-to-right grouping.
  auto left = std::make_unique<TQVXQueryExprNode>();
  left->Kind = Kind;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->All = All;
  left->Corresponding = Corresponding;
  left->ByList = std::move(ByList);
  left->Select = std::move(Select);
  Kind = kind;
  Left = std::move(left);
  Right = std::move(right);
  All = all;
  Corresponding = corresponding;
  ByList = std::move(by_list);
}

TQVXSQLUnion::TQVXSQLUnion(TQVXLexer& lexer, TQVXDataSet& query, int32_t depth, TQVXStatementEffect effect)
    : TQVXSQLCursorCommand(lexer, query, depth, effect) {
  Parse();
}

TQVXSQLUnion::~TQVXSQLUnion() {
  FreeTree();
}

namespace {

// The copy is made recursively. A nullptr from any block's CloneParsed, at any depth, makes the
// whole copy nullptr, so no partly copied tree is returned.
std::unique_ptr<TQVXQueryExprNode> CloneParsedNode(const TQVXQueryExprNode& parsed) {
  auto node = std::make_unique<TQVXQueryExprNode>();
  node->Kind = parsed.Kind;
  node->All = parsed.All;
  node->Corresponding = parsed.Corresponding;
  node->ByList = parsed.ByList;
  if (parsed.Select != nullptr) {
    node->Select = parsed.Select->CloneParsed();
    if (node->Select == nullptr) return nullptr;
  }
  // Both sides are handled alike through pointers to the source and target members; an absent side
  // stays null in the copy.
  for (auto [from, to] : {std::pair{&parsed.Left, &node->Left}, std::pair{&parsed.Right, &node->Right}}) {
    if (*from == nullptr) continue;
    *to = CloneParsedNode(**from);
    if (*to == nullptr) return nullptr;
  }
  return node;
}

}  // namespace

std::unique_ptr<TQVXSQLUnion> TQVXSQLUnion::CloneParsed() const {
  // A copy is made only when an expression was parsed and Root() is null; otherwise the result is
  // nullptr.
  if (expression_ == nullptr || Root() != nullptr) return nullptr;
  std::unique_ptr<TQVXQueryExprNode> expression = CloneParsedNode(*expression_);
  if (expression == nullptr) return nullptr;
  // The tagged constructor is private, so make_unique cannot reach it. It takes the cloned tree
  // and copies the rest of the parsed state through CopyParsedFrom.
  return std::unique_ptr<TQVXSQLUnion>(new TQVXSQLUnion(*this, std::move(expression), TParsedCopy{}));
}

TQVXSQLUnion::TQVXSQLUnion(const TQVXSQLUnion& parsed, std::unique_ptr<TQVXQueryExprNode> expression,
                           TParsedCopy)
    : TQVXSQLCursorCommand(parsed.Lexer(), parsed.Query(), parsed.Depth(), parsed.Nodes().Effect()),
      expression_(std::move(expression)) {
  CopyParsedFrom(parsed);
}

void TQVXSQLUnion::ForEachExpression(const std::function<void(TQVXExpression&)>& visit) {
  // The tree is walked with an explicit stack. Null children are pushed and skipped when popped,
  // so they need no check before pushing. Right subtrees are visited before left ones.
  std::vector<TQVXQueryExprNode*> pending{expression_.get()};
  while (!pending.empty()) {
    TQVXQueryExprNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (node->Select != nullptr) node->Select->ForEachExpression(visit);
    pending.push_back(node->Left.get());
    pending.push_back(node->Right.get());
  }
}

TQVXSQLSelect* TQVXSQLUnion::SingleSelect() const {
  // Only a bare block counts: for SELECT ... UNION SELECT ..., the root is qkUnion, so this gives
  // nullptr.
  return expression_ != nullptr && expression_->Kind == TQVXQueryExprNode::qkSelect
             ? expression_->Select.get()
             : nullptr;
}

void TQVXSQLUnion::Parse() {
  if (!GetToken()) throw EQVXException(30155, "Blank SQL command");
  expression_ = ParseExpression();
  // With no ORDER BY after the whole expression, the last block may have parsed one as its own.
  // TakeOrderOfLastBlock may move it up to the whole.
  if (!ParseOrderBy()) TakeOrderOfLastBlock();
  // A lone block keeps its INTO, and the statement takes it over from the block.
  if (TQVXSQLSelect* single = SingleSelect()) {
    TakeIntoFrom(*single);
    return;
  }
  // Only a whole expression may name an INTO table.
  std::vector<const TQVXQueryExprNode*> pending{expression_.get()};
  while (!pending.empty()) {
    const TQVXQueryExprNode* node = pending.back();
    pending.pop_back();
    // Blocks at every depth are checked, so an INTO anywhere inside a combined expression raises
    // 20272.
    if (node->Select != nullptr && !node->Select->IntoTable().empty())
      throw EQVXException(20272,
                          "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select "
                          "... union select ...) instead");
    if (node->Left) pending.push_back(node->Left.get());
    if (node->Right) pending.push_back(node->Right.get());
  }
}

void TQVXSQLUnion::TakeOrderOfLastBlock() {
  // A block with TOP keeps its ORDER BY: it chooses the rows that TOP takes.
  TQVXSQLSelect* block = last_block_;
  // Nothing moves in these cases: the expression is one block, the last part was parenthesised
  // (last_block_ is then nullptr), the block has TOP (TopCount() >= 0), or the block has no sort
  // keys.
  if (SingleSelect() != nullptr || block == nullptr || block->TopCount() >= 0 || block->SortSpecs().empty())
    return;
  // The block gives up its keys; from here on they sort the whole expression, not the block's
  // rows.
  sort_specs_ = block->TakeSortSpecs();
  // A name the last block gives its column stands for that column of the whole, where the first
  // block's names lack it (as SQLite reads it); positions past a "*" are not known here.
  const std::vector<TQVXSelectListItem>& items = block->SelectList();
  // Names are compared case-insensitively by upper-casing both sides.
  const auto same = [](const std::string& a, const std::string& b) {
    return rtl::AnsiUpperCase(a) == rtl::AnsiUpperCase(b);
  };
  for (TQVXSortSpecification& sort_key : sort_specs_) {
    // The scan stops at the first "*" item, since the positions after it depend on how the star
    // expands.
    for (size_t i = 0; i < items.size() && !items[i].AllFields; ++i) {
      const TQVXSelectListItem& item = items[i];
      // An aliased item matches only an unqualified key equal to its alias. An unaliased item
      // matches by field name, and also by table name when the key is qualified. For SELECT a, b
      // AS x, the key x gets position 2, and T.a gets 1 only if item a's table name is T.
      const bool named = !item.Alias.empty()
                             ? sort_key.TableName.empty() && same(item.Alias, sort_key.FieldName)
                             : same(item.FieldName, sort_key.FieldName) &&
                                   (sort_key.TableName.empty() || same(item.TableName, sort_key.TableName));
      if (!named) continue;
      // Positions are 1-based, and the first matching item wins.
      sort_key.LastBlockPosition = static_cast<int32_t>(i) + 1;
      break;
    }
  }
}

// This is the lowest precedence level: UNION and EXCEPT/MINUS chain left to right over terms, so A
// UNION B INTERSECT C parses as A UNION (B INTERSECT C).
std::unique_ptr<TQVXQueryExprNode> TQVXSQLUnion::ParseExpression() {
  std::unique_ptr<TQVXQueryExprNode> node = ParseTerm();
  for (;;) {
    TQVXQueryExprNode::TKind kind;
    if (IsWord(Token(), "UNION")) {
      kind = TQVXQueryExprNode::qkUnion;
    } else if (IsWord(Token(), "EXCEPT") || IsWord(Token(), "MINUS")) {
      kind = TQVXQueryExprNode::qkExcept;
    } else {
      // Any other token ends the expression and stays current for the caller, e.g. ORDER BY, a
      // closing parenthesis or the end.
      return node;
    }
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    bool all = false;
    bool corresponding = false;
    std::vector<std::string> by_list;
    ParseSetOptions(all, corresponding, by_list);
    // ParseTerm runs before Combine because arguments are evaluated first. The right operand
    // therefore already holds any INTERSECT chain that follows.
    node->Combine(kind, ParseTerm(), all, corresponding, std::move(by_list));
  }
}

std::unique_ptr<TQVXQueryExprNode> TQVXSQLUnion::ParseTerm() {
  std::unique_ptr<TQVXQueryExprNode> node = ParsePrimary();
  // INTERSECT binds tighter: its operands are primaries, combined left to right.
  while (IsWord(Token(), "INTERSECT")) {
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    bool all = false;
    bool corresponding = false;
    std::vector<std::string> by_list;
    ParseSetOptions(all, corresponding, by_list);
    node->Combine(TQVXQueryExprNode::qkIntersect, ParsePrimary(), all, corresponding, std::move(by_list));
  }
  return node;
}

std::unique_ptr<TQVXQueryExprNode> TQVXSQLUnion::ParsePrimary() {
  if (Token().Kind == tktLeftParenthesis) {
    TNesting nesting(*this);
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    std::unique_ptr<TQVXQueryExprNode> node = ParseExpression();
    // This is cleared so that an ORDER BY after the closing parenthesis is never taken from a
    // block inside it.
    last_block_ = nullptr;
    if (Token().Kind == tktRightParenthesis) NextToken();
    return node;
  }
  if (!IsWord(Token(), "SELECT")) {
    // At the end of the text, the error is an unexpected end rather than SELECT expected.
    if (Token().Kind == tktNone) RaiseUnexpectedEnd(30161);
    RaiseTokenExpected(30194, "SELECT");
  }
  auto node = std::make_unique<TQVXQueryExprNode>();
  node->Select = std::make_unique<TQVXSQLSelect>(Lexer(), Query(), Depth(), Nodes().Effect());
  // The block is remembered so that TakeOrderOfLastBlock can take the ORDER BY of the final block.
  last_block_ = node->Select.get();
  GetToken();  // the block moved the lexer on; past the end Token is empty
  return node;
}

// The options are read in a fixed order: ALL, then CORRESPONDING, then BY (names). For example,
// UNION ALL CORRESPONDING BY (a, b) sets all and corresponding and fills by_list with a and b. BY
// is looked for only after CORRESPONDING.
void TQVXSQLUnion::ParseSetOptions(bool& all, bool& corresponding, std::vector<std::string>& by_list) {
  if (IsWord(Token(), "ALL")) {
    all = true;
    if (!NextToken()) RaiseUnexpectedEnd(30161);
  }
  if (!IsWord(Token(), "CORRESPONDING")) return;
  corresponding = true;
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  if (!IsWord(Token(), "BY")) return;
  // After BY, a "(" is required; its absence, or the end of the text, raises 30193.
  if (!NextToken() || Token().Kind != tktLeftParenthesis) RaiseTokenExpected(30193, "(");
  if (!NextToken()) RaiseUnexpectedEnd(30161);
  ParseNameList(by_list);
  if (Token().Kind == tktRightParenthesis && !NextToken()) return;
}

bool TQVXSQLUnion::ConditionsResolved() const {
  std::vector<const TQVXQueryExprNode*> pending{expression_.get()};
  while (!pending.empty()) {
    const TQVXQueryExprNode* node = pending.back();
    pending.pop_back();
    // A block with unresolved conditions anywhere in the tree makes the whole result false.
    if (node->Select != nullptr && !node->Select->ConditionsResolved()) return false;
    if (node->Left) pending.push_back(node->Left.get());
    if (node->Right) pending.push_back(node->Right.get());
  }
  return true;
}

std::unique_ptr<TQVXAO> TQVXSQLUnion::BuildOperatorTree(TQVXDataSet& query, bool request_live,
                                                        TQVXAO* outer_operator,
                                                        TQVXColumnSource* outer_cursor, bool is_subquery) {
  // The tree is built from the root down, and the sort is applied over the finished root.
  std::unique_ptr<TQVXAO> root =
      BuildNode(*expression_, query, request_live, outer_operator, outer_cursor, is_subquery);
  ApplyOrderBy(*root);
  return root;
}

std::unique_ptr<TQVXAO> TQVXSQLUnion::BuildNode(TQVXQueryExprNode& node, TQVXDataSet& query,
                                                bool request_live, TQVXAO* outer_operator,
                                                TQVXColumnSource* outer_cursor, bool is_subquery,
                                                bool side_of_merge) {
  if (node.Kind == TQVXQueryExprNode::qkSelect) {
    // The blocks of a statement run on their own keep their tables where the query does; those
    // of a subquery's statement, lent none, keep theirs in the same place through their own.
    TQVXKeptQueryTables* kept = outer_operator == nullptr && !is_subquery ? KeptTables() : nullptr;
    node.Select->SetKeptTables(kept);
    node.Select->SetKeepsSubqueryTables(kept == nullptr && KeepsTablesAsSubquery(query));
    return node.Select->BuildOperatorTree(query, request_live, outer_operator, outer_cursor, is_subquery);
  }
  // The set operation reads its sides' fields by number.
  for (TQVXQueryExprNode* side : {node.Left.get(), node.Right.get()})
    if (side->Kind == TQVXQueryExprNode::qkSelect) side->Select->SetReadBySetOperation(true);
  const TQVXEngineOptions& options = query.EngineOptions();
  // A merge in order that pairs by position reads a side that streams in the merge's order; so
  // does a UNION ALL that may merge in order for the merge above it.
  const bool merges_all = side_of_merge && options.SetSidesStreamed && options.SetAllSideMerged;
  // A node merges unless it is UNION ALL without merges_all, or it pairs columns by CORRESPONDING
  // or a BY list. A plain UNION of two blocks gives true, so both blocks are built with
  // side_of_merge; a top-level UNION ALL gives false.
  const bool merges = (node.Kind != TQVXQueryExprNode::qkUnion || !node.All || merges_all) &&
                      !node.Corresponding && node.ByList.empty();
  // request_live is passed as true to both sides, whatever the caller asked for.
  std::unique_ptr<TQVXAO> left =
      BuildNode(*node.Left, query, true, outer_operator, outer_cursor, is_subquery, merges);
  std::unique_ptr<TQVXAO> right =
      BuildNode(*node.Right, query, true, outer_operator, outer_cursor, is_subquery, merges);
  // A set operation below the statement's root stores its rows in a temporary table as the root
  // does, read by the operation above and let go once that one stored its own: the query's keeper
  // takes it back emptied for the next of the same columns, instead of its being dropped.
  if (outer_operator == nullptr && !is_subquery && options.KeptSetSideResultTables) {
    for (TQVXAO* side : {left.get(), right.get()})
      if (dynamic_cast<TQVXAOUnion*>(side) != nullptr) side->SetResultTableKeeper(ResultTableKeeper());
  }
  // Any kind that is neither union nor intersect maps to skExcept.
  const TQVXSetOperationKind kind = node.Kind == TQVXQueryExprNode::qkUnion       ? skUnion
                                    : node.Kind == TQVXQueryExprNode::qkIntersect ? skIntersect
                                                                                  : skExcept;
  TQVXFields by_list;
  // Each BY name becomes a field item with only FieldName set.
  for (const std::string& name : node.ByList) {
    TQVXSelectListItem item;
    item.FieldName = name;
    by_list.Add(std::move(item));
  }
  // A null list is passed when there is no BY list, and !node.All is passed where ALL is given as
  // its negation.
  return std::make_unique<TQVXAOUnion>(
      std::move(left), std::move(right), kind, outer_operator, outer_cursor, node.Corresponding, !node.All,
      by_list.Count() > 0 ? &by_list : nullptr, options.SetMergeDropsRepeats, options.SetMergeOrderKept,
      options.SetSidesStreamed, options.SetSideRowsSorted, options.SetSideSortedRecordLimit, merges_all);
}

}  // namespace qvx
