#include "engine/expressions/record_bytes_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expr_node_parameter.h"
#include "engine/expressions/number_comparison.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

bool IsRecordNumberType(TQVXBaseDataType type) {
  return type == bdtInt32 || type == bdtInt64 || type == bdtDouble;
}

// The 8-bit texts the comparison node compares by the collation alone, two of one type.
bool IsRecordTextType(TQVXBaseDataType type) {
  return type == bdtString || type == bdtFixedChar;
}

}  // namespace

bool TQVXRecordBytesComparison::MakeOperand(TQVXExprNode& node, TOperand& operand) const {
  if (node.IsConstant()) {
    // A constant's node answers with the value it holds: read there, without the call.
    operand.Node = &node;
    operand.Constant = node.GetValue();
    return true;
  }
  if (!node.IsFieldReference()) return false;
  auto& column = static_cast<TQVXExprNodeField&>(node);
  // An outer column reads its own row, however it does: it is asked as the comparison asks it.
  if (column.IsOuter()) {
    operand.Node = &node;
    operand.Column = &column;
    return true;
  }
  const TQVXBaseDataType type = column.BaseType();
  if (column.FieldNo() < 0 || !(IsRecordNumberType(type) || (texts_ && IsRecordTextType(type)))) return false;
  operand.NullByte = column.FieldNo() / 8;
  operand.NullMask = static_cast<uint8_t>(1u << (column.FieldNo() % 8));
  operand.Offset = column.ValueOffset();
  operand.Size = column.GetDataSize();
  operand.Type = type;
  return !IsRecordTextType(type) || operand.Size > 0;
}

bool TQVXRecordBytesComparison::MakeOperands(TQVXExprNode& node, size_t at) {
  const int32_t count = node.OperandCount();
  const size_t first = operands_.size();
  terms_[at].First = static_cast<int32_t>(first);
  terms_[at].Count = count;
  operands_.resize(first + static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    if (!MakeOperand(node.Operand(i), operands_[first + static_cast<size_t>(i)])) return false;
  return true;
}

bool TQVXRecordBytesComparison::MakeTerm(TQVXExprNode& node, size_t at) {
  const uint8_t op = node.Operator();
  const int32_t count = node.OperandCount();
  if (IsComparisonOperator(op)) {
    auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&node);
    if (comparison == nullptr || comparison->Quantifier() != 0 || count != 2) return false;
    terms_[at].Kind = TKind::Comparison;
    terms_[at].Operator = op;
    terms_[at].KeepNullResults = comparison->KeepNullResults();
    terms_[at].IgnoreCase = comparison->IgnoreCase();
    terms_[at].PartialKey = comparison->PartialKey();
    return MakeOperands(node, at);
  }
  if (op == opLike || op == opNotLike) {
    // The subject a text column of the record; an ESCAPE is left to the node.
    auto* like = dynamic_cast<TQVXExprNodeBoolean*>(&node);
    if (!texts_ || like == nullptr || count != 2 || !like->EscapeText().empty()) return false;
    terms_[at].Kind = TKind::Like;
    terms_[at].Negated = op == opNotLike;
    terms_[at].IgnoreCase = like->IgnoreCase();
    if (!MakeOperands(node, at)) return false;
    const TOperand& subject = operands_[static_cast<size_t>(terms_[at].First)];
    if (subject.Node != nullptr || !IsRecordTextType(subject.Type)) return false;
    like_patterns_.push_back(std::make_unique<TQVXLikePattern>());
    terms_[at].Like = like_patterns_.back().get();
    return true;
  }
  const bool joins = op == opAnd || op == opOr || op == opNot;
  const bool lists = op == opIn || op == opNotIn;
  const bool bounds = op == opBetween || op == opNotBetween;
  if ((!joins && !lists && !bounds) || dynamic_cast<TQVXExprNodeBoolean*>(&node) == nullptr) return false;
  if (lists || bounds) {
    // A subquery among IN's items is no value of a column or a constant: MakeOperand refuses it.
    if (lists ? count < 2 : count != 3) return false;
    terms_[at].Kind = lists ? TKind::In : TKind::Between;
    terms_[at].Negated = op == opNotIn || op == opNotBetween;
    // Their nodes compare texts ignoring case.
    terms_[at].IgnoreCase = true;
    if (!MakeOperands(node, at)) return false;
    // The node searches such items in a sorted array, and a record's column can be searched so
    // in its bytes. A parameter's value may change while the test stands (a kept statement
    // rebinds it): its list is read item by item at each record.
    const auto is_parameter = [](const TQVXExprNodePtr& item) {
      return dynamic_cast<const TQVXExprNodeParameter*>(item.get()) != nullptr;
    };
    const std::span<const TQVXExprNodePtr> items = node.Operands().subspan(1);
    if (lists && operands_[static_cast<size_t>(terms_[at].First)].Node == nullptr &&
        std::none_of(items.begin(), items.end(), is_parameter)) {
      if (auto list = TQVXConstantIntegerList::FromItems(items)) {
        terms_[at].Items = list.get();
        item_lists_.push_back(std::move(list));
      }
    }
    return true;
  }
  if (count == 0 || (op == opNot && count != 1)) return false;
  terms_[at].Kind = op == opAnd ? TKind::And : op == opOr ? TKind::Or : TKind::Not;
  const size_t first = terms_.size();
  terms_[at].First = static_cast<int32_t>(first);
  terms_[at].Count = count;
  terms_.resize(first + static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    if (!MakeTerm(node.Operand(i), first + static_cast<size_t>(i))) return false;
  return true;
}

std::unique_ptr<TQVXRecordBytesComparison> TQVXRecordBytesComparison::Make(TQVXExprNode& root, bool texts) {
  auto test = std::unique_ptr<TQVXRecordBytesComparison>(new TQVXRecordBytesComparison());
  test->texts_ = texts;
  // Room for the trees a WHERE mostly holds, so that the arrays do not move as they are filled.
  test->terms_.reserve(8);
  test->operands_.reserve(16);
  test->terms_.resize(1);
  if (!test->MakeTerm(root, 0)) return nullptr;
  return test;
}

namespace {

// The type and bytes of one side for the record; a text's within Size bytes, and Length the
// characters a partial key compares when the side is the key (TQVXVariant::GetStringLength: its
// value's size without the terminator).
struct TSide {
  TQVXBaseDataType Type = bdtNone;
  const uint8_t* Bytes = nullptr;
  int32_t Size = 0;
  int32_t Length = -1;
};

// A column of the record as a side of a term: false for a null.
template <class TOperand>
bool ColumnSide(const TOperand& operand, const uint8_t* record, TSide& side) {
  if ((record[operand.NullByte] & operand.NullMask) != 0) return false;
  side.Type = operand.Type;
  side.Bytes = record + operand.Offset;
  side.Size = operand.Size;
  side.Length = operand.Size - 1;
  return true;
}

std::string_view TextOf(const TSide& side) {
  return AnsiTextOf(side.Bytes, side.Size);
}

// At most length bytes of text, not cutting a character: the part a partial key compares.
std::string_view Leading(std::string_view text, int32_t length) {
  if (length < 0 || static_cast<size_t>(length) >= text.size()) return text;
  return text.substr(0, rtl::Utf8TruncatedLength(text, static_cast<size_t>(length)));
}

// Two texts as the comparison node compares them: of one type, by the collation, a partial key
// by the leading characters of both that y's length gives (as TQVXVariant::Compare cuts them);
// false for a text against another type, which the nodes compare.
bool CompareTexts(const TSide& x, const TSide& y, bool ignore_case, bool partial_key, TQVXCompareResult& c) {
  if (x.Type != y.Type) return false;
  const int32_t length = partial_key ? y.Length : -1;
  const int sign = rtl::AnsiCompare(Leading(TextOf(x), length), Leading(TextOf(y), length), ignore_case);
  c = sign < 0 ? crLess : sign > 0 ? crGreater : crEqual;
  return true;
}

// Two sides as the comparison node compares them: numbers by CompareNumberBytes (a partial key
// compares numbers as any comparison does), texts by CompareTexts.
inline bool CompareSides(const TSide& x, const TSide& y, bool ignore_case, bool partial_key,
                         TQVXCompareResult& c) {
  if (IsRecordTextType(x.Type) || IsRecordTextType(y.Type))
    return CompareTexts(x, y, ignore_case, partial_key, c);
  return CompareNumberBytes(x.Type, x.Bytes, y.Type, y.Bytes, c);
}

// LIKE of a subject and a pattern of 8-bit text, the pattern compiled again where its text
// changed, as the LIKE node keeps it.
int LikeAnswer(TQVXLikePattern& like, bool ignore_case, bool negated, const TSide& subject,
               const TSide& pattern) {
  if (!IsRecordTextType(pattern.Type)) return -1;
  const std::string_view pattern_text = TextOf(pattern);
  if (!like.IsCompiled() || like.Pattern() != pattern_text) like.Compile(pattern_text, false, 0, ignore_case);
  const int matches = like.Matches(TextOf(subject)) ? 1 : 0;
  return negated ? 1 - matches : matches;
}

// An IN term's answer from its sorted list of integer items: 1, 0, or -1 where the list cannot
// tell (the nodes then answer).
int InItemList(const TQVXConstantIntegerList& items, bool negated, const TSide& value) {
  const TQVXConstantIntegerList::TAnswer answer = items.FindBytes(value.Type, value.Bytes);
  if (answer == TQVXConstantIntegerList::kNotDecided) return -1;
  const int found = answer == TQVXConstantIntegerList::kFound ? 1 : 0;
  return negated ? 1 - found : found;
}

}  // namespace

// The value held for the walk, read at the first ask.
bool TQVXRecordBytesComparison::ReadHeld(const TOperand& operand, TQVXBaseDataType& type,
                                         const uint8_t*& bytes, int32_t& size, int32_t& length) {
  THeld& held = *operand.Held;
  if (held.State == THeld::TState::Unread) HoldValue(operand, held);
  type = held.Type;
  if (held.State == THeld::TState::Text) {
    bytes = reinterpret_cast<const uint8_t*>(held.Text.data());
    size = static_cast<int32_t>(held.Text.size());
    length = held.Length;
    return true;
  }
  bytes = held.Bytes;
  return held.State == THeld::TState::Number;
}

template <typename Read>
int TQVXRecordBytesComparison::LeafAnswer(const TTerm& term, const TOperand* operands, const Read& read) {
  const auto compare = [&term](const TSide& x, const TSide& y, TQVXCompareResult& c) {
    return CompareSides(x, y, term.IgnoreCase, term.PartialKey, c);
  };
  switch (term.Kind) {
    case TKind::Comparison: {
      TSide left;
      TSide right;
      TQVXCompareResult c;
      if (!read(operands[0], left) || !read(operands[1], right) || !compare(left, right, c)) return -1;
      return ComparisonHolds(term.Operator, c, term.KeepNullResults) ? 1 : 0;
    }
    case TKind::In: {
      TSide value;
      if (!read(operands[0], value)) return -1;
      if (term.Items != nullptr) return InItemList(*term.Items, term.Negated, value);
      // The items in their written order up to the first equal one, as the node compares them.
      int found = 0;
      for (size_t i = 1; i < static_cast<size_t>(term.Count) && found == 0; ++i) {
        TSide item;
        TQVXCompareResult c;
        if (!read(operands[i], item) || !compare(value, item, c)) return -1;
        if (c == crEqual) found = 1;
      }
      return term.Negated ? 1 - found : found;
    }
    case TKind::Between: {
      TSide value;
      TSide low;
      TSide high;
      TQVXCompareResult a;
      TQVXCompareResult b;
      if (!read(operands[0], value) || !read(operands[1], low) || !read(operands[2], high) ||
          !compare(value, low, a) || !compare(value, high, b))
        return -1;
      const int within = a != crLess && b != crGreater ? 1 : 0;
      return term.Negated ? 1 - within : within;
    }
    case TKind::Like: {
      TSide subject;
      TSide pattern;
      if (!read(operands[0], subject) || !read(operands[1], pattern)) return -1;
      return LikeAnswer(*term.Like, term.IgnoreCase, term.Negated, subject, pattern);
    }
    case TKind::And:
    case TKind::Or:
    case TKind::Not:
      break;
  }
  return -1;
}

int TQVXRecordBytesComparison::TestLeafHeld(const TTerm& term, const uint8_t* record) const {
  // False for a null: the nodes tell what a null makes of the condition.
  const auto read = [record](const TOperand& operand, TSide& side) {
    if (operand.Node == nullptr) return ColumnSide(operand, record, side);
    return ReadHeld(operand, side.Type, side.Bytes, side.Size, side.Length);
  };
  return LeafAnswer(term, operands_.data() + term.First, read);
}

int TQVXRecordBytesComparison::TestTerm(const TTerm& term, const uint8_t* record) const {
  // False for a null: the nodes tell what a null makes of the condition.
  const auto read = [record](const TOperand& operand, TSide& side) {
    if (operand.Node == nullptr) return ColumnSide(operand, record, side);
    const TQVXVariant* kept = operand.Constant;
    if (kept == nullptr && operand.Column != nullptr) kept = operand.Column->KeptValue();
    const TQVXVariant& value = kept != nullptr ? *kept : *operand.Node->GetValue();
    if (value.IsNull()) return false;
    side.Type = value.BaseType();
    side.Bytes = value.Data();
    side.Size = value.DataSize();
    side.Length = value.GetStringLength();
    return true;
  };
  const bool joins = term.Kind == TKind::And || term.Kind == TKind::Or || term.Kind == TKind::Not;
  const TOperand* operands = joins ? nullptr : operands_.data() + term.First;
  const TTerm* parts = joins ? terms_.data() + term.First : nullptr;
  switch (term.Kind) {
    case TKind::Comparison:
    case TKind::In:
    case TKind::Between:
    case TKind::Like:
      return LeafAnswer(term, operands, read);
    case TKind::And:
      for (int32_t i = 0; i < term.Count; ++i) {
        const int r = TestTerm(parts[i], record);
        if (r != 1) return r;
      }
      return 1;
    case TKind::Or:
      for (int32_t i = 0; i < term.Count; ++i) {
        const int r = TestTerm(parts[i], record);
        if (r != 0) return r;
      }
      return 0;
    case TKind::Not: {
      const int r = TestTerm(parts[0], record);
      return r < 0 ? r : 1 - r;
    }
  }
  return -1;
}

void TQVXRecordBytesComparison::HoldValue(const TOperand& operand, THeld& held) {
  const TQVXVariant* kept = operand.Constant;
  if (kept == nullptr && operand.Column != nullptr) kept = operand.Column->KeptValue();
  const TQVXVariant& value = kept != nullptr ? *kept : *operand.Node->GetValue();
  // Only numbers of the types compared on their bytes, and 8-bit texts, are compared at all: any
  // other value gives the record to the nodes, as the comparison of its bytes would refuse it.
  const TQVXBaseDataType type = value.BaseType();
  if (!value.IsNull() && IsRecordTextType(type)) {
    held.Type = type;
    held.Text.assign(AnsiTextOf(value.Data(), value.DataSize()));
    held.Length = value.GetStringLength();
    held.State = THeld::TState::Text;
    return;
  }
  if (value.IsNull() || !IsRecordNumberType(type) || value.DataSize() < FixedBaseTypeSize(type)) {
    held.State = THeld::TState::Other;
    return;
  }
  held.Type = type;
  std::memcpy(held.Bytes, value.Data(), static_cast<size_t>(FixedBaseTypeSize(type)));
  if (type == bdtDouble) {
    held.Real = LoadValue<double>(held.Bytes);
  } else {
    held.Integer = type == bdtInt32 ? LoadValue<int32_t>(held.Bytes) : LoadValue<int64_t>(held.Bytes);
    held.Real = static_cast<double>(held.Integer);
  }
  held.State = THeld::TState::Number;
}

namespace {

// A side's value as a settled comparison of a walk reads it: false for a null (or a NaN).
template <class TOperand>
bool IntegerInWalk(const TOperand& operand, const uint8_t* record, int64_t& value) {
  if (operand.Node != nullptr) {
    value = operand.Held->Integer;
    return true;
  }
  if ((record[operand.NullByte] & operand.NullMask) != 0) return false;
  const uint8_t* bytes = record + operand.Offset;
  value = operand.Type == bdtInt32 ? LoadValue<int32_t>(bytes) : LoadValue<int64_t>(bytes);
  return true;
}

template <class TOperand>
bool TextInWalk(const TOperand& operand, const uint8_t* record, std::string_view& value) {
  if (operand.Node != nullptr) {
    value = operand.Held->Text;
    return true;
  }
  if ((record[operand.NullByte] & operand.NullMask) != 0) return false;
  value = AnsiTextOf(record + operand.Offset, operand.Size);
  return true;
}

template <class TOperand>
bool RealInWalk(const TOperand& operand, const uint8_t* record, double& value) {
  if (operand.Node != nullptr) {
    value = operand.Held->Real;
    return true;
  }
  if ((record[operand.NullByte] & operand.NullMask) != 0) return false;
  const uint8_t* bytes = record + operand.Offset;
  value = operand.Type == bdtInt32 ? LoadValue<int32_t>(bytes) : LoadValue<double>(bytes);
  return !std::isnan(value);
}

}  // namespace

int TQVXRecordBytesComparison::TestTermInWalk(TTerm& term, const uint8_t* record) {
  if (term.Kind == TKind::Comparison) return TestComparisonInWalk(term, record);
  const auto first = static_cast<size_t>(term.First);
  switch (term.Kind) {
    case TKind::And:
      for (int32_t i = 0; i < term.Count; ++i) {
        const int r = TestTermInWalk(terms_[first + static_cast<size_t>(i)], record);
        if (r != 1) return r;
      }
      return 1;
    case TKind::Or:
      for (int32_t i = 0; i < term.Count; ++i) {
        const int r = TestTermInWalk(terms_[first + static_cast<size_t>(i)], record);
        if (r != 0) return r;
      }
      return 0;
    case TKind::Not: {
      const int r = TestTermInWalk(terms_[first], record);
      return r < 0 ? r : 1 - r;
    }
    case TKind::Comparison:
    case TKind::In:
    case TKind::Between:
    case TKind::Like:
      break;
  }
  return TestLeafHeld(term, record);
}

int TQVXRecordBytesComparison::TestComparisonInWalk(TTerm& term, const uint8_t* record) {
  const TOperand* sides = operands_.data() + term.First;
  switch (term.Walk.Way) {
    case TWalkComparison::TWay::Integer: {
      int64_t x = 0;
      int64_t y = 0;
      if (!IntegerInWalk(sides[0], record, x) || !IntegerInWalk(sides[1], record, y)) return -1;
      return (term.Walk.Holds >> CompareNumbers(x, y)) & 1;
    }
    case TWalkComparison::TWay::Real: {
      double x = 0;
      double y = 0;
      if (!RealInWalk(sides[0], record, x) || !RealInWalk(sides[1], record, y)) return -1;
      return (term.Walk.Holds >> CompareNumbers(x, y)) & 1;
    }
    case TWalkComparison::TWay::Text: {
      std::string_view x;
      std::string_view y;
      if (!TextInWalk(sides[0], record, x) || !TextInWalk(sides[1], record, y)) return -1;
      const int sign = rtl::AnsiCompare(x, y, term.IgnoreCase);
      return (term.Walk.Holds >> (sign < 0 ? crLess : sign > 0 ? crGreater : crEqual)) & 1;
    }
    case TWalkComparison::TWay::Refused:
      return -1;
    case TWalkComparison::TWay::Unsettled:
      break;
  }
  // Until the held values are read, as Test compares; the first record that reads them settles
  // the way for the records after.
  const int tested = TestLeafHeld(term, record);
  SettleComparison(term);
  return tested;
}

void TQVXRecordBytesComparison::SettleComparison(TTerm& term) const {
  TQVXBaseDataType types[2] = {bdtNone, bdtNone};
  for (size_t i = 0; i < 2; ++i) {
    const TOperand& operand = operands_[static_cast<size_t>(term.First) + i];
    if (operand.Node == nullptr) {
      types[i] = operand.Type;
      continue;
    }
    const THeld& held = *operand.Held;
    if (held.State == THeld::TState::Unread) return;
    // CompareNumberBytes refuses a NaN: a held one, for every record.
    if (held.State == THeld::TState::Other || (held.Type == bdtDouble && std::isnan(held.Real))) {
      term.Walk.Way = TWalkComparison::TWay::Refused;
      return;
    }
    types[i] = held.Type;
  }
  // The pairs CompareNumberBytes takes, read as it reads them.
  const auto integer = [](TQVXBaseDataType t) { return t == bdtInt32 || t == bdtInt64; };
  const auto int32_or_double = [](TQVXBaseDataType t) { return t == bdtInt32 || t == bdtDouble; };
  if (IsRecordTextType(types[0]) && types[0] == types[1]) {
    // A partial key's texts are cut by the right side's length: each record is compared as Test
    // compares it.
    if (term.PartialKey) return;
    term.Walk.Way = TWalkComparison::TWay::Text;
  } else if (integer(types[0]) && integer(types[1])) {
    term.Walk.Way = TWalkComparison::TWay::Integer;
  } else if (int32_or_double(types[0]) && int32_or_double(types[1])) {
    term.Walk.Way = TWalkComparison::TWay::Real;
  } else {
    term.Walk.Way = TWalkComparison::TWay::Refused;
    return;
  }
  term.Walk.Holds = 0;
  for (const TQVXCompareResult c : {crEqual, crLess, crGreater})
    if (ComparisonHolds(term.Operator, c, term.KeepNullResults))
      term.Walk.Holds |= static_cast<uint8_t>(1u << c);
}

TQVXRecordWalkTest& TQVXRecordBytesComparison::BeginWalk() {
  if (!walk_prepared_) {
    walk_prepared_ = true;
    size_t count = 0;
    for (const TOperand& operand : operands_) count += operand.Node != nullptr ? 1 : 0;
    held_.assign(count, THeld());
    THeld* next = held_.data();
    for (TOperand& operand : operands_)
      if (operand.Node != nullptr) operand.Held = next++;
  }
  for (THeld& held : held_) held.State = THeld::TState::Unread;
  for (TTerm& term : terms_) term.Walk.Way = TWalkComparison::TWay::Unsettled;
  return walk_;
}

int TQVXRecordBytesComparison::Test(const uint8_t* record) const {
  return TestTerm(terms_[0], record);
}

}  // namespace qvx
