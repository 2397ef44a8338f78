#pragma once
// TQVXSQLUnion: a query expression, SELECT blocks combined by UNION, EXCEPT (or MINUS) and
// INTERSECT (INTERSECT binds tighter). Every SELECT statement, derived table and subquery is one.
// It parses the expression into a tree of TQVXQueryExprNode, builds the operator tree from it
// and runs it as its base class does. An ORDER BY after the last block sorts the whole expression
// (by position, or by a name of the first block's columns, else of the last block's).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/statements/sql_cursor_command.h"

namespace qvx {

class TQVXSQLSelect;

struct TQVXQueryExprNode {
  enum TKind : uint8_t { qkSelect = 0, qkUnion = 1, qkExcept = 2, qkIntersect = 3 };
  TKind Kind = qkSelect;
  std::unique_ptr<TQVXQueryExprNode> Left;
  std::unique_ptr<TQVXQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  // CORRESPONDING BY (...); empty without.
  std::vector<std::string> ByList;
  std::unique_ptr<TQVXSQLSelect> Select;

  TQVXQueryExprNode();
  ~TQVXQueryExprNode();
  // Turns this node into an operation whose left operand is its former self.
  void Combine(TKind kind, std::unique_ptr<TQVXQueryExprNode> right, bool all, bool corresponding,
               std::vector<std::string> by_list);
};

class TQVXSQLUnion final : public TQVXSQLCursorCommand {
 public:
  TQVXSQLUnion(TQVXLexer& lexer, TQVXDataSet& query, int32_t depth = 0,
               TQVXStatementEffect effect = TQVXStatementEffect::ReadsOnly);
  ~TQVXSQLUnion() override;

  bool ConditionsResolved() const override;
  std::unique_ptr<TQVXAO> BuildOperatorTree(TQVXDataSet& query, bool request_live, TQVXAO* outer_operator,
                                            TQVXColumnSource* outer_cursor, bool is_subquery) override;
  const TQVXQueryExprNode& Expression() const { return *expression_; }
  // The single block of an expression that combines none; nullptr otherwise.
  TQVXSQLSelect* SingleSelect() const;

  // A copy of the parsed expression that reads no token (see TQVXSQLSelect::CloneParsed);
  // nullptr when one of its blocks cannot be copied.
  std::unique_ptr<TQVXSQLUnion> CloneParsed() const;
  // Every expression of every block.
  void ForEachExpression(const std::function<void(TQVXExpression&)>& visit);

 protected:
  void Parse() override;

 private:
  struct TParsedCopy {};
  TQVXSQLUnion(const TQVXSQLUnion& parsed, std::unique_ptr<TQVXQueryExprNode> expression, TParsedCopy);

  std::unique_ptr<TQVXQueryExprNode> ParseExpression();
  std::unique_ptr<TQVXQueryExprNode> ParseTerm();
  std::unique_ptr<TQVXQueryExprNode> ParsePrimary();
  // The optional ALL and CORRESPONDING [BY (...)] after a set operator.
  void ParseSetOptions(bool& all, bool& corresponding, std::vector<std::string>& by_list);
  // Where the expression combines blocks and the last of them, outside parentheses and without
  // TOP, took the ORDER BY that follows it: the ORDER BY sorts the whole operation instead.
  void TakeOrderOfLastBlock();
  // side_of_merge: node is a side of a set operation that merges in order, pairing by position.
  std::unique_ptr<TQVXAO> BuildNode(TQVXQueryExprNode& node, TQVXDataSet& query, bool request_live,
                                    TQVXAO* outer_operator, TQVXColumnSource* outer_cursor, bool is_subquery,
                                    bool side_of_merge = false);

  std::unique_ptr<TQVXQueryExprNode> expression_;
  // While parsing: the block parsed last, nullptr where a parenthesised part ended last.
  TQVXSQLSelect* last_block_ = nullptr;
};

}  // namespace qvx
