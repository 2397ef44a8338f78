/*
 * Expands a printf-like format string over a typed argument list into one string. Format builds a
 * Formatter whose Run copies plain text into out_ and hands each directive to Directive, which
 * reads index, alignment, width and precision. Convert then turns the next argument into text, and
 * Pad aligns it. next_arg_ is shared by all directives: each consumes arguments in order, and an
 * index prefix moves it so later directives continue from there. A malformed directive or a
 * mismatched argument raises EConvertError through Fail.
 */
#include "platform/rtl/format.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/rtl/exception.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_conversion.h"

namespace rtl {
namespace {

// Width and precision beyond this are treated as a broken format rather than an allocation request.
constexpr int64_t kMaxFieldSize = 1 << 20;

class Formatter {
 public:
  Formatter(std::string_view format, std::span<const FormatArg> args) : format_(format), args_(args) {}

  std::string Run() {
    size_t i = 0;
    while (i < format_.size()) {
      char c = format_[i];
      if (c != '%') {
        out_.push_back(c);
        ++i;
        continue;
      }
      ++i;
      // '%%' writes one percent sign and takes no argument; a lone '%' at the end reaches
      // Directive and fails there.
      if (i < format_.size() && format_[i] == '%') {
        out_.push_back('%');
        ++i;
        continue;
      }
      i = Directive(i);
    }
    // out_ is moved out, so a Formatter serves a single Run.
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail() const {
    throw EConvertError("Format '" + std::string(format_) + "' invalid or incompatible with argument");
  }

  const FormatArg& NextArg() {
    // Taking an argument past the end fails here, so an index prefix beyond the list only fails
    // once a directive actually takes an argument.
    if (next_arg_ >= args_.size()) Fail();
    return args_[next_arg_++];
  }

  // A decimal number or '*' (taking the next argument, which must be an integer).
  std::optional<int64_t> Number(size_t& i) {
    if (i < format_.size() && format_[i] == '*') {
      ++i;
      const FormatArg& arg = NextArg();
      if (arg.GetKind() != FormatArg::Kind::Integer) Fail();
      int64_t v = arg.AsInteger();
      // A negative '*' value such as -5 passes this bound; Directive turns it into a left-aligned
      // width of 5.
      if (v > kMaxFieldSize || v < -kMaxFieldSize) Fail();
      return v;
    }
    if (i >= format_.size() || !std::isdigit(static_cast<unsigned char>(format_[i]))) return std::nullopt;
    int64_t v = 0;
    while (i < format_.size() && std::isdigit(static_cast<unsigned char>(format_[i]))) {
      v = v * 10 + (format_[i] - '0');
      // Checking inside the loop stops overflow: "9999999" fails at its seventh digit, because
      // 9999999 exceeds 1048576.
      if (v > kMaxFieldSize) Fail();
      ++i;
    }
    return v;
  }

  // %[index:][-][width][.precision]type
  size_t Directive(size_t i) {
    std::optional<int64_t> first = Number(i);
    // A number followed by ':' is an index, not a width. In "%1:5d", next_arg_ becomes 1 and the 5
    // is then read as the width.
    if (first && i < format_.size() && format_[i] == ':') {
      if (*first < 0) Fail();
      next_arg_ = static_cast<size_t>(*first);
      ++i;
      first.reset();
    }
    bool left = false;
    if (!first && i < format_.size() && format_[i] == '-') {
      left = true;
      ++i;
    }
    // A first number that was not an index is the width.
    std::optional<int64_t> width = first ? first : Number(i);
    if (width && *width < 0) {  // a negative width from '*' aligns left, as printf does
      left = true;
      width = -*width;
    }
    int64_t precision = -1;
    if (i < format_.size() && format_[i] == '.') {
      ++i;
      // A '.' without a number means precision 0, so "%.s" gives an empty string.
      precision = Number(i).value_or(0);
      if (precision < 0) precision = -1;  // a negative precision from '*' means none
    }
    if (i >= format_.size()) Fail();
    // Type letters are case-insensitive: %D behaves as %d.
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format_[i])));
    ++i;
    // Arguments taken by '*' come before the value, so "%*d" takes the width first, then the
    // integer.
    std::string text = Convert(type, NextArg(), precision);
    Pad(text, width.value_or(0), left);
    return i;
  }

  void Pad(const std::string& text, int64_t width, bool left) {
    // Width counts code points, not bytes: "é" is two bytes but fills one column.
    int64_t length = CodePoints(text);
    int64_t fill = width > length ? width - length : 0;
    if (!left) out_.append(static_cast<size_t>(fill), ' ');
    out_ += text;
    if (left) out_.append(static_cast<size_t>(fill), ' ');
  }

  static int64_t CodePoints(std::string_view text) {
    int64_t count = 0;
    for (unsigned char c : text) {
      // Bytes of the form 10xxxxxx continue a sequence and are not counted.
      if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
  }

  // Keeps the first `limit` characters, never splitting a UTF-8 sequence.
  static std::string Truncate(const std::string& text, int64_t limit) {
    int64_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        // Cutting at the lead byte of the (limit+1)-th character keeps the last kept character
        // whole: "aéb" with limit 2 gives "aé".
        if (seen == limit) return text.substr(0, i);
        ++seen;
      }
    }
    return text;
  }

  // Negative integers in the 32-bit range show as their 32-bit pattern under %u and %x, wider
  // ones as their 64-bit pattern: the argument list keeps no narrower type than 64 bits.
  static uint64_t UnsignedPattern(int64_t v) {
    // -1 gives 4294967295 under %u, while -5000000000 lies outside the 32-bit range and keeps its
    // 64-bit pattern.
    if (v < 0 && v >= std::numeric_limits<int32_t>::min()) return static_cast<uint32_t>(v);
    return static_cast<uint64_t>(v);
  }

  // Out-of-range long double to double is undefined behaviour in C++; such values show as infinities.
  static double ToDouble(long double v) {
    if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
    if (v > std::numeric_limits<double>::max()) return std::numeric_limits<double>::infinity();
    if (v < -std::numeric_limits<double>::max()) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(v);
  }

  static std::string ZeroPad(std::string digits, int64_t precision) {
    // Pads "42" with precision 5 to "00042"; the default precision of -1 leaves the digits
    // unchanged.
    if (precision > static_cast<int64_t>(digits.size())) digits.insert(0, precision - digits.size(), '0');
    return digits;
  }

  std::string Convert(char type, const FormatArg& arg, int64_t precision) {
    using Kind = FormatArg::Kind;
    const FormatSettings& fs = *settings_;
    bool is_int = arg.GetKind() == Kind::Integer || arg.GetKind() == Kind::Unsigned;
    switch (type) {
      case 'd': {
        if (!is_int) Fail();
        // Unsigned arguments print from their uint64_t value, so values above the int64_t maximum
        // keep their full value.
        if (arg.GetKind() == Kind::Unsigned) return ZeroPad(std::to_string(arg.AsUnsigned()), precision);
        int64_t v = arg.AsInteger();
        // Negating in unsigned arithmetic gives INT64_MIN its magnitude 9223372036854775808
        // without overflow. The sign goes on after zero padding, so %.5d of -42 gives "-00042".
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        std::string digits = ZeroPad(std::to_string(magnitude), precision);
        return v < 0 ? "-" + digits : digits;
      }
      case 'u':
      case 'x': {
        if (!is_int) Fail();
        uint64_t v = arg.GetKind() == Kind::Unsigned ? arg.AsUnsigned() : UnsignedPattern(arg.AsInteger());
        return ZeroPad(type == 'u' ? std::to_string(v) : UIntToHex(v), precision);
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (arg.GetKind() != Kind::Float) Fail();
        double v = ToDouble(arg.AsFloat());
        switch (type) {
          case 'e':
            // %e and %g default to 15 significant digits with at least three exponent digits. %f,
            // %n and %m pass precision 18, so up to 18 integer digits stay in fixed form; they
            // default to 2 decimals, and %m to CurrencyDecimals.
            return FloatToText(v, ffExponent, precision < 0 ? 15 : static_cast<int>(precision), 3, fs);
          case 'g':
            return FloatToText(v, ffGeneral, precision < 0 ? 15 : static_cast<int>(precision), 3, fs);
          case 'f':
            return FloatToText(v, ffFixed, 18, precision < 0 ? 2 : static_cast<int>(precision), fs);
          case 'n':
            return FloatToText(v, ffNumber, 18, precision < 0 ? 2 : static_cast<int>(precision), fs);
          default:
            return FloatToText(v, ffCurrency, 18,
                               precision < 0 ? fs.CurrencyDecimals : static_cast<int>(precision), fs);
        }
      }
      case 's': {
        if (arg.GetKind() != Kind::String) Fail();
        return precision >= 0 ? Truncate(arg.AsString(), precision) : arg.AsString();
      }
      case 'p': {
        if (arg.GetKind() != Kind::Pointer) Fail();
        std::string digits = UIntToHex(reinterpret_cast<uintptr_t>(arg.AsPointer()));
        // The pointer is zero-padded to two hex digits per byte of a pointer.
        return ZeroPad(digits, static_cast<int64_t>(sizeof(void*) * 2));
      }
      default:
        Fail();
    }
  }

  std::string_view format_;
  std::span<const FormatArg> args_;
  // One set of separators for the whole text, however the settings change meanwhile.
  const FormatSettingsSnapshot settings_ = DefaultFormatSettings();
  // The index of the next argument to take; an index prefix can set it to any value.
  size_t next_arg_ = 0;
  std::string out_;
};

}  // namespace

// Each call builds a fresh Formatter, so each call takes its own snapshot of the settings.
std::string Format(std::string_view format, std::span<const FormatArg> args) {
  return Formatter(format, args).Run();
}

}  // namespace rtl
