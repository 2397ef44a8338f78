/*
 * Rewrites BIFF8 formula token strings for writing. A size table lets a walk step from token to
 * token, and references whose column word carries a relative flag get a new id and are rebased on
 * a given cell. A second rewrite replaces the list separator inside a formula that is a single
 * string token. Both rewrites work on copies of the tokens. FormulaHandlerOf gets the owner's
 * handler, or raises when there is none.
 */
#include "workbook/sheets/written_formulas.h"

#include "platform/rtl/byte_order.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/formulas/formula_tokens.h"
#include "workbook/sheets/sheet_owner.h"

namespace workbook {
namespace {

// Flags in a reference's column word: bit 15 marks the row as relative, bit 14 the column.
constexpr uint16_t kRowRelative = 0x8000;
constexpr uint16_t kColRelative = 0x4000;

// The size of the BIFF8 token at tokens[at], 0 when the walk does not know it or it runs past
// the end.
size_t TokenSize(std::span<const uint8_t> tokens, size_t at) {
  const uint8_t id = tokens[at];
  const size_t left = tokens.size() - at;
  size_t size = 0;
  // Operators and other tokens that carry no data take one byte.
  if (id >= tAdd && id <= tMissArg) {
    size = 1;
  } else if (id == tStr) {
    if (left < 3) return 0;
    // A length byte, then an option byte whose nonzero value means two-byte characters, then the
    // characters: 5 wide characters take 3 + 10 = 13 bytes.
    size = 3 + tokens[at + 1] * (tokens[at + 2] != 0 ? 2u : 1u);
  } else if (id == tAttr) {
    if (left < 4) return 0;
    // A choose attribute is followed by a jump table of count + 1 words, so 2 choices take 4 + 6 =
    // 10 bytes; other attributes take 4.
    size = (tokens[at + 1] & kAttrChoose) != 0 ? 4 + 2 * (rtl::LoadLE16(&tokens[at + 2]) + 1u) : 4;
  } else if (id == tErr || id == tBool) {
    size = 2;
  } else if (id == tInt) {
    size = 3;
  } else if (id == tNum) {
    size = 9;
  } else if (id >= 0x20 && id <= 0x7F) {
    // Masking the class bits and setting 0x20 maps all three classes of a token to its base id, so
    // a single case covers each of them.
    switch ((id & kTokenBaseMask) | 0x20) {
      case tArray:
        size = 8;
        break;
      case tFunc:
      case tMemFunc:
        size = 3;
        break;
      case tFuncVar:
        size = 4;
        break;
      case tName:
      case tRef:
      case tRefErr:
      case tRefN:
        size = 5;
        break;
      case tArea:
      case tAreaErr:
      case tAreaN:
        size = 9;
        break;
      case tMemArea:
      case 0x27:  // tMemErr
      case 0x28:  // tMemNoMem
        size = 7;
        break;
      case tNameX:
      case tRef3d:
      case tRefErr3d:
        size = 7;
        break;
      case tArea3d:
      case tAreaErr3d:
        size = 11;
        break;
      default:
        return 0;
    }
  } else {
    return 0;
  }
  // A token that would run past the end gets size 0, so callers may read every byte of any token
  // that gets a size.
  return size <= left ? size : 0;
}

// Turns the row word and column word at cell into offsets from the base where they are relative.
void MakeRelative(uint8_t* cell_row, uint8_t* cell_col, int32_t base_col, int32_t base_row) {
  const uint16_t col_word = rtl::LoadLE16(cell_col);
  if ((col_word & kRowRelative) != 0) {
    // Row offsets wrap in 16 bits: row 2 with base row 4 is stored as 0xFFFE.
    rtl::StoreLE16(cell_row, static_cast<uint16_t>(rtl::LoadLE16(cell_row) - base_row));
  }
  if ((col_word & kColRelative) != 0) {
    // The format keeps a column offset in the low byte, taken modulo the sheet's 256 columns.
    const auto col = static_cast<uint8_t>((col_word & 0xFF) - base_col);
    // For example, column 3 with base column 5 gives 0xFE, and the flag bits in the high byte are
    // kept.
    rtl::StoreLE16(cell_col, static_cast<uint16_t>((col_word & 0xFF00) | col));
  }
}

bool HasRelativePart(const uint8_t* col_word) {
  return (rtl::LoadLE16(col_word) & (kRowRelative | kColRelative)) != 0;
}

}  // namespace

TFormulaHandler& FormulaHandlerOf(const TSheetOwner& owner) {
  TFormulaHandler* handler = owner.FormulaHandler();
  if (handler == nullptr) throw EXLSError("The sheet belongs to no workbook");
  return *handler;
}

std::vector<uint8_t> RelativeToBase(std::span<const uint8_t> tokens, int32_t base_col, int32_t base_row) {
  std::vector<uint8_t> out(tokens.begin(), tokens.end());
  size_t at = 0;
  while (at < out.size()) {
    const size_t size = TokenSize(out, at);
    // An unsized token ends the walk because its length is unknown; the rest of the copy stays as
    // it came.
    if (size == 0) break;
    const uint8_t id = out[at];
    // Ids below 0x20 carry no class, so base 0 matches neither reference case.
    const uint8_t base = id >= 0x20 ? static_cast<uint8_t>((id & kTokenBaseMask) | 0x20) : 0;
    const auto token_class = static_cast<uint8_t>(id & kTokenClassMask);
    // A tRef holds its row word at +1 and its column word at +3.
    if (base == tRef && HasRelativePart(&out[at + 3])) {
      // The new id keeps the token's class bits and takes the tRefN base.
      out[at] = static_cast<uint8_t>((tRefN & kTokenBaseMask) | token_class);
      MakeRelative(&out[at + 1], &out[at + 3], base_col, base_row);
    } else if (base == tArea && (HasRelativePart(&out[at + 5]) || HasRelativePart(&out[at + 7]))) {
      out[at] = static_cast<uint8_t>((tAreaN & kTokenBaseMask) | token_class);
      MakeRelative(&out[at + 1], &out[at + 5], base_col, base_row);
      MakeRelative(&out[at + 3], &out[at + 7], base_col, base_row);
    }
    at += size;
  }
  return out;
}

std::vector<uint8_t> ListItemsSplit(std::span<const uint8_t> tokens, char16_t list_separator) {
  std::vector<uint8_t> out(tokens.begin(), tokens.end());
  // Only a formula that is exactly one string token is changed; a string with other tokens around
  // it comes back as given.
  if (out.empty() || out[0] != tStr || TokenSize(out, 0) != out.size()) return out;
  const bool wide = out[2] != 0;
  const size_t count = out[1];
  for (size_t i = 0; i < count; ++i) {
    if (wide) {
      uint8_t* ch = &out[3 + 2 * i];
      if (rtl::LoadLE16(ch) == list_separator) rtl::StoreLE16(ch, 0);
    } else if (out[3 + i] == list_separator) {
      out[3 + i] = 0;
    }
  }
  return out;
}

}  // namespace workbook
