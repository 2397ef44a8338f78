#include "engine/expressions/expr_node_parameter.h"

namespace qvx {

TQVXExprNodeParameter::TQVXExprNodeParameter(const TQVXVariant& bound) : bound_(&bound) {
  Rebind();
}

TQVXExprNodePtr TQVXExprNodeParameter::Clone() const {
  // A copy made while parsing or planning keeps this node's value, also one the parse changed.
  auto node = std::unique_ptr<TQVXExprNodeParameter>(new TQVXExprNodeParameter(bound_, TCopy{}));
  node->value_.Assign(value_, true);
  node->value_read_ = value_read_;
  return node;
}

void TQVXExprNodeParameter::Rebind() {
  // A null marker is a null of its own type, Integer when it has none (as NULL itself).
  if (bound_->IsNull()) {
    value_.Clear(bound_->BaseType() == bdtNone ? bdtInt32 : bound_->BaseType());
    return;
  }
  value_.Assign(*bound_, true);
}

void MarkParameterValueRead(TQVXExprNode& node) {
  if (auto* parameter = dynamic_cast<TQVXExprNodeParameter*>(&node)) parameter->MarkValueRead();
}

}  // namespace qvx
