#include "engine/expressions/expr_node_blob.h"

#include "engine/crypto/base64_format.h"

namespace qvx {

TQVXExprNodeBlob::TQVXExprNodeBlob(TQVXExprNodePtr operand) : TQVXExprNode(opMimeToBin, true, false) {
  AddOperand(std::move(operand));
}

TQVXExprNodePtr TQVXExprNodeBlob::Clone() const {
  return std::make_unique<TQVXExprNodeBlob>(operands_[0]->Clone());
}

TQVXVariant* TQVXExprNodeBlob::GetValue() {
  const TQVXVariant& text = *operands_[0]->GetValue();
  const std::string bytes =
      crypto::TBase64Format().TextToBinary(text.IsNull() ? std::string() : text.GetAsString());
  if (bytes.empty()) {
    value_.Clear(bdtString);
    return &value_;
  }
  // The bytes with a terminator, as a String value holds them; bytes past a zero stay stored.
  std::string stored = bytes;
  stored.push_back('\0');
  value_.SetData(stored.data(), static_cast<int32_t>(stored.size()), bdtString, true);
  return &value_;
}

}  // namespace qvx
