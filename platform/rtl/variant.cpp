/*
 * Implements a tagged value whose type_ selects which field holds the data: integer kinds, Boolean
 * (true as -1) and Currency (scaled) share int_, while Single, Double and Date share float_. The
 * As functions switch on type_ and throw EVariantError through CastError for types that cannot
 * convert, or through OverflowError when the value does not fit. IntegerIn is the shared path to
 * every integer target. ChangeType maps a target type onto these conversions, and arrays use it in
 * PutElement so each value is converted to the array's element type. A copy duplicates any array
 * data, and a move leaves its source Empty.
 */
#include "platform/rtl/variant.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/rtl/ascii_case.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/text_encoding.h"

namespace rtl {

// elements holds the product of all extents in row-major order, with the last index varying
// fastest (see ElementOffset); element_type is the base type without the varArray bit.
struct Variant::ArrayData {
  TVarType element_type = varVariant;
  std::vector<TVarArrayBound> bounds;
  std::vector<Variant> elements;
};

namespace {

bool IsIntegerType(TVarType t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return true;
    default:
      return false;
  }
}

// The types an array may be built from; String, Null and Empty are not among them, so
// VarArrayCreate refuses them.
bool IsElementType(TVarType t) {
  return IsIntegerType(t) || t == varSingle || t == varDouble || t == varCurrency || t == varDate ||
         t == varOleStr || t == varBoolean || t == varVariant;
}

// Only spaces and tabs are trimmed.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Currency to the nearest whole number, halves to even.
int64_t RoundCurrency(Currency c) {
  // Division truncates toward zero, so whole is rounded away from zero by one when the remainder
  // passes half a unit, or is exactly half and whole is odd: 2.5 gives 2, 3.5 gives 4, and -2.5
  // gives -2.
  int64_t whole = c.Scaled / Currency::kScale;
  int64_t rest = c.Scaled % Currency::kScale;  // same sign as Scaled
  int64_t magnitude = rest < 0 ? -rest : rest;
  if (magnitude > Currency::kScale / 2 || (magnitude == Currency::kScale / 2 && whole % 2 != 0)) {
    whole += rest < 0 ? -1 : 1;
  }
  return whole;
}

}  // namespace

Variant::Variant() = default;
// True is stored as -1, so integer conversions of true give -1.
Variant::Variant(bool v) : type_(varBoolean), int_(v ? -1 : 0) {}
Variant::Variant(int8_t v) : type_(varShortInt), int_(v) {}
Variant::Variant(uint8_t v) : type_(varByte), int_(v) {}
Variant::Variant(int16_t v) : type_(varSmallint), int_(v) {}
Variant::Variant(uint16_t v) : type_(varWord), int_(v) {}
Variant::Variant(int32_t v) : type_(varInteger), int_(v) {}
Variant::Variant(uint32_t v) : type_(varLongWord), int_(v) {}
Variant::Variant(long v) : type_(varInt64), int_(v) {}
Variant::Variant(long long v) : type_(varInt64), int_(v) {}
Variant::Variant(float v) : type_(varSingle), float_(v) {}
Variant::Variant(double v) : type_(varDouble), float_(v) {}
Variant::Variant(Currency v) : type_(varCurrency), int_(v.Scaled) {}
// A null pointer becomes an empty string rather than being read.
Variant::Variant(const char* v) : type_(varString), string_(v != nullptr ? v : "") {}
Variant::Variant(std::string_view v) : type_(varString), string_(v) {}
Variant::Variant(const std::string& v) : type_(varString), string_(v) {}
Variant::Variant(std::u16string_view v) : type_(varOleStr), wide_(v) {}
Variant::Variant(const std::u16string& v) : type_(varOleStr), wide_(v) {}
Variant::Variant(const char16_t* v) : type_(varOleStr), wide_(v != nullptr ? v : u"") {}

Variant Variant::Null() {
  Variant v;
  v.type_ = varNull;
  return v;
}

Variant Variant::FromDate(TDateTime value) {
  Variant v;
  v.type_ = varDate;
  v.float_ = value;
  return v;
}

// The array data is copied, not shared, so changing an element of the copy leaves the original as
// it was.
Variant::Variant(const Variant& other)
    : type_(other.type_),
      int_(other.int_),
      float_(other.float_),
      string_(other.string_),
      wide_(other.wide_),
      array_(other.array_ ? std::make_unique<ArrayData>(*other.array_) : nullptr) {}

Variant::Variant(Variant&& other) noexcept
    : type_(other.type_),
      int_(other.int_),
      float_(other.float_),
      string_(std::move(other.string_)),
      wide_(std::move(other.wide_)),
      array_(std::move(other.array_)) {
  // The source becomes Empty; its int_ and float_ keep their values, but an Empty variant never
  // reads them.
  other.type_ = varEmpty;
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The copy is built first, so if it throws, *this keeps its old value.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    type_ = other.type_;
    int_ = other.int_;
    float_ = other.float_;
    string_ = std::move(other.string_);
    wide_ = std::move(other.wide_);
    array_ = std::move(other.array_);
    other.type_ = varEmpty;
  }
  return *this;
}

Variant::~Variant() = default;

void Variant::CastError(TVarType target) const {
  throw EVariantError("Could not convert variant of type (" + VarTypeAsText(type_) + ") into type (" +
                      VarTypeAsText(target) + ")");
}

void Variant::OverflowError(TVarType target) const {
  throw EVariantError("Overflow while converting variant of type (" + VarTypeAsText(type_) + ") into type (" +
                      VarTypeAsText(target) + ")");
}

// Converts to int64 and then checks [low, high]. Strings are tried first as integer text with
// blanks trimmed, then as float text that is rounded. Empty gives 0, Null and arrays reach
// CastError, and a float beyond int64 is an overflow rather than a failed cast.
int64_t Variant::IntegerIn(int64_t low, int64_t high, TVarType target) const {
  int64_t value = 0;
  switch (type_) {
    case varEmpty:
      return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
      value = int_;
      break;
    case varSingle:
    case varDouble:
    case varDate:
      if (!TryRoundToInt64(float_, value)) OverflowError(target);
      break;
    case varCurrency:
      // Currency rounds halves to even through RoundCurrency.
      value = RoundCurrency(Currency::FromScaled(int_));
      break;
    case varString:
    case varOleStr: {
      std::string text = AsString();
      if (!TryStrToInt64(TrimBlanks(text), value)) {
        double d = 0;
        if (!TryStrToFloat(text, d)) CastError(target);
        if (!TryRoundToInt64(d, value)) OverflowError(target);
      }
      break;
    }
    default:
      CastError(target);
  }
  // The range check covers every source, Boolean too: true (-1) converted to Byte (0..255) raises
  // an overflow.
  if (value < low || value > high) OverflowError(target);
  return value;
}

bool Variant::AsBoolean() const {
  // Null and arrays end in CastError. Text is true or false in any ASCII case once blanks are
  // trimmed; other text must parse as a number, and any nonzero number is true.
  switch (type_) {
    case varEmpty:
      return false;
    case varSingle:
    case varDouble:
    case varDate:
      return float_ != 0;
    case varString:
    case varOleStr: {
      std::string text = AsString();
      std::string_view trimmed = TrimBlanks(text);
      if (EqualsIgnoringAsciiCase(trimmed, "True")) return true;
      if (EqualsIgnoringAsciiCase(trimmed, "False")) return false;
      double d = 0;
      if (!TryStrToFloat(trimmed, d)) CastError(varBoolean);
      return d != 0;
    }
    default:
      if (IsIntegerType(type_) || type_ == varBoolean || type_ == varCurrency) return int_ != 0;
      CastError(varBoolean);
  }
}

// The range passed in makes the narrowing cast lossless.
int32_t Variant::AsInteger() const {
  return static_cast<int32_t>(
      IntegerIn(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), varInteger));
}

int64_t Variant::AsInt64() const {
  return IntegerIn(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), varInt64);
}

double Variant::AsDouble() const {
  switch (type_) {
    case varEmpty:
      return 0;
    case varSingle:
    case varDouble:
    case varDate:
      return float_;
    case varCurrency:
      return Currency::FromScaled(int_).ToDouble();
    case varString:
    case varOleStr: {
      double d = 0;
      if (!TryStrToFloat(AsString(), d)) CastError(varDouble);
      return d;
    }
    default:
      // LongWord is read as an unsigned 32-bit value.
      if (type_ == varLongWord) return static_cast<double>(static_cast<uint32_t>(int_));
      if (IsIntegerType(type_) || type_ == varBoolean) return static_cast<double>(int_);
      CastError(varDouble);
  }
}

Currency Variant::AsCurrency() const {
  Currency result;
  switch (type_) {
    case varEmpty:
      return result;
    case varCurrency:
      return Currency::FromScaled(int_);
    case varSingle:
    case varDouble:
    case varDate:
      if (!TryDoubleToCurrency(float_, result)) OverflowError(varCurrency);
      return result;
    case varString:
    case varOleStr:
      if (!TryStrToCurr(AsString(), result)) CastError(varCurrency);
      return result;
    default:
      if (IsIntegerType(type_) || type_ == varBoolean) {
        // The check runs before the multiply by kScale, so the scaled value fits in int64; true
        // becomes minus one currency unit.
        if (int_ > std::numeric_limits<int64_t>::max() / Currency::kScale ||
            int_ < std::numeric_limits<int64_t>::min() / Currency::kScale) {
          OverflowError(varCurrency);
        }
        return Currency::FromScaled(int_ * Currency::kScale);
      }
      CastError(varCurrency);
  }
}

TDateTime Variant::AsDate() const {
  // Every type that is not text goes through AsDouble, so Integer 2 becomes date 2.0. Null and
  // arrays are refused here so the error names Date rather than Double.
  switch (type_) {
    case varString:
    case varOleStr: {
      TDateTime value = 0;
      if (!TryStrToDateTime(AsString(), value)) CastError(varDate);
      return value;
    }
    case varNull:
      CastError(varDate);
    default:
      if (IsArray()) CastError(varDate);
      return AsDouble();
  }
}

std::string Variant::AsString() const {
  switch (type_) {
    case varEmpty:
      return std::string();
    case varString:
      return string_;
    case varOleStr:
      return Utf16ToUtf8(wide_);
    case varBoolean:
      return int_ != 0 ? "True" : "False";
    case varSingle:
      // A single holds about seven digits; more would show the binary rounding of the value.
      return FloatToText(float_, ffGeneral, 7, 0);
    case varDouble:
      return FloatToStr(float_);
    case varDate:
      return DateTimeToStr(float_);
    case varCurrency:
      return CurrToStr(Currency::FromScaled(int_));
    default:
      // Integer kinds print as decimal; Null and arrays reach CastError.
      if (IsIntegerType(type_)) return IntToStr(int_);
      CastError(varString);
  }
}

std::u16string Variant::AsWideString() const {
  // OleStr is returned as stored, which keeps unpaired surrogates that a round trip through UTF-8
  // would turn into U+FFFD.
  if (type_ == varOleStr) return wide_;
  if (type_ == varNull || IsArray()) CastError(varOleStr);
  return Utf8ToUtf16(AsString());
}

Variant Variant::ChangeType(TVarType type) const {
  // An array never takes this shortcut, since its type_ carries the varArray bit. varVariant also
  // returns an unchanged copy, which lets arrays of Variant store any value as it is.
  if (type == type_ && !IsArray()) return *this;
  switch (type) {
    case varEmpty:
      return Variant();
    case varNull:
      return Null();
    case varVariant:
      return *this;
    case varSmallint:
      return Variant(static_cast<int16_t>(IntegerIn(INT16_MIN, INT16_MAX, type)));
    case varInteger:
      return Variant(AsInteger());
    case varShortInt:
      return Variant(static_cast<int8_t>(IntegerIn(INT8_MIN, INT8_MAX, type)));
    case varByte:
      return Variant(static_cast<uint8_t>(IntegerIn(0, UINT8_MAX, type)));
    case varWord:
      return Variant(static_cast<uint16_t>(IntegerIn(0, UINT16_MAX, type)));
    case varLongWord:
      return Variant(static_cast<uint32_t>(IntegerIn(0, UINT32_MAX, type)));
    case varInt64:
      return Variant(AsInt64());
    case varSingle: {
      double d = AsDouble();
      // A finite double beyond FLT_MAX overflows; infinities and NaN pass on to the cast.
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) OverflowError(type);
      return Variant(static_cast<float>(d));
    }
    case varDouble:
      return Variant(AsDouble());
    case varCurrency:
      return Variant(AsCurrency());
    case varDate:
      return FromDate(AsDate());
    case varOleStr:
      return Variant(AsWideString());
    case varString:
      return Variant(AsString());
    case varBoolean:
      return Variant(AsBoolean());
    default:
      CastError(type);
  }
}

int32_t Variant::ArrayDimCount() const {
  return IsArray() ? static_cast<int32_t>(array_->bounds.size()) : 0;
}

// Dimensions are numbered from 1.
int32_t Variant::ArrayLowBound(int32_t dim) const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  if (dim < 1 || dim > ArrayDimCount()) throw EVariantError("Variant or safe array index out of bounds");
  return array_->bounds[dim - 1].LowBound;
}

int32_t Variant::ArrayHighBound(int32_t dim) const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  if (dim < 1 || dim > ArrayDimCount()) throw EVariantError("Variant or safe array index out of bounds");
  return array_->bounds[dim - 1].HighBound;
}

// Row-major offset computed in 64-bit arithmetic: for bounds [1..2][0..3], indices (2, 3) give 0*2
// + 1 = 1, then 1*4 + 3 = 7, the last of 8 elements.
size_t Variant::ElementOffset(std::span<const int32_t> indices) const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  const std::vector<TVarArrayBound>& bounds = array_->bounds;
  if (indices.size() != bounds.size()) throw EVariantError("Variant or safe array index out of bounds");
  size_t offset = 0;
  for (size_t i = 0; i < bounds.size(); ++i) {
    if (indices[i] < bounds[i].LowBound || indices[i] > bounds[i].HighBound) {
      throw EVariantError("Variant or safe array index out of bounds");
    }
    size_t extent = static_cast<size_t>(static_cast<int64_t>(bounds[i].HighBound) - bounds[i].LowBound + 1);
    offset = offset * extent + static_cast<size_t>(static_cast<int64_t>(indices[i]) - bounds[i].LowBound);
  }
  return offset;
}

Variant Variant::GetElement(std::span<const int32_t> indices) const {
  size_t offset = ElementOffset(indices);
  // Returns a copy; a change to it does not reach the array.
  return array_->elements[offset];
}

void Variant::PutElement(std::span<const int32_t> indices, const Variant& value) {
  size_t offset = ElementOffset(indices);
  // The conversion can throw, for example "70000" put into a Smallint array; the element then
  // keeps its old value.
  array_->elements[offset] = value.ChangeType(array_->element_type);
}

Variant VarArrayCreate(std::span<const TVarArrayBound> bounds, TVarType element_type) {
  // An array needs at least one dimension. An extent of 0 (high one below low) is allowed and
  // gives an empty array; a negative extent is refused.
  if (bounds.empty() || !IsElementType(element_type))
    throw EVariantError("Error creating variant or safe array");
  int64_t count = 1;
  for (const TVarArrayBound& b : bounds) {
    int64_t extent = static_cast<int64_t>(b.HighBound) - b.LowBound + 1;
    if (extent < 0) throw EVariantError("Error creating variant or safe array");
    count *= extent;
    // count is at most INT32_MAX before each multiply and an extent is at most 2^32, so the
    // product cannot overflow int64 before this check.
    if (count > std::numeric_limits<int32_t>::max())
      throw EVariantError("Error creating variant or safe array");
  }
  // Elements start as the element type's zero: False for Boolean and Empty for Variant. OleStr is
  // replaced by an empty string because converting 0 would give "0".
  Variant zero = Variant(int32_t{0}).ChangeType(element_type == varVariant ? varEmpty : element_type);
  if (element_type == varOleStr) zero = Variant(std::u16string());
  Variant result;
  // The varArray bit on the element type marks the variant as an array; VarTypeAsText prints it as
  // "Array " followed by the element type.
  result.type_ = static_cast<TVarType>(varArray | element_type);
  result.array_ = std::make_unique<Variant::ArrayData>();
  result.array_->element_type = element_type;
  result.array_->bounds.assign(bounds.begin(), bounds.end());
  result.array_->elements.assign(static_cast<size_t>(count), zero);
  return result;
}

Variant VarArrayOf(std::span<const Variant> values) {
  // One dimension indexed from 0; with no values the high bound is -1, so the extent is 0 and the
  // array is empty.
  Variant result = VarArrayCreate({TVarArrayBound{0, static_cast<int32_t>(values.size()) - 1}}, varVariant);
  for (size_t i = 0; i < values.size(); ++i) result.PutElement({static_cast<int32_t>(i)}, values[i]);
  return result;
}

std::string VarTypeAsText(TVarType type) {
  if ((type & varArray) != 0) return "Array " + VarTypeAsText(type & varTypeMask);
  switch (type) {
    case varEmpty:
      return "Empty";
    case varNull:
      return "Null";
    case varSmallint:
      return "Smallint";
    case varInteger:
      return "Integer";
    case varSingle:
      return "Single";
    case varDouble:
      return "Double";
    case varCurrency:
      return "Currency";
    case varDate:
      return "Date";
    case varOleStr:
      return "OleStr";
    case varBoolean:
      return "Boolean";
    case varVariant:
      return "Variant";
    case varShortInt:
      return "ShortInt";
    case varByte:
      return "Byte";
    case varWord:
      return "Word";
    case varLongWord:
      return "LongWord";
    case varInt64:
      return "Int64";
    case varString:
      return "String";
    default:
      return "Unknown";
  }
}

std::string VarToStr(const Variant& v) {
  // Null and Empty both give an empty string, where AsString would throw for Null.
  return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString();
}

}  // namespace rtl
