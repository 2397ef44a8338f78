/*
 * Converts text between UTF-8 and UTF-16 around one decoder, NextUtf8CodePoint, which checks each
 * multi-byte sequence and returns -1 with the index moved past the bad bytes. Utf8ToUtf16,
 * IsValidUtf8 and Utf8TruncatedLength all step through the text with it, one character at a time.
 * The two Append functions encode a single code point and turn surrogates and values past U+10FFFF
 * into U+FFFD. No state is kept between calls.
 */
#include "platform/rtl/text_encoding.h"

#include <algorithm>

namespace rtl {
namespace {

// Stands in for every ill-formed UTF-8 sequence, every unpaired surrogate and every code point
// that cannot be encoded.
constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}
bool IsLeadSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsTrailSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

int32_t NextUtf8CodePoint(std::string_view text, size_t& index) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(index);
  // ASCII is its own code point and takes exactly one byte.
  if (lead < 0x80) {
    ++index;
    return lead;
  }
  // The lead byte fixes the length and the allowed range of the second byte, which rules
  // out overlong forms, surrogates and values past U+10FFFF (Unicode table 3-7).
  int trail_count;
  // These bounds apply to the first trail byte only: E0 needs A0..BF so the overlong E0 80 80 is
  // refused, ED stops at 9F so ED A0 80 (a surrogate) is refused, and F4 stops at 8F so nothing
  // past U+10FFFF decodes.
  uint8_t low = 0x80, high = 0xBF;
  int32_t code_point;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_count = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_count = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_count = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5..FF and a stray trail byte are ill-formed alone, so exactly one byte is consumed.
    ++index;
    return -1;
  }
  size_t i = index + 1;
  for (int k = 0; k < trail_count; ++k, ++i) {
    // The input ends mid-sequence, so the whole unfinished tail counts as one ill-formed
    // subsequence.
    if (i >= text.size()) {
      index = i;
      return -1;
    }
    const uint8_t b = byte(i);
    const uint8_t lo = k == 0 ? low : 0x80;
    const uint8_t hi = k == 0 ? high : 0xBF;
    if (b < lo || b > hi) {
      index = i;  // the offending byte starts the next character
      return -1;
    }
    // Each trail byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    code_point = (code_point << 6) | (b & 0x3F);
  }
  index = i;
  return code_point;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // The offset above U+10000 splits into two 10-bit halves: U+1F600 gives 0xF600, so D800|0x3D =
    // D83D and DC00|0x200 = DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 has bytes, since each character or ill-formed run
  // of at least one byte yields at most as many units as it has bytes.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const int32_t c = NextUtf8CodePoint(text, i);
    AppendUtf16(out, c < 0 ? kReplacement : static_cast<char32_t>(c));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (IsLeadSurrogate(unit) && i + 1 < text.size() && IsTrailSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (NextUtf8CodePoint(text, i) < 0) return false;
  }
  return true;
}

size_t Utf8TruncatedLength(std::string_view text, size_t max_bytes) {
  // When the text does not fit, the loop walks character ends and stops before the first one past
  // max_bytes: for "a", "é", "€" (1+2+3 bytes) and max_bytes 5, the ends are 1, 3, 6, so it
  // returns 3.
  if (text.size() <= max_bytes) return text.size();
  size_t i = 0;
  while (i < text.size()) {
    size_t next = i;
    NextUtf8CodePoint(text, next);
    if (next > max_bytes) break;
    i = next;
  }
  return i;
}

}  // namespace rtl
