/*
 * Converts between byte strings holding BIFF strings and UTF-16 text, plus two small text helpers.
 * Reading checks the option byte and then either pairs bytes into UTF-16 code units or widens each
 * byte to one unit. Writing always gives the UTF-16 form.
 */
#include "workbook/common/biff_strings.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/case_mapping.h"

namespace workbook {
namespace {

const uint8_t* Bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

std::u16string WidenBytes(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  // Each byte becomes the unit of the same value: 0xE9 gives U+00E9.
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<uint8_t>(bytes[i]);
  return out;
}

std::u16string Utf16LeUnits(std::string_view bytes, size_t count) {
  // Clamped to the whole byte pairs held, so a count past the data never reads beyond it.
  count = std::min(count, bytes.size() / 2);
  std::u16string out(count, u'\0');
  for (size_t i = 0; i < count; ++i) out[i] = rtl::LoadLE16(Bytes(bytes) + 2 * i);
  return out;
}

}  // namespace

int32_t BiffStrCharCount(std::string_view s) {
  if (s.empty()) return 0;
  const auto length = static_cast<int32_t>(s.size());
  // Option 1 with 6 bytes after it (length 7) gives 3; option 0 with "abc" (length 4) gives 3.
  return s[0] != 0 ? (length - 1) / 2 : length - 1;
}

std::u16string BiffBytesToWideStr(std::string_view src, int32_t count) {
  if (count <= 0 || src.empty()) return {};
  const std::string_view characters = src.substr(1);
  // Unlike BiffStrToWideStr, any option byte but 1 is still skipped, and the bytes after it are
  // read as 8-bit characters.
  if (src[0] == 1) return Utf16LeUnits(characters, static_cast<size_t>(count));
  return WidenBytes(characters.substr(0, static_cast<size_t>(count)));
}

std::string WideStrToBiffBytes(std::u16string_view s) {
  std::string out(1 + 2 * s.size(), '\0');
  // Always the UTF-16 form, even for text that 8-bit characters could hold.
  out[0] = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    rtl::StoreLE16(reinterpret_cast<uint8_t*>(out.data()) + 1 + 2 * i, s[i]);
  }
  return out;
}

std::u16string BiffStrToWideStr(std::string_view s) {
  if (s.empty()) return {};
  if (s[0] == 0) return WidenBytes(s.substr(1));
  if (s[0] == 1) return Utf16LeUnits(s.substr(1), (s.size() - 1) / 2);
  return WidenBytes(s);
}

int32_t CharPos(char ch, std::string_view s) {
  const size_t at = s.find(ch);
  return at == std::string_view::npos ? -1 : static_cast<int32_t>(at) + 1;
}

std::u16string UpperCaseWideStr(std::u16string_view s) {
  return rtl::WideUpperCase(s);
}

}  // namespace workbook
