/*
 * CAST converts its operand's value to a target field type and, for text targets, cuts it to a
 * length in characters taken from the optional second operand, or 4096. GetDataSize reports the
 * size operand's value, the source text's own size, or a fixed width for each other source type.
 * CastOperandTo lets other nodes wrap one of their operands in a CAST without moving it.
 */
#include "engine/expressions/expr_node_cast.h"

#include "engine/core/qvx_exception.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

constexpr int32_t kDefaultCastLength = 4096;

}  // namespace

TQVXExprNodeCast::TQVXExprNodeCast(TQVXExprNodePtr operand, TQVXFieldType target_type,
                                   TQVXExprNodePtr size_expression)
    : TQVXExprNode(opCast, true, false), target_type_(target_type) {
  AddOperand(std::move(operand));
  // The size expression is operand 1; GetValue and GetDataSize test operands_.size() > 1 to find
  // it.
  if (size_expression) AddOperand(std::move(size_expression));
}

TQVXExprNodePtr TQVXExprNodeCast::Clone() const {
  auto node = std::make_unique<TQVXExprNodeCast>(operands_[0]->Clone(), target_type_,
                                                 operands_.size() > 1 ? operands_[1]->Clone() : nullptr);
  return node;
}

TQVXVariant* TQVXExprNodeCast::GetValue() {
  const TQVXVariant* operand = operands_[0]->GetValue();
  const TQVXBaseDataType target = FieldTypeToBaseType(target_type_);
  // Converting a copy leaves the operand's own value unchanged.
  CopyValueInto(value_, *operand);
  if (value_.IsNull()) {
    // A null stays null but takes the target type.
    value_.Clear(target);
    return &value_;
  }
  if (value_.BaseType() != target) value_.ConvertTo(target);
  if (IsStringFieldType(target_type_)) {
    const int32_t max_length =
        operands_.size() > 1 ? operands_[1]->GetValue()->GetAsInteger() : kDefaultCastLength;
    if (value_.IsWideString()) {
      std::u16string text = value_.GetAsWideString();
      if (max_length >= 0 && text.size() > static_cast<size_t>(max_length)) {
        text.resize(static_cast<size_t>(max_length));
        // A cut never leaves half a surrogate pair.
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
        value_.SetAsWideString(text);
      }
    } else {
      const std::string text = value_.GetAsString();
      // Characters, not bytes: the cut never splits a UTF-8 sequence.
      size_t index = 0;
      int32_t characters = 0;
      // index ends at the byte offset after max_length code points: "héllo" with 2 stops after h
      // (1 byte) and é (2 bytes), at 3, giving "hé".
      while (index < text.size() && characters < max_length) {
        rtl::NextUtf8CodePoint(text, index);
        ++characters;
      }
      // Only a longer text is cut; a negative length leaves it whole, and a length of 0 gives an
      // empty text.
      if (max_length >= 0 && index < text.size())
        value_.SetAsString(std::string_view(text).substr(0, max_length <= 0 ? 0 : index));
    }
  }
  return &value_;
}

int32_t TQVXExprNodeCast::GetDataSize() {
  // A size operand decides the size whatever the target type.
  if (operands_.size() > 1) return operands_[1]->GetValue()->GetAsInteger();
  if (!IsStringFieldType(target_type_)) return 0;
  const TQVXFieldType source = operands_[0]->GetDataType();
  switch (source) {
    case qftChar:
    case qftString:
    case qftWideChar:
    case qftWideString:
    case qftBytes:
    case qftVarBytes:
    case qftBlob:
    case qftGraphic:
      // A text or byte source passes on its own size.
      return operands_[0]->GetDataSize();
    case qftShortInt:
    case qftAutoIncShortInt:
      return 4;
    case qftSmallInt:
    case qftAutoIncSmallInt:
      return 6;
    case qftInteger:
    case qftAutoInc:
    case qftAutoIncInteger:
      return 11;
    case qftLargeInt:
    case qftAutoIncLargeInt:
      return 20;
    case qftByte:
    case qftAutoIncByte:
      return 3;
    case qftWord:
    case qftAutoIncWord:
      return 5;
    case qftCardinal:
    case qftAutoIncCardinal:
      return 10;
    case qftSingle:
    case qftFloat:
    case qftExtended:
      return 26;
    case qftLogical:
      return 5;
    case qftCurrency:
      return 21;
    case qftDate:
    case qftTime:
    case qftDateTime:
    case qftTimeStamp:
      return 26;
    case qftMemo:
    case qftFormattedMemo:
    case qftWideMemo:
      return 4096;
    case qftGuid:
      return 38;
    default:
      // Other source types have no text width here.
      throw EQVXException(30466, "Unsupported data type '%s'", {GetFieldTypeName(source)});
  }
}

void CastOperandTo(TQVXExprNode& node, int32_t index, TQVXFieldType type) {
  TQVXExprNode& operand = node.Operand(index);
  // Leaving CASTs alone keeps repeated calls from stacking them.
  if (operand.IsCast() || operand.GetDataType() == type) return;
  // The operand is detached and the CAST put back at the same index, so positions recorded by the
  // caller still hold.
  TQVXExprNodePtr original = node.ReplaceOperand(index, nullptr);
  node.ReplaceOperand(index, std::make_unique<TQVXExprNodeCast>(std::move(original), type, nullptr));
}

}  // namespace qvx
