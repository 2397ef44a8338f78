/*
 * Rebuilds formula text from BIFF token bytes by running the tokens as reverse Polish notation.
 * Each operand token pushes its text on a string stack, and each operator or function takes its
 * operands off that stack and pushes the combined text; the top entry at the end is the result.
 * One TDecoder holds the state of one call: the read position in the tokens, a separate read
 * position in the array data that successive tArray tokens advance in order, the text stack, and a
 * flag that older name tokens read. The version picks token sizes and field layouts. Names and
 * sheets, which the bytes cannot supply, come from the context's callback or from fixed
 * placeholder texts.
 */
#include "workbook/formulas/formula_decoder.h"

#include <bit>
#include <cstdio>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/cell_errors.h"
#include "workbook/common/cell_references.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/excel_functions.h"
#include "workbook/formulas/formula_tokens.h"
#include "workbook/formulas/quoted_text.h"

namespace workbook {
namespace {

// Pushed in place of an operand that an operator finds missing. Entries below are left untouched,
// so "1E 01 00 03" (1, then tAdd) ends with this text on top, and that text is returned.
constexpr const char* kValMissing = "<Val missing>";

// count characters from at: UTF-16LE when wide, else 8-bit.
std::string CharactersText(const uint8_t* at, size_t count, bool wide) {
  // Characters are gathered as UTF-16 first, so the 8-bit and wide forms share one UTF-8
  // conversion; an 8-bit byte becomes the code unit of the same value.
  std::u16string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) text += wide ? static_cast<char16_t>(rtl::LoadLE16(at + 2 * i)) : at[i];
  return rtl::Utf16ToUtf8(text);
}

std::string Hex2(uint32_t value) {
  char text[8];
  // Two uppercase hex digits of the low byte, used in error and unknown-token texts: 0x5 gives
  // "05".
  std::snprintf(text, sizeof text, "%.2X", value & 0xFF);
  return text;
}

// One call's working state.
class TDecoder {
 public:
  TDecoder(std::span<const uint8_t> tokens, std::span<const uint8_t> array_data,
           const TDecodeContext& context)
      : tokens_(tokens), array_data_(array_data), context_(context), version_(context.version) {
    // Separators are kept as UTF-8. The decimal one goes into the format settings that NumberText
    // uses; the list one joins arguments, unions and array elements.
    settings_.DecimalSeparator = rtl::Utf16ToUtf8(std::u16string(1, context.separators.decimal));
    separator_ = rtl::Utf16ToUtf8(std::u16string(1, context.separators.list));
  }

  std::string Run();

 private:
  // Versions are compared by order: Excel 97 and later read as BIFF8 and Excel 2.1 and earlier as
  // BIFF2. Versions in between take the non-BIFF8 layouts.
  bool Biff8() const { return version_ >= xvExcel97; }
  bool Biff5() const { return version_ == xvExcel50; }
  bool Biff2() const { return version_ <= xvExcel21; }

  // Raises unless count bytes from the current position lie within the tokens.
  void Need(size_t count) const;
  uint8_t Byte(size_t offset) const { return tokens_[pos_ + offset]; }
  uint16_t Word(size_t offset) const { return rtl::LoadLE16(&tokens_[pos_ + offset]); }

  void Push(std::string text) { stack_.push_back(std::move(text)); }
  void Combine(std::string_view op);
  void Prefix(std::string_view op);
  // The top count entries joined by the list separator, deepest first, taken off the stack.
  std::string TakeArguments(size_t count);
  std::string Callback(int32_t kind, int32_t index, int32_t name_index, const char* fallback) const;

  // The 8-byte double at `at` in the fewest significant digits (up to 17) that read back as the
  // same double, so that the text encodes to the same number again: 0.1 + 0.2 gives
  // 0.30000000000000004, and tiny or huge values take the exponent form (1E-5, 1E300) that the
  // tokenizer reads.
  std::string NumberText(const uint8_t* at) const {
    return rtl::FloatToText(std::bit_cast<double>(rtl::LoadLE64(at)), rtl::ffGeneral, 17, 0, settings_);
  }
  std::string CellTextAt(const uint8_t* at, bool relative) const;
  std::string CellText(size_t offset, bool relative) const {
    return CellTextAt(&tokens_[pos_ + offset], relative);
  }
  std::string AreaText(size_t offset, bool relative) const;
  std::string Sheet3dText(uint8_t base, size_t& size) const;
  std::string ArrayText();
  std::string FunctionCall(bool variable, size_t& size);

  std::span<const uint8_t> tokens_;
  std::span<const uint8_t> array_data_;
  const TDecodeContext& context_;
  TExcelVersion version_;
  rtl::FormatSettings settings_;
  std::string separator_;
  std::vector<std::string> stack_;
  size_t pos_ = 0;
  size_t array_pos_ = 0;
  bool in_other_sheet_ = false;
};

void TDecoder::Need(size_t count) const {
  // Callers only reach here while pos_ lies inside the tokens, so the id byte read for the message
  // exists.
  if (pos_ + count > tokens_.size()) {
    throw EXLSError("Formula token " + Hex2(tokens_[pos_]) + " runs past the end of the formula");
  }
}

void TDecoder::Combine(std::string_view op) {
  // Below two entries the missing operand is marked instead and nothing is taken off, so one lone
  // operand stays beneath the marker.
  if (stack_.size() < 2) {
    Push(kValMissing);
    return;
  }
  // The right operand is on top because it was pushed last; it is appended to the left one below
  // it, so 1, 2, tSub gives "1-2".
  std::string right = std::move(stack_.back());
  stack_.pop_back();
  stack_.back().append(op).append(right);
}

void TDecoder::Prefix(std::string_view op) {
  if (stack_.empty()) {
    Push(kValMissing);
    return;
  }
  stack_.back().insert(0, op);
}

std::string TDecoder::TakeArguments(size_t count) {
  // Raises rather than marking the gap, unlike the operators.
  if (stack_.size() < count) throw EXLSError("Function arguments missing");
  std::string joined;
  // Deepest first keeps source order: for SUM(A1,B1), A1 was pushed before B1. An empty entry from
  // tMissArg still gets its separators, giving "SUM(1,,)".
  for (size_t i = stack_.size() - count; i < stack_.size(); ++i) {
    if (i > stack_.size() - count) joined += separator_;
    joined += stack_[i];
  }
  stack_.resize(stack_.size() - count);
  return joined;
}

// Without a callback every lookup yields the caller's fallback text. With one, the base cell is
// passed along with the kind and indexes.
std::string TDecoder::Callback(int32_t kind, int32_t index, int32_t name_index, const char* fallback) const {
  if (!context_.name_text) return fallback;
  return context_.name_text(kind, index, name_index, context_.col, context_.row);
}

std::string TDecoder::CellTextAt(const uint8_t* at, bool relative) const {
  int32_t row = 0;
  int32_t col = 0;
  bool row_relative = false;
  bool col_relative = false;
  // BIFF8 keeps a full row word and puts the relative flags on the column word. Relative tokens
  // (tRefN, tAreaN) store signed offsets that are added to the base cell. With base column 2 and
  // row 3, row word 0xFFFF reads as -1 + 3 = 2 and column word 0xC0FF as -1 + 2 = 1, giving B3.
  if (Biff8()) {
    const uint16_t word = rtl::LoadLE16(at + 2);
    row = rtl::LoadLE16(at);
    col = word & 0x3FFF;
    col_relative = (word & 0x4000) != 0;
    row_relative = (word & 0x8000) != 0;
    if (relative) {
      col = col_relative ? static_cast<int8_t>(word & 0xFF) + context_.col : word & 0xFF;
      if (row_relative) row = static_cast<int16_t>(row) + context_.row;
    }
  } else {
    const uint16_t word = rtl::LoadLE16(at);
    row = word & 0x3FFF;
    col = at[2];
    col_relative = (word & 0x4000) != 0;
    row_relative = (word & 0x8000) != 0;
    if (relative) {
      row = row_relative ? static_cast<int8_t>(word & 0xFF) + context_.row : word & 0xFF;
      if (col_relative) col = static_cast<int8_t>(at[2]) + context_.col;
    }
  }
  // Positions outside the sheet wrap as the file's fields would.
  return ColRowToRefStr(static_cast<uint8_t>(col), static_cast<uint16_t>(row), !col_relative, !row_relative);
}

std::string TDecoder::AreaText(size_t offset, bool relative) const {
  // Stored as first row, last row, first column, last column; each corner's text needs its row
  // and column side by side.
  uint8_t corner[2][4] = {};
  // Each corner is laid out as a single cell reference of the version so that CellTextAt can read
  // it: a row word then a column word in BIFF8, and a row word then a column byte before. BIFF5
  // "25 00 00 02 00 00 01" gives rows 0 and 2 and columns 0 and 1, so $A$1:$B$3.
  for (size_t c = 0; c < 2; ++c) {
    corner[c][0] = Byte(offset + 2 * c);
    corner[c][1] = Byte(offset + 2 * c + 1);
    if (Biff8()) {
      corner[c][2] = Byte(offset + 4 + 2 * c);
      corner[c][3] = Byte(offset + 5 + 2 * c);
    } else {
      corner[c][2] = Byte(offset + 4 + c);
    }
  }
  return CellTextAt(corner[0], relative) + ":" + CellTextAt(corner[1], relative);
}

// Returns the text of a 3-D reference and sets size to the token's length so that Run steps past
// it.
std::string TDecoder::Sheet3dText(uint8_t base, size_t& size) const {
  const bool area = base == tArea3d || base == tAreaErr3d;
  const bool error = base == tRefErr3d || base == tAreaErr3d;
  // In BIFF8 the word at 1 is an EXTERNSHEET index whose callback text already ends in "!", so the
  // cell follows directly.
  if (Biff8()) {
    size = area ? 11 : 7;
    Need(size);
    std::string text = Callback(2, Word(1), -1, "[ExternSheet]");
    if (error) return text + "#REF!";
    return text + (area ? AreaText(3, false) : CellText(3, false));
  }
  // Older 3-D tokens are longer: the reference word sits at 1, the first and last sheet at 11 and
  // 13, and the cell or area from 15 on.
  size = area ? 21 : 18;
  Need(size);
  std::string text;
  const uint16_t index = Word(1);
  // A clear top bit of the reference word marks another workbook. When the bit is set the text
  // starts empty and only sheet names follow.
  if ((index & 0x8000) == 0) text = area ? "[EXTERN ???]:" : Callback(2, index, -1, "");
  const uint16_t first = Word(11);
  const uint16_t last = Word(13);
  // A deleted sheet in either place hides both names.
  if (first == 0xFFFF || last == 0xFFFF) {
    text += "[DELETED]";
  } else if (first == last) {
    text += rtl::Utf16ToUtf8(SheetNameText(rtl::Utf8ToUtf16(Callback(3, first, -1, ""))));
  } else {
    text += rtl::Utf16ToUtf8(SheetRangeText(rtl::Utf8ToUtf16(Callback(3, first, -1, "")),
                                            rtl::Utf8ToUtf16(Callback(3, last, -1, ""))));
  }
  // Error forms have no cell, so "!#REF!" follows the sheet text.
  if (error) return text + "!#REF!";
  if (!area) return text + "!" + CellText(15, false);
  // Rows at 15 and 17, columns at 19 and 20: the older area layout.
  return text + "!" + AreaText(15, false);
}

std::string TDecoder::ArrayText() {
  const auto need = [this](size_t count) {
    if (array_pos_ + count > array_data_.size())
      throw EXLSError("Array constant runs past the end of the formula");
  };
  // The header holds the outer count less one in a byte, then the inner count less one in a word:
  // "00 02 00" gives 1 and 3.
  need(3);
  const size_t cols = array_data_[array_pos_] + size_t{1};
  const size_t rows = rtl::LoadLE16(&array_data_[array_pos_ + 1]) + size_t{1};
  array_pos_ += 3;
  std::string text;
  // Each pass of the outer count makes one brace group. Every element inside it, the last
  // included, is followed by the list separator, so one group of 1, "AB" and TRUE reads
  // {1,"AB",TRUE,}.
  for (size_t c = 0; c < cols; ++c) {
    text += "{";
    for (size_t r = 0; r < rows; ++r) {
      need(1);
      const uint8_t type = array_data_[array_pos_];
      switch (type) {
        // An empty element uses its 9 bytes and adds no text, only its separator.
        case 0:
          need(9);
          break;
        case 1:
          need(9);
          text += NumberText(&array_data_[array_pos_ + 1]);
          break;
        // A string is the only element of variable length: a count word, an option byte that marks
        // UTF-16 when nonzero, then the characters. It moves the position itself and skips the
        // shared 9-byte step.
        case 2: {
          need(4);
          const size_t count = rtl::LoadLE16(&array_data_[array_pos_ + 1]);
          const bool wide = array_data_[array_pos_ + 3] != 0;
          need(4 + count * (wide ? 2 : 1));
          text += QuotedString(CharactersText(&array_data_[array_pos_ + 4], count, wide));
          array_pos_ += 4 + count * (wide ? 2 : 1);
          text += separator_;
          continue;
        }
        case 4:
          need(9);
          text += array_data_[array_pos_ + 1] != 0 ? "TRUE" : "FALSE";
          break;
        case 16:
          need(9);
          text += rtl::Utf16ToUtf8(ErrorCodeToText(array_data_[array_pos_ + 1]));
          break;
        // An unknown element type ends the array with this text alone, dropping what was built;
        // the array position stays on that element.
        default:
          return "Bad element ID#" + std::to_string(type) + " in array";
      }
      array_pos_ += 9;
      text += separator_;
    }
    text += "}";
  }
  return text;
}

// The function number is a word from BIFF4 on and a byte before it. size is set so that Run steps
// past the token.
std::string TDecoder::FunctionCall(bool variable, size_t& size) {
  const bool wide_number = Biff8() || Biff5() || version_ == xvExcel40;
  size_t count = 0;
  uint32_t number = 0;
  if (!variable) {
    size = wide_number ? 3 : 2;
    Need(size);
    number = wide_number ? Word(1) : Byte(1);
    // A fixed-count function outside the table has no known count, so one argument is assumed:
    // number 400 over 1 gives ?<400>?(1).
    if (number >= kExcelFunctionCount) return "?<" + std::to_string(number) + ">?(" + TakeArguments(1) + ")";
    const TExcelFunction& row = ExcelFunction(static_cast<int32_t>(number));
    // A fixed-count function takes exactly its table's min_args entries, and TakeArguments raises
    // when fewer are stacked.
    return rtl::Utf16ToUtf8(row.name) + "(" + TakeArguments(row.min_args) + ")";
  }
  size = wide_number ? 4 : 3;
  Need(size);
  // The top bit of the count byte is not part of the count.
  count = Byte(1) & 0x7F;
  number = wide_number ? Word(2) : Byte(2);
  // A number beyond the table gets the name "1", so it too takes the add-in path below.
  std::string name = number < kExcelFunctionCount
                         ? rtl::Utf16ToUtf8(ExcelFunction(static_cast<int32_t>(number)).name)
                         : std::string("1");
  // A name starting with a digit makes the deepest argument the function's name: "MYFN" quoted,
  // then 1, then tFuncVar with count 2 gives "MYFN"(1).
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
    // An add-in call: its first argument names the function.
    if (count == 0 || stack_.size() < count) throw EXLSError("Function arguments missing");
    // The name is taken out from under the other arguments and the count drops by one, so the rest
    // are joined as usual.
    name = std::move(stack_[stack_.size() - count]);
    stack_.erase(stack_.end() - static_cast<std::ptrdiff_t>(count));
    --count;
  }
  return name + "(" + TakeArguments(count) + ")";
}

std::string TDecoder::Run() {
  static constexpr const char* kBinary[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
  while (pos_ < tokens_.size()) {
    const uint8_t id = tokens_[pos_];
    // Class variants 0x40..0x7D behave as their reference-class form.
    const uint8_t base = id >= 0x40 && id <= 0x7D ? static_cast<uint8_t>((id & kTokenBaseMask) | 0x20) : id;
    // size stays 1 for tokens without data. Each case sets the full length before Need checks it,
    // and pos_ advances by it after the switch.
    size_t size = 1;
    switch (base) {
      // A zero byte ends the formula; bytes after it are not read.
      case 0x00:
        pos_ = tokens_.size();
        continue;
      // tExp is stepped over with its data and pushes nothing.
      case tExp:
        size = Biff2() ? 4 : 5;
        Need(size);
        break;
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
        // kBinary follows the token ids from tAdd to tNE in order, so the id's distance from tAdd
        // picks the operator text.
        Combine(kBinary[base - tAdd]);
        break;
      case tUnion:
        // A union is written with the list separator, so with ';' as list separator two references
        // read "A1;B1".
        Combine(separator_);
        break;
      case tRange:
        Combine(":");
        break;
      case tUplus:
        Prefix("+");
        break;
      case tUminus:
        Prefix("-");
        break;
      case tPercent:
        if (stack_.empty()) {
          Push(kValMissing);
        } else {
          stack_.back() += "%";
        }
        break;
      case tParen:
        // Unlike the operators, a parenthesis with nothing to wrap raises.
        if (stack_.empty()) throw EXLSError("Parenthesis token without an operand");
        stack_.back() = "(" + stack_.back() + ")";
        break;
      case tMissArg:
        Push("");
        break;
      case tStr: {
        // Only BIFF8 strings have an option byte after the count, so only they can hold UTF-16.
        // Two wide characters, "17 02 01 41 00 42 00", take 3 + 4 = 7 bytes.
        const size_t header = Biff8() ? 3 : 2;
        Need(header);
        const size_t count = Byte(1);
        const bool wide = Biff8() && Byte(2) != 0;
        size = header + count * (wide ? 2 : 1);
        Need(size);
        Push(QuotedString(CharactersText(&tokens_[pos_ + header], count, wide)));
        break;
      }
      case tExtended: {
        Need(2);
        const uint8_t sub = Byte(1);
        // Sub-ids 6 and 7 push the name of the formula's own sheet. The other known sub-ids are
        // stepped over with their data and push nothing.
        if (sub == 6 || sub == 7) {
          size = 6;
          Need(size);
          Push(Callback(4, context_.sheet_index, -1, ""));
        } else if (sub == 1 || sub == 2 || sub == 3 || (sub >= 12 && sub <= 16) || sub == 29) {
          size = 6;
          Need(size);
        } else if (sub == 10 || sub == 11) {
          size = 15;
          Need(size);
        } else {
          // An unknown sub-id is stepped over by its two bytes alone and leaves a marker on top;
          // decoding goes on with the next byte.
          size = 2;
          Push("Unknown eptg[" + Hex2(sub) + "]");
        }
        break;
      }
      case tAttr: {
        Need(Biff2() ? 3 : 4);
        const uint8_t options = Byte(1);
        // A choose jump table adds a two-byte entry per case after the fixed part: count 2 in
        // BIFF8 gives 6 + 4 = 10 bytes skipped. A sum attribute wraps the top entry in SUM( ), and
        // other attributes only skip their bytes.
        if (options & kAttrChoose) {
          const size_t count = Biff2() ? Byte(2) : Word(2);
          size = (Biff2() ? 5 : 6) + 2 * count;
        } else {
          size = Biff2() ? 3 : 4;
          if (options & kAttrSum) {
            if (stack_.empty()) {
              Push(kValMissing);
            } else {
              stack_.back() = "SUM(" + stack_.back() + ")";
            }
          }
        }
        Need(size);
        break;
      }
      case 0x1A:
        size = 11;
        Need(size);
        // The flag only changes what tName tokens of versions before BIFF5 show.
        in_other_sheet_ = true;
        break;
      case 0x1B:
        size = 5;
        Need(size);
        in_other_sheet_ = false;
        break;
      case tErr:
        size = 2;
        Need(size);
        Push(rtl::Utf16ToUtf8(ErrorCodeToText(Byte(1))));
        break;
      case tBool:
        size = 2;
        Need(size);
        Push(Byte(1) != 0 ? "TRUE" : "FALSE");
        break;
      case tInt:
        size = 3;
        Need(size);
        // tInt is unsigned: 0x9C40 gives 40000.
        Push(std::to_string(Word(1)));
        break;
      case tNum:
        size = 9;
        Need(size);
        Push(NumberText(&tokens_[pos_ + 1]));
        break;
      // tArray's own 7 data bytes are not read here; the elements come from the array data, in
      // token order.
      case tArray:
        size = 8;
        Need(size);
        Push(ArrayText());
        break;
      case tFunc:
      case tFuncVar: {
        std::string call = FunctionCall(base == tFuncVar, size);
        Push(std::move(call));
        break;
      }
      case tName:
        size = Biff8() ? 5 : Biff5() ? 15 : 11;
        Need(size);
        if (Biff8() || Biff5()) {
          // The word at 1 is the defined name's 1-based number, passed as name_index with no
          // index.
          Push(Callback(0, -1, Word(1), "[EXTERNNAME]"));
        } else {
          Push(in_other_sheet_ ? "[EXTERNNAME]" : "[NAME]");
        }
        break;
      case tRef:
      case tRefErr:
      case tRefN:
        size = Biff8() ? 5 : 4;
        Need(size);
        Push(base == tRefErr ? "#REF!" : CellText(1, base == tRefN));
        break;
      case tArea:
      case tAreaErr:
      case tAreaN:
        size = Biff8() ? 9 : 7;
        Need(size);
        Push(base == tAreaErr ? "#REF!" : AreaText(1, base == tAreaN));
        break;
      // Memory tokens are stepped over, and the tokens of the subexpression they head are decoded
      // as usual.
      case tMemArea:
        size = 7;
        Need(size);
        break;
      case tMemFunc:
        size = 3;
        Need(size);
        break;
      case tNameX:
        size = Biff8() ? 7 : 25;
        Need(size);
        // BIFF8 asks by EXTERNSHEET index and name number; older files keep the name number at
        // offset 11.
        if (Biff8()) {
          Push(Callback(2, Word(1), Word(3), "[EXTERNNAME X]"));
        } else {
          Push(Callback(1, Word(1), Word(11), "[EXTERNNAME X]"));
        }
        break;
      case tRef3d:
      case tRefErr3d:
      case tArea3d:
      case tAreaErr3d: {
        std::string text = Sheet3dText(base, size);
        Push(std::move(text));
        break;
      }
      default:
        // An unknown token id ends decoding, and this marker becomes the result whatever lies
        // below it.
        Push("Unknown ptg[" + Hex2(id) + "]");
        pos_ = tokens_.size();
        continue;
    }
    pos_ += size;
  }
  // Only the top entry is returned; operands left under it, as after an unknown token, are
  // dropped.
  return stack_.empty() ? std::string("[ERROR]") : stack_.back();
}

}  // namespace

// A fresh decoder per call, so no stack or position carries over between formulas.
std::string DecodeFormula(std::span<const uint8_t> tokens, std::span<const uint8_t> array_data,
                          const TDecodeContext& context) {
  return TDecoder(tokens, array_data, context).Run();
}

}  // namespace workbook
