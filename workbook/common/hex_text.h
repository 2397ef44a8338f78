#pragma once
// Hexadecimal text as the workbook's stored templates and class ids are written: two characters
// per byte, digits and upper-case letters A to F.

#include <cstdint>
#include <string_view>

#include "workbook/common/excel_types.h"

namespace workbook {

// The byte of exactly two characters. Raises rtl::Exception "Length error in hex string." for
// another length and "Invalid character in hex string." for a character that is not 0-9 or A-F.
uint8_t HexToByte(std::string_view s);

// length / 2 bytes, each from two characters through HexToByte; a last odd character is ignored.
TDynByteArray HexToBytes(std::string_view s);

}  // namespace workbook
