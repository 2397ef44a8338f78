#pragma once
// MIMETOBIN: Base64 text decoded into the bytes of a String value; characters outside the
// Base64 alphabet are skipped.

#include "engine/expressions/expr_node.h"

namespace qvx {

class TQVXExprNodeBlob : public TQVXExprNode {
 public:
  explicit TQVXExprNodeBlob(TQVXExprNodePtr operand);
  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  TQVXFieldType GetDataType() override { return qftString; }
  int32_t GetDataSize() override { return 0; }
};

}  // namespace qvx
