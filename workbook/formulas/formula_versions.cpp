/*
 * Rewrites a formula's BIFF8 token bytes into the forms an Excel 5.0 or 4.0 file needs.
 * ConvertFormulaTokens copies the bytes unchanged for Excel 97 and refuses any version other than
 * 4.0, 5.0 and 97; otherwise it runs a TConverter over them. TConverter walks the tokens with one
 * cursor, pos_, which marks the start of the current token. Each handler checks with Need that the
 * token's bytes are present, appends the older form to out, then moves pos_ past the BIFF8 form. A
 * token without an older form ends the run with an EXLSError from Refuse.
 */
#include "workbook/formulas/formula_versions.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/rtl/byte_order.h"
#include "workbook/common/ansi_text.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_tokens.h"

namespace workbook {
namespace {

// Rows of an older sheet: the row field of a reference has 14 bits beside the relative flags.
constexpr uint16_t kOldRows = 16384;
// A column must fit the single column byte of the older forms.
constexpr uint16_t kOldColumns = 256;
// The relative flags in the top two bits of a BIFF8 column word; PutRow moves them unchanged into
// the same bits of the older row word.
constexpr uint16_t kRelativeFlags = 0xC000;

std::string Hex2(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%.2X", value);
  return text;
}

// The operand kinds, by the low five bits of an id with a class.
constexpr uint8_t kOperandArray = tArray & kTokenBaseMask;
constexpr uint8_t kOperandFunc = tFunc & kTokenBaseMask;
constexpr uint8_t kOperandFuncVar = tFuncVar & kTokenBaseMask;
constexpr uint8_t kOperandRef = tRef & kTokenBaseMask;
constexpr uint8_t kOperandArea = tArea & kTokenBaseMask;
constexpr uint8_t kOperandRefErr = tRefErr & kTokenBaseMask;
constexpr uint8_t kOperandAreaErr = tAreaErr & kTokenBaseMask;
constexpr uint8_t kOperandName = tName & kTokenBaseMask;
constexpr uint8_t kOperandNameX = tNameX & kTokenBaseMask;
constexpr uint8_t kOperandRef3d = tRef3d & kTokenBaseMask;
constexpr uint8_t kOperandAreaErr3d = tAreaErr3d & kTokenBaseMask;

// tAttr options that carry no byte offsets: volatile, SUM of one argument, spaces.
constexpr uint8_t kAttrVolatile = 0x01;
// Any other tAttr option bit, such as an IF, CHOOSE or skip jump, gets the token refused.
constexpr uint8_t kAttrPlain = kAttrVolatile | kAttrSum | kAttrSpace;

// Writes through a reference to the caller's vector and keeps its own cursor, so each instance
// serves a single Run.
class TConverter {
 public:
  TConverter(std::span<const uint8_t> tokens, TExcelVersion version, std::vector<uint8_t>& out)
      : tokens_(tokens), version_(version), out_(out) {}

  void Run();

 private:
  // Only 4.0 and 5.0 reach a converter, so every other value is named Excel 5.0.
  std::string VersionName() const { return version_ == xvExcel40 ? "Excel 4.0" : "Excel 5.0"; }
  // Raises unless count bytes from the current token on lie within the tokens.
  void Need(size_t count) const;
  [[noreturn]] void Refuse() const;
  uint16_t Word(size_t offset) const { return rtl::LoadLE16(&tokens_[pos_ + offset]); }
  void Copy(size_t count);
  void Put(uint8_t value) { out_.push_back(value); }
  void PutWord(uint16_t value) {
    Put(static_cast<uint8_t>(value & 0xFF));
    Put(static_cast<uint8_t>(value >> 8));
  }
  // The older row word of a BIFF8 row and column word: the column's relative flags move into
  // the row word's top bits. Returns the column.
  uint8_t PutRow(uint16_t row, uint16_t column_word);
  void ConvertString();
  void ConvertOperand(uint8_t id);

  std::span<const uint8_t> tokens_;
  TExcelVersion version_;
  std::vector<uint8_t>& out_;
  size_t pos_ = 0;
};

// Example: "24 00 00" is a reference that needs 5 bytes while only 3 are present, so the message
// names token 24.
void TConverter::Need(size_t count) const {
  if (pos_ + count > tokens_.size()) {
    throw EXLSError("Formula token " + Hex2(tokens_[pos_]) + " runs past the end of the formula");
  }
}

// Ids with a class whose base is a name, an external name or one of the 3d tokens Ref3d to
// AreaErr3d get the other-sheets message. The class test matters: tAttr (0x19) shares its low five
// bits with tNameX but has no class bits, so it gets the general message, as do ids of 0x80 and
// above.
void TConverter::Refuse() const {
  const uint8_t id = tokens_[pos_];
  const uint8_t base = id & kTokenBaseMask;
  if (id < 0x80 && (id & kTokenClassMask) != 0 &&
      (base == kOperandName || base == kOperandNameX ||
       (base >= kOperandRef3d && base <= kOperandAreaErr3d))) {
    throw EXLSError("References to other sheets and defined names can only be written to Excel 97 files");
  }
  throw EXLSError("Formula token " + Hex2(id) + " has no form in an " + VersionName() + " file");
}

void TConverter::Copy(size_t count) {
  Need(count);
  out_.insert(out_.end(), tokens_.begin() + static_cast<std::ptrdiff_t>(pos_),
              tokens_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
  pos_ += count;
}

// Example: $B7 arrives as row 6 with column word 0x8001, which has the row-relative flag set. The
// flag joins the row to give 0x8006, written 06 80, and column 1 is returned. IV16384 gives row
// 0x3FFF with 0xC0FF and is written FF FF, column FF.
uint8_t TConverter::PutRow(uint16_t row, uint16_t column_word) {
  const uint16_t column = column_word & ~kRelativeFlags;
  if (row >= kOldRows || column >= kOldColumns) {
    throw EXLSError("A formula refers to a cell beyond the " + std::to_string(kOldRows) + " rows and " +
                    std::to_string(kOldColumns) + " columns of an " + VersionName() + " sheet");
  }
  PutWord(static_cast<uint16_t>(row | (column_word & kRelativeFlags)));
  return static_cast<uint8_t>(column);
}

// A BIFF8 string token holds the id, a character count, a flags byte and the characters: one byte
// each, or UTF-16LE when bit 0 is set. The older form holds the id, a byte count and code page
// 1252 bytes.
void TConverter::ConvertString() {
  Need(3);
  const size_t count = tokens_[pos_ + 1];
  const uint8_t flags = tokens_[pos_ + 2];
  // Formula strings carry neither rich-text runs nor phonetic data: other flags mean bytes
  // this conversion cannot size.
  if ((flags & ~1) != 0) Refuse();
  const bool wide = (flags & 1) != 0;
  Need(3 + count * (wide ? 2 : 1));
  std::u16string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    text += wide ? static_cast<char16_t>(rtl::LoadLE16(&tokens_[pos_ + 3 + 2 * i])) : tokens_[pos_ + 3 + i];
  }
  const std::string bytes = WideToCp1252(text);
  // The output count is a single byte, so a text whose 1252 bytes exceed 255 is refused.
  if (bytes.size() > 255) throw EXLSError("Strings can have max 255 characthers");
  Put(tStr);
  Put(static_cast<uint8_t>(bytes.size()));
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  // The cursor moves by the BIFF8 size, which differs from the size written.
  pos_ += 3 + count * (wide ? 2 : 1);
}

// The class bits of id are written back unchanged; only the payload changes shape. A reference
// shrinks from 5 bytes to 4 and an area from 9 to 7, and their error forms keep the id and zero
// the payload.
void TConverter::ConvertOperand(uint8_t id) {
  switch (id & kTokenBaseMask) {
    case kOperandFunc:
      Copy(3);
      return;
    case kOperandFuncVar:
      Copy(4);
      return;
    case kOperandRef: {
      Need(5);
      Put(id);
      const uint8_t column = PutRow(Word(1), Word(3));
      Put(column);
      pos_ += 5;
      return;
    }
    case kOperandArea: {
      Need(9);
      Put(id);
      // A BIFF8 area holds both rows before both column words, so the first row pairs with the
      // word at 5 and the last row with the word at 7. Both row words are written before the two
      // column bytes.
      const uint8_t first = PutRow(Word(1), Word(5));
      const uint8_t last = PutRow(Word(3), Word(7));
      Put(first);
      Put(last);
      pos_ += 9;
      return;
    }
    case kOperandRefErr:
      Need(5);
      Put(id);
      out_.insert(out_.end(), 3, 0);
      pos_ += 5;
      return;
    case kOperandAreaErr:
      Need(9);
      Put(id);
      out_.insert(out_.end(), 6, 0);
      pos_ += 9;
      return;
    case kOperandArray:  // its constants follow the tokens in a layout of their own
    default:
      Refuse();
  }
}

// Every branch advances pos_ or throws, so the loop ends. Example: "1E 01 00 A4" copies the
// integer, then refuses A4 because ids from 0x80 up have no form here.
void TConverter::Run() {
  while (pos_ < tokens_.size()) {
    const uint8_t id = tokens_[pos_];
    if (id >= 0x80) Refuse();
    if ((id & kTokenClassMask) != 0) {
      ConvertOperand(id);
      continue;
    }
    switch (id) {
      case tAdd:
      case tSub:
      case tMul:
      case tDiv:
      case tPower:
      case tConcat:
      case tLT:
      case tLE:
      case tEQ:
      case tGE:
      case tGT:
      case tNE:
      case 0x0F:  // the intersection
      case tUnion:
      case tRange:
      case tUplus:
      case tUminus:
      case tPercent:
      case tParen:
      case tMissArg:
        Copy(1);
        break;
      case tStr:
        ConvertString();
        break;
      case tAttr:
        Need(4);
        // Need(4) covers the id, the options byte and two data bytes before the options are
        // tested.
        if ((tokens_[pos_ + 1] & ~kAttrPlain) != 0) Refuse();
        Copy(4);
        break;
      case tErr:
      case tBool:
        Copy(2);
        break;
      case tInt:
        Copy(3);
        break;
      case tNum:
        Copy(9);
        break;
      default:
        Refuse();
    }
  }
}

}  // namespace

// out is cleared first, so when Run throws it still holds the older bytes of the tokens that came
// before the refused one.
void ConvertFormulaTokens(std::span<const uint8_t> biff8, TExcelVersion version, std::vector<uint8_t>& out) {
  out.clear();
  if (version == xvExcel97) {
    out.assign(biff8.begin(), biff8.end());
    return;
  }
  if (version != xvExcel50 && version != xvExcel40) {
    throw EXLSError("Formulas are written for Excel 4.0, 5.0 and 97 only");
  }
  TConverter(biff8, version, out).Run();
}

}  // namespace workbook
