#include "engine/executor/subquery_value_set.h"

#include <bit>
#include <cmath>
#include <string_view>

#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/typed_value_bytes.h"
#include "platform/rtl/collation.h"

namespace qvx {

namespace {

// 2^63: the doubles in [-2^63, 2^63) convert to int64 exactly when they are whole.
constexpr double kInt64Bound = 9223372036854775808.0;
// Every NaN is one key: `=` calls two NaNs equal.
constexpr uint64_t kNaNKey = 0x7FF8000000000000ULL;

}  // namespace

TQVXSubqueryValueSet::TKind TQVXSubqueryValueSet::KindOf(uint8_t base_type) {
  switch (static_cast<TQVXBaseDataType>(base_type)) {
    case bdtInt8:
    case bdtInt16:
    case bdtInt32:
    case bdtInt64:
    case bdtUInt8:
    case bdtUInt16:
    case bdtUInt32:
    case bdtSingle:
    case bdtDouble:
    case bdtCurrency:
      return TKind::Number;
    // Only VARCHAR: CHAR compares with a text of the other type after a conversion.
    case bdtString:
      return TKind::AnsiText;
    case bdtWideString:
      return TKind::WideText;
    case bdtDate:
      return TKind::Date;
    default:
      return TKind::None;
  }
}

TQVXSubqueryValueSet::TKeySet TQVXSubqueryValueSet::WriteKey(const TQVXVariant& value, TKind kind,
                                                             uint64_t& number, std::string& text) {
  const void* data = value.Data();
  switch (kind) {
    case TKind::AnsiText:
      text = rtl::CollationSortKey(AnsiTextOf(data, value.DataSize()), false);
      return TKeySet::Text;
    case TKind::WideText:
      text = rtl::CollationSortKey(WideTextOf(data, value.DataSize()), false);
      return TKeySet::Text;
    default:
      return WriteNumberKey(value, kind, number);
  }
}

TQVXSubqueryValueSet::TKeySet TQVXSubqueryValueSet::WriteNumberKey(const TQVXVariant& value, TKind kind,
                                                                   uint64_t& number) {
  const void* data = value.Data();
  if (kind == TKind::Date) {
    number = static_cast<uint64_t>(static_cast<int64_t>(LoadValue<int32_t>(data)));
    return TKeySet::Whole;
  }
  double real = 0;
  switch (value.BaseType()) {
    case bdtInt8:
      number = static_cast<uint64_t>(static_cast<int64_t>(LoadValue<int8_t>(data)));
      return TKeySet::Whole;
    case bdtInt16:
      number = static_cast<uint64_t>(static_cast<int64_t>(LoadValue<int16_t>(data)));
      return TKeySet::Whole;
    case bdtInt32:
      number = static_cast<uint64_t>(static_cast<int64_t>(LoadValue<int32_t>(data)));
      return TKeySet::Whole;
    case bdtInt64:
      number = static_cast<uint64_t>(LoadValue<int64_t>(data));
      return TKeySet::Whole;
    case bdtUInt8:
      number = LoadValue<uint8_t>(data);
      return TKeySet::Whole;
    case bdtUInt16:
      number = LoadValue<uint16_t>(data);
      return TKeySet::Whole;
    case bdtUInt32:
      number = LoadValue<uint32_t>(data);
      return TKeySet::Whole;
    case bdtSingle:
      real = LoadValue<float>(data);
      break;
    default:  // Double, Currency
      real = LoadValue<double>(data);
      break;
  }
  if (std::isnan(real)) {
    number = kNaNKey;
    return TKeySet::Fractional;
  }
  // A whole float equals the integer of its value and no other: it shares that integer's key
  // (-0 that of 0). Beyond the int64 range it equals no integer, and keeps its own bits.
  if (real >= -kInt64Bound && real < kInt64Bound && std::trunc(real) == real) {
    number = static_cast<uint64_t>(static_cast<int64_t>(real));
    return TKeySet::Whole;
  }
  number = std::bit_cast<uint64_t>(real);
  return TKeySet::Fractional;
}

void TQVXSubqueryValueSet::AppendKey(const TQVXVariant& value, TKind kind, std::string& out) {
  uint64_t number = 0;
  std::string text;
  const TKeySet target = WriteKey(value, kind, number, text);
  // A text's length first: a sort key may be any bytes long.
  if (target == TKeySet::Text) number = text.size();
  char head[9];
  head[0] = static_cast<char>(target);
  for (int i = 0; i < 8; ++i) head[1 + i] = static_cast<char>((number >> (8 * i)) & 0xFF);
  out.append(head, sizeof head);
  if (target == TKeySet::Text) out += text;
}

bool TQVXSubqueryValueSet::WholeKey(const TQVXVariant& value, TKind kind, uint64_t& number) {
  return (kind == TKind::Number || kind == TKind::Date) &&
         WriteNumberKey(value, kind, number) == TKeySet::Whole;
}

bool TQVXSubqueryValueSet::Add(const TQVXVariant& value) {
  if (value.IsNull()) {
    has_null_ = true;
    return true;
  }
  // One kind throughout: an 8-bit text and a wide one, say, compare only after a conversion.
  const TKind kind = KindOf(value.BaseType());
  if (kind == TKind::None || (kind_ != TKind::None && kind != kind_)) return false;
  kind_ = kind;
  uint64_t number = 0;
  const TKeySet target = WriteKey(value, kind, number, key_);
  bool added = false;
  int64_t bytes = kKeyOverhead;
  if (target == TKeySet::Text) {
    bytes += static_cast<int64_t>(key_.size());
    if (bytes > byte_limit_ - bytes_) return false;
    added = texts_.insert(key_).second;
  } else {
    bytes += static_cast<int64_t>(sizeof number);
    if (bytes > byte_limit_ - bytes_) return false;
    added = (target == TKeySet::Whole ? whole_ : fractional_).Insert(number);
  }
  ++count_;
  if (added) bytes_ += bytes;
  return true;
}

TQVXSubqueryValueSet::TMatch TQVXSubqueryValueSet::Match(const TQVXVariant& probe) {
  // Only nulls (or nothing): no value equals the probe, whatever its type.
  if (kind_ == TKind::None) return TMatch::NotFound;
  if (probe.IsNull() || KindOf(probe.BaseType()) != kind_) return TMatch::Unsure;
  uint64_t number = 0;
  bool found = false;
  switch (WriteKey(probe, kind_, number, key_)) {
    case TKeySet::Whole:
      found = whole_.Contains(number);
      break;
    case TKeySet::Fractional:
      found = fractional_.Contains(number);
      break;
    case TKeySet::Text:
      found = texts_.contains(key_);
      break;
  }
  return found ? TMatch::Found : TMatch::NotFound;
}

}  // namespace qvx
