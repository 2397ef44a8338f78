/*
 * Maps among cell error values 1 to 7, their texts and BIFF error codes, using two tables indexed
 * by the value.
 */
#include "workbook/common/cell_errors.h"

namespace workbook {

const std::array<const char16_t*, 8> CellErrorTexts = {
    u"[int] No error value", u"#NULL!", u"#DIV/0!", u"#VALUE!", u"#REF!", u"#NAME?", u"#NUM!", u"#N/A"};

namespace {

constexpr uint8_t kCodeOfValue[8] = {kErrorNA,  kErrorNull, kErrorDivZero, kErrorValue,
                                     kErrorRef, kErrorName, kErrorNum,     kErrorNA};

}  // namespace

std::u16string ErrorCodeToText(uint8_t code) {
  // Starting at 1 skips the no-error entry, so code 42 finds value 7 and gives "#N/A".
  for (int value = 1; value <= 7; ++value) {
    if (kCodeOfValue[value] == code) return CellErrorTexts[value];
  }
  return u"#???";
}

bool ErrorTextToCode(std::u16string_view text, uint8_t& code) {
  for (int value = 1; value <= 7; ++value) {
    if (text == CellErrorTexts[value]) {
      code = kCodeOfValue[value];
      return true;
    }
  }
  return false;
}

uint8_t CellErrorToErrorCode(uint8_t value) {
  // The high bit is dropped first, so 0x83 reads as 3 and gives 15; value 7 falls to the default,
  // which is also 42.
  value &= 0x7F;
  return value >= 1 && value <= 6 ? kCodeOfValue[value] : kErrorNA;
}

}  // namespace workbook
