#pragma once
// How the formulas of validations and conditional formats reach the file. Their tokens are kept
// as the encoder gives them; at write time a reference with a relative part becomes tRefN/tAreaN
// with offsets from the item's base cell, and a list given as one string has its items split at
// the list separator and joined by U+0000, the format's item separator.

#include <cstdint>
#include <span>
#include <vector>

namespace workbook {

class TFormulaHandler;
class TSheetOwner;

// The workbook's formula handler; raises EXLSError when the sheet belongs to no workbook.
TFormulaHandler& FormulaHandlerOf(const TSheetOwner& owner);

// The tokens with every tRef/tArea that has a relative row or column turned into tRefN/tAreaN
// relative to (base_col, base_row); absolute references and every other token stay as they are.
// Tokens after one the walk does not know are copied unchanged.
std::vector<uint8_t> RelativeToBase(std::span<const uint8_t> tokens, int32_t base_col, int32_t base_row);

// When tokens are one string token (tStr), the same token with every list separator replaced by
// U+0000; other tokens come back unchanged.
std::vector<uint8_t> ListItemsSplit(std::span<const uint8_t> tokens, char16_t list_separator);

}  // namespace workbook
