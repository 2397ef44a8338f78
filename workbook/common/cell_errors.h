#pragma once
// Error values of cells and formulas: the texts a cell shows and the codes BIFF stores.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace workbook {

// Indexed by a cell's error value: 0 "[int] No error value", 1 "#NULL!" ... 7 "#N/A".
extern const std::array<const char16_t*, 8> CellErrorTexts;

// BIFF error codes.
inline constexpr uint8_t kErrorNull = 0;
inline constexpr uint8_t kErrorDivZero = 7;
inline constexpr uint8_t kErrorValue = 15;
inline constexpr uint8_t kErrorRef = 23;
inline constexpr uint8_t kErrorName = 29;
inline constexpr uint8_t kErrorNum = 36;
inline constexpr uint8_t kErrorNA = 42;

// The text of a BIFF error code; "#???" for a code that names no error.
std::u16string ErrorCodeToText(uint8_t code);
// The BIFF error code of an error text ("#NULL!" .. "#N/A", exact letter case); false for any
// other text.
bool ErrorTextToCode(std::u16string_view text, uint8_t& code);

// A cell error value (its low 7 bits) 1 to 6 gives 0, 7, 15, 23, 29, 36; anything else 42.
uint8_t CellErrorToErrorCode(uint8_t value);

}  // namespace workbook
