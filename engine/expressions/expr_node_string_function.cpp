/*
 * Evaluates the string functions, which are concatenation, case mapping, trimming, length,
 * position and substring, into a value the node reuses. Concatenation first settles its operand
 * types by casting each operand to the result type, either at Prepare or at the first GetValue,
 * and then appends the non-null values. Lengths and positions in 8-bit text count UTF-8 characters
 * through CharacterCount and CharacterOffsets, and in wide text they count UTF-16 units.
 * GetDataType and GetDataSize describe the result before any row is read; for a concatenation,
 * GetDataSize also casts the operands.
 */
#include "engine/expressions/expr_node_string_function.h"

#include "engine/core/qvx_exception.h"
#include "engine/expressions/character_count.h"
#include "engine/expressions/expr_node_cast.h"
#include "engine/values/value_conversion.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

// The size reported for a substring of an unsized text when no length is given.
constexpr int32_t kDefaultSubstringSize = 4096;

bool IsBlank(char16_t c) {
  // Spaces and every control code up to 32 count as blank.
  return c <= 32;
}

template <class Text>
Text Trimmed(const Text& text, bool leading, bool trailing) {
  size_t begin = 0;
  size_t end = text.size();
  if (leading) {
    // Characters are read unsigned, so 8-bit bytes above 127 keep their values and are not blank.
    while (begin < end && IsBlank(static_cast<char16_t>(
                              static_cast<std::make_unsigned_t<typename Text::value_type>>(text[begin]))))
      ++begin;
  }
  if (trailing) {
    while (end > begin && IsBlank(static_cast<char16_t>(
                              static_cast<std::make_unsigned_t<typename Text::value_type>>(text[end - 1]))))
      --end;
  }
  // An all-blank text gives an empty one.
  return text.substr(begin, end - begin);
}

// Byte offsets of the characters of a UTF-8 text, with the text's size appended.
std::vector<size_t> CharacterOffsets(std::string_view text) {
  std::vector<size_t> offsets;
  size_t index = 0;
  // "aé", whose bytes are 61 C3 A9, gives offsets {0, 1, 3}: two characters, with the byte size at
  // the end.
  while (index < text.size()) {
    offsets.push_back(index);
    rtl::NextUtf8CodePoint(text, index);
  }
  offsets.push_back(text.size());
  return offsets;
}

// The type an operand joins a concatenation as: texts and memos as they are; numbers, dates,
// times and Booleans in their text form, a String.
TQVXFieldType JoinedTypeOf(TQVXFieldType type) {
  // Field types from qftShortInt to qftTimeStamp join as String.
  return type >= qftShortInt && type <= qftTimeStamp ? qftString : type;
}

}  // namespace

TQVXExprNodePtr TQVXExprNodeStringFunction::Clone() const {
  auto node = std::make_unique<TQVXExprNodeStringFunction>(operator_);
  node->CloneOperandsFrom(*this);
  // The clone's operands are clones of operands that were already cast, so the clone does not cast
  // them again.
  node->settled_ = settled_;
  return node;
}

void TQVXExprNodeStringFunction::Prepare() {
  TQVXExprNode::Prepare();
  if (operator_ == opConcat) SettleOperandTypes();
}

TQVXFieldType TQVXExprNodeStringFunction::ConcatenationType() {
  if (operands_.empty()) throw EQVXException(30283, "Cannot determine expression type");
  // Types are folded from left to right: Integer and then String give String.
  TQVXFieldType type = JoinedTypeOf(operands_[0]->GetDataType());
  for (size_t i = 1; i < operands_.size(); ++i)
    type = ResultFieldType(type, JoinedTypeOf(operands_[i]->GetDataType()), false);
  // Operands with no common type raise error 30283.
  if (type == qftNone) throw EQVXException(30283, "Cannot determine expression type");
  return type;
}

void TQVXExprNodeStringFunction::SettleOperandTypes() {
  const TQVXFieldType type = GetDataType();
  // The target type is computed once, before any operand is replaced by its cast.
  for (int32_t i = 0; i < OperandCount(); ++i) CastOperandTo(*this, i, type);
  settled_ = true;
}

void TQVXExprNodeStringFunction::Prepared(const TQVXVariant& operand) {
  // The operand is copied into value_; a value that is not a string, such as a number, becomes
  // 8-bit String.
  CopyValueInto(value_, operand);
  if (!value_.IsString()) value_.ConvertTo(bdtString);
}

TQVXVariant* TQVXExprNodeStringFunction::GetValue() {
  switch (operator_) {
    case opConcat: {
      if (!settled_) SettleOperandTypes();
      // Null operands are skipped; a null first operand gives way to the next non-null one.
      size_t first = 0;
      while (first < operands_.size() && operands_[first]->GetValue()->IsNull()) ++first;
      // With every operand null, the result is a null String. Otherwise nulls are skipped:
      // NULL||'a'||NULL||'b' gives 'ab'.
      if (first == operands_.size()) {
        value_.Clear(bdtString);
        return &value_;
      }
      Prepared(*operands_[first]->GetValue());
      for (size_t i = first + 1; i < operands_.size(); ++i) {
        const TQVXVariant& other = *operands_[i]->GetValue();
        if (!other.IsNull()) value_.Add(other);
      }
      return &value_;
    }
    case opUpper:
    case opLower:
    case opTrim:
    case opLTrim:
    case opRTrim: {
      Prepared(*operands_[0]->GetValue());
      // A null text stays null.
      if (value_.IsNull()) return &value_;
      const bool leading = operator_ == opTrim || operator_ == opLTrim;
      const bool trailing = operator_ == opTrim || operator_ == opRTrim;
      if (value_.IsWideString()) {
        const std::u16string text = value_.GetAsWideString();
        if (operator_ == opUpper)
          value_.SetAsWideString(rtl::WideUpperCase(text));
        else if (operator_ == opLower)
          value_.SetAsWideString(rtl::WideLowerCase(text));
        else
          value_.SetAsWideString(Trimmed(text, leading, trailing));
      } else {
        const std::string text = value_.GetAsString();
        if (operator_ == opUpper)
          value_.SetAsString(rtl::AnsiUpperCase(text));
        else if (operator_ == opLower)
          value_.SetAsString(rtl::AnsiLowerCase(text));
        else
          value_.SetAsString(Trimmed(text, leading, trailing));
      }
      return &value_;
    }
    case opLength: {
      const TQVXVariant& operand = *operands_[0]->GetValue();
      int32_t length = 0;
      // A null text gives length 0, not null. In 8-bit text 'aé' has length 2.
      if (!operand.IsNull()) {
        if (operand.IsWideString()) {
          length = static_cast<int32_t>(operand.GetAsWideString().size());
        } else {
          length = CharacterCount(operand.GetAsString());
        }
      }
      value_.Clear(bdtInt32);
      value_.SetAsInteger(length);
      return &value_;
    }
    case opPosition: {
      const TQVXVariant& needle = *operands_[0]->GetValue();
      const TQVXVariant& haystack = *operands_[1]->GetValue();
      int32_t position = 0;
      if (!needle.IsNull() && !haystack.IsNull()) {
        // If either side is wide, both are searched as wide text.
        if (needle.IsWideString() || haystack.IsWideString()) {
          const std::u16string text = haystack.GetAsWideString();
          const size_t found = text.find(needle.GetAsWideString());
          if (found != std::u16string::npos) position = static_cast<int32_t>(found) + 1;
        } else {
          const std::string text = haystack.GetAsString();
          const size_t found = text.find(needle.GetAsString());
          // The byte offset is turned into a character position, 1-based: "a" in "éa" is found at
          // byte 2, CharacterCount("é") is 1, so the position is 2. An empty needle gives 1, and
          // no match gives 0.
          if (found != std::string::npos)
            position = CharacterCount(std::string_view(text).substr(0, found)) + 1;
        }
      }
      value_.Clear(bdtInt32);
      value_.SetAsInteger(position);
      return &value_;
    }
    case opSubstring: {
      const TQVXVariant& operand = *operands_[0]->GetValue();
      const int64_t start = operands_[1]->GetValue()->GetAsInteger();
      Prepared(operand);
      if (value_.IsNull()) {
        // On a null text the length operand is still evaluated, and the result stays null.
        if (operands_.size() > 2) operands_[2]->GetValue()->GetAsInteger();
        return &value_;
      }
      int64_t length;
      if (operands_.size() > 2) {
        length = operands_[2]->GetValue()->GetAsInteger();
      } else {
        // With no length given, the rest of the text is taken.
        length = value_.IsWideString() ? static_cast<int64_t>(value_.GetAsWideString().size())
                                       : CharacterCount(value_.GetAsString());
      }
      // A start below 1 counts from 1; what lies beyond the end is not taken.
      const int64_t from = std::max<int64_t>(start, 1) - 1;
      if (value_.IsWideString()) {
        const std::u16string text = value_.GetAsWideString();
        const int64_t size = static_cast<int64_t>(text.size());
        // 'abcdef' from 3 for 10 gives from 2 and count min(10, 4) = 4, so 'cdef'. A negative
        // length gives an empty text. A start below 1 does not shorten the length.
        const int64_t count = std::max<int64_t>(0, std::min<int64_t>(length, size - from));
        value_.SetAsWideString(from >= size
                                   ? std::u16string()
                                   : text.substr(static_cast<size_t>(from), static_cast<size_t>(count)));
      } else {
        const std::string text = value_.GetAsString();
        const std::vector<size_t> offsets = CharacterOffsets(text);
        const int64_t size = static_cast<int64_t>(offsets.size()) - 1;
        const int64_t count = std::max<int64_t>(0, std::min<int64_t>(length, size - from));
        if (from >= size || count == 0) {
          value_.SetAsString("");
        } else {
          // The offsets map character indexes to bytes, so a multi-byte UTF-8 character is never
          // split.
          const size_t begin = offsets[static_cast<size_t>(from)];
          const size_t end = offsets[static_cast<size_t>(from + count)];
          value_.SetAsString(std::string_view(text).substr(begin, end - begin));
        }
      }
      return &value_;
    }
    default:
      // Any other operator raises error 30131.
      throw EQVXException(30131, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  }
}

TQVXFieldType TQVXExprNodeStringFunction::GetDataType() {
  switch (operator_) {
    case opLength:
    case opPosition:
      return qftInteger;
    case opConcat:
      return ConcatenationType();
    default: {
      const TQVXFieldType type = operands_[0]->GetDataType();
      // Memo inputs give string results, since the functions return text values.
      if (type == qftMemo || type == qftFormattedMemo) return qftString;
      if (type == qftWideMemo) return qftWideString;
      return type;
    }
  }
}

int32_t TQVXExprNodeStringFunction::GetDataSize() {
  switch (operator_) {
    case opConcat: {
      // The operands are cast on every call, because settled_ is not checked here. The sizes are
      // summed in 64 bits and capped at INT32_MAX.
      SettleOperandTypes();
      int64_t size = 0;
      for (int32_t i = 0; i < OperandCount(); ++i) size += Operand(i).GetDataSize();
      return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    }
    case opUpper:
    case opLower:
    case opTrim:
    case opLTrim:
    case opRTrim:
      return operands_[0]->GetDataSize();
    case opSubstring: {
      const int32_t size = operands_[0]->GetDataSize();
      // The operand's own size is used when it is non-zero or when the result is not a string.
      // Otherwise the value of the length operand is read before any row, or 4096 when there is
      // none.
      if (size != 0 || !IsStringFieldType(GetDataType())) return size;
      return operands_.size() > 2 ? operands_[2]->GetValue()->GetAsInteger() : kDefaultSubstringSize;
    }
    default:
      // Length, position and other operators report size 0.
      return 0;
  }
}

}  // namespace qvx
