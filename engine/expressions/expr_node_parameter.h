#pragma once
// A parameter marker's value in an expression tree. To every reader it is a constant; it also
// keeps the lexer's value that it came from, so that a statement kept in parsed form takes the
// value the parameter has now (Rebind) instead of having its text parsed again. A parse that
// decided something from the value itself, not only from its type, says so (MarkValueRead):
// such a tree never serves another value.

#include "engine/expressions/expr_node.h"

namespace qvx {

class TQVXExprNodeParameter final : public TQVXExprNodeConst {
 public:
  // bound: the lexer's value of the marker, read now and at each Rebind (while the lexer lives).
  explicit TQVXExprNodeParameter(const TQVXVariant& bound);
  TQVXExprNodePtr Clone() const override;

  // Which marker's value the node takes (compared, never read, here).
  const TQVXVariant* Bound() const { return bound_; }
  // Takes the bound value as a new parse of the marker would; the lexer must still live.
  void Rebind();
  void MarkValueRead() { value_read_ = true; }
  bool ValueRead() const { return value_read_; }

 private:
  struct TCopy {};
  // A copy never reads the bound value: it may be made after the lexer is gone.
  TQVXExprNodeParameter(const TQVXVariant* bound, TCopy) : bound_(bound) {}

  const TQVXVariant* bound_;
  bool value_read_ = false;
};

// Marks node as read by value when it is a parameter.
void MarkParameterValueRead(TQVXExprNode& node);

}  // namespace qvx
