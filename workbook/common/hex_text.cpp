/*
 * Decodes upper-case hexadecimal text into bytes and raises rtl::Exception for a bad length or a
 * bad character.
 */
#include "workbook/common/hex_text.h"

#include "platform/rtl/exception.h"

namespace workbook {
namespace {

uint8_t Nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  // Lower-case a to f fall through to the exception.
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  throw rtl::Exception("Invalid character in hex string.");
}

}  // namespace

uint8_t HexToByte(std::string_view s) {
  if (s.size() != 2) throw rtl::Exception("Length error in hex string.");
  // "7F" gives 7 << 4 | 15 = 0x7F.
  return static_cast<uint8_t>(Nibble(s[0]) << 4 | Nibble(s[1]));
}

TDynByteArray HexToBytes(std::string_view s) {
  // Integer division drops an odd last character, so "ABC" gives one byte.
  TDynByteArray bytes(s.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = HexToByte(s.substr(2 * i, 2));
  return bytes;
}

}  // namespace workbook
