#pragma once
// Format: the run-time layer's printf-like formatting over a typed argument list.
//
// Directives: %[index:][-][width][.precision]type with type one of
//   d (signed integer), u (unsigned integer), x (hexadecimal integer), e, f, g, n, m
//   (floating point), s (string or character), p (pointer), and %% for a percent sign.
// Width and precision may be '*', taking an integer argument. %.5d pads with zeros to at least
// five digits, %5d right-aligns in five columns, %-5d left-aligns. The decimal and thousand
// separators of %f/%n/%g/%e/%m come from the process-wide FormatSettings.
// Width and precision of %s count characters (UTF-8 sequences), and truncation never splits one.
// A negative integer within the 32-bit range prints as its 32-bit pattern under %u and %x.
//
// A directive without a matching argument, or with an argument of the wrong kind, raises
// EConvertError; nothing is ever left to printf's undefined behaviour.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace rtl {

class FormatArg {
 public:
  enum class Kind { Integer, Unsigned, Float, String, Pointer };

  FormatArg(int v) : kind_(Kind::Integer), int_(v) {}
  FormatArg(long v) : kind_(Kind::Integer), int_(v) {}
  FormatArg(long long v) : kind_(Kind::Integer), int_(v) {}
  FormatArg(unsigned v) : kind_(Kind::Integer), int_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::Unsigned), uint_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::Unsigned), uint_(v) {}
  FormatArg(double v) : kind_(Kind::Float), float_(v) {}
  FormatArg(long double v) : kind_(Kind::Float), float_(v) {}
  FormatArg(char c) : kind_(Kind::String), string_(1, c) {}
  FormatArg(const char* s) : kind_(Kind::String), string_(s ? s : "") {}
  FormatArg(std::string_view s) : kind_(Kind::String), string_(s) {}
  FormatArg(const std::string& s) : kind_(Kind::String), string_(s) {}
  FormatArg(const void* p) : kind_(Kind::Pointer), pointer_(p) {}

  Kind GetKind() const { return kind_; }
  int64_t AsInteger() const { return int_; }
  uint64_t AsUnsigned() const { return uint_; }
  long double AsFloat() const { return float_; }
  const std::string& AsString() const { return string_; }
  const void* AsPointer() const { return pointer_; }

 private:
  Kind kind_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  long double float_ = 0;
  std::string string_;
  const void* pointer_ = nullptr;
};

std::string Format(std::string_view format, std::span<const FormatArg> args);
inline std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()));
}

}  // namespace rtl
