/*
 * Turns formula text into BIFF8 token bytes in reverse Polish order. Encode resets the per-call
 * state and has the tokenizer split the text. It then refuses unbalanced parentheses and texts too
 * long for the buffer. EncodeRange then works recursively on ranges of token indexes: it strips
 * enclosing parentheses, splits at the loosest operator outside any group, and otherwise hands the
 * range to the sign, function, operand or constant writers, each of which writes its operands
 * before its own token. All writing goes through Write, which raises once max_size would be
 * passed, and WriteTokenId records where the latest token id sits so a sign can change that
 * token's class. Names and external references are resolved by the lookups given to SetLookups,
 * and every error raises EXLSError with the formula text.
 */
#include "workbook/formulas/formula_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/cell_errors.h"
#include "workbook/common/cell_references.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/excel_functions.h"
#include "workbook/formulas/formula_tokens.h"

namespace workbook {
namespace {

// Error codes of the encoder itself; 5 and 12 to 16 come from the tokenizer.
constexpr uint8_t kErrInvalidConstant = 1;
constexpr uint8_t kErrInvalidSymbol = 2;
constexpr uint8_t kErrClosingParenMissing = 3;
constexpr uint8_t kErrInvalidFunction = 4;
constexpr uint8_t kErrStringTooLong = 6;
constexpr uint8_t kErrUnknownName = 7;
constexpr uint8_t kErrTooManyUnary = 10;
constexpr uint8_t kErrParentheses = 11;
constexpr uint8_t kErrArgumentCount = 17;
constexpr uint8_t kErrEmptyFormula = 18;

// At most this many leading signs on one operand.
constexpr int32_t kMaxSigns = 63;
// Ranges nest at most this deep: far beyond any formula that fits a record, and bounded so that
// no text can exhaust the stack.
constexpr int32_t kMaxNesting = 1024;
// A tFuncVar count is 7 bits; the eighth marks a prompt.
constexpr int32_t kMaxVarArgs = 127;

// Patterns hold at most one %s, which Substitute fills with the offending text.
const char* ErrorMessage(uint8_t code) {
  switch (code) {
    case 1:
      return "Invalid constant %s";
    case 2:
      return "Invalid symbol %s";
    case 3:
      return "Closing paranthese missing in function";
    case 4:
      return "Invalid function name %s";
    case 5:
      return "Missing quote characther in string %s";
    case 6:
      return "Strings can have max 255 characthers";
    case 7:
      return "Unknown name %s";
    case 8:
      return "Enclosing characther %s missing";
    case 9:
      return "Invalid filename %s";
    case 10:
      return "To many unary operators";
    case 11:
      return "Missmatching parantheses";
    case 12:
      return "Illegal number";
    case 13:
      return "Illegal character in string %s";
    case 14:
      return "Bad filename %s";
    case 15:
      return "Invalid 3D name %s";
    case 16:
      return "Invalid name %s";
    case 17:
      return "Wrong number of arguments for function %s";
    case 18:
      return "Empty formula";
    default:
      return "Unknown error in formula";
  }
}

std::string Substitute(std::string_view pattern, std::string_view text) {
  std::string out(pattern);
  // Only the first %s is replaced; a pattern without one is returned as is, and the text is
  // dropped.
  if (const size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, text);
  return out;
}

// Operator levels, loosest first. A level's operators split a range at the rightmost one, so
// they associate to the left.
// The union (the list separator between operands) binds tightest, as reference operators do.
enum TLevel : int { lvCompare, lvConcat, lvAdd, lvMul, lvPower, lvUnion };

// -1 for every kind that is not a binary operator; FindSplits gives the list separator its level
// itself.
int LevelOf(TXLSTokenKind kind) {
  switch (kind) {
    case ttEQ:
    case ttNE:
    case ttLT:
    case ttLE:
    case ttGT:
    case ttGE:
      return lvCompare;
    case ttConcat:
      return lvConcat;
    case ttAdd:
    case ttSub:
      return lvAdd;
    case ttMul:
    case ttDiv:
      return lvMul;
    case ttPower:
      return lvPower;
    default:
      return -1;
  }
}

// 0 for kinds without a binary token.
uint8_t BinaryToken(TXLSTokenKind kind) {
  switch (kind) {
    case ttAdd:
      return tAdd;
    case ttSub:
      return tSub;
    case ttMul:
      return tMul;
    case ttDiv:
      return tDiv;
    case ttPower:
      return tPower;
    case ttConcat:
      return tConcat;
    case ttLT:
      return tLT;
    case ttLE:
      return tLE;
    case ttEQ:
      return tEQ;
    case ttGE:
      return tGE;
    case ttGT:
      return tGT;
    case ttNE:
      return tNE;
    case ttListSep:
      return tUnion;
    default:
      return 0;
  }
}

// Bits 0 to 13 the column, bit 14 set for a relative column, bit 15 for a relative row.
uint16_t ColumnWord(const TCellRef& ref) {
  // Column 1 with a fixed column and a relative row gives 0x8001.
  return static_cast<uint16_t>(ref.col | (ref.col_fixed ? 0 : 0x4000) | (ref.row_fixed ? 0 : 0x8000));
}

bool OpensGroup(TXLSTokenKind kind) {
  // A ttFunc token counts as an opening parenthesis; its closing one is a ttParenR.
  return kind == ttParenL || kind == ttFunc;
}

// After these a "+" or "-" is a sign, not an operator.
bool ExpectsOperand(TXLSTokenKind kind) {
  // By this test the '-' in "2*-3" is a sign, because it follows '*'.
  return LevelOf(kind) >= 0 || kind == ttParenL || kind == ttFunc || kind == ttListSep;
}

}  // namespace

TEncodeFormula::TEncodeFormula() {
  // Tokenizer errors go through Error, so they raise like the encoder's own; default separators
  // apply until SetSeparators is called.
  tokenizer_.SetOnError([this](uint8_t code, const std::u16string& text) { Error(code, text); });
  SetSeparators({});
}

void TEncodeFormula::SetSeparators(TFormulaSeparators separators) {
  tokenizer_.SetSeparators(separators);
  // The decimal separator also goes into the settings that EncodeConstant reads numbers with.
  number_settings_.DecimalSeparator = rtl::Utf16ToUtf8(std::u16string(1, separators.decimal));
}

void TEncodeFormula::SetStrTRUE(std::u16string_view text) {
  // Kept upper-cased; EncodeOperand compares token text with it as the text stands.
  str_true_ = rtl::WideUpperCase(text);
}
void TEncodeFormula::SetStrFALSE(std::u16string_view text) {
  str_false_ = rtl::WideUpperCase(text);
}

void TEncodeFormula::SetLookups(TNameLookup name_lookup, TExternRefLookup extern_lookup) {
  name_lookup_ = std::move(name_lookup);
  extern_lookup_ = std::move(extern_lookup);
}

// Always raises. The message is the formula text, then the code's message with text in place of
// %s.
void TEncodeFormula::Error(uint8_t code, std::u16string_view text) const {
  throw EXLSError(Substitute("Error in formula %s\r", rtl::Utf16ToUtf8(text_)) +
                  Substitute(ErrorMessage(code), rtl::Utf16ToUtf8(text)));
}

std::vector<uint8_t> TEncodeFormula::Encode(std::u16string_view text, uint8_t token_class, int32_t max_size) {
  // The work buffer is kept between calls: only the tokens written are copied out.
  if (scratch_.size() < static_cast<size_t>(std::max(max_size, 0)))
    scratch_.resize(static_cast<size_t>(max_size));
  // Writes into the scratch buffer; the returned vector holds only the bytes written.
  const int32_t length = Encode(text, token_class, scratch_.data(), max_size);
  return std::vector<uint8_t>(scratch_.begin(), scratch_.begin() + length);
}

int32_t TEncodeFormula::Encode(std::u16string_view text, uint8_t token_class, uint8_t* buffer,
                               int32_t max_size) {
  // All per-call state is reset here, so one encoder can be reused; a last_token_position_ of -1
  // means no token has been written yet.
  text_ = text;
  buffer_ = buffer;
  max_size_ = max_size;
  position_ = 0;
  last_token_position_ = -1;
  last_sheet_index_ = -1;
  // Empty text or text of spaces only is refused before tokenizing.
  if (text.find_first_not_of(u' ') == std::u16string_view::npos) Error(kErrEmptyFormula, u"");
  tokenizer_.Tokenize(text);
  if (tokenizer_.Failed()) throw EXLSError("Error in formula");

  // Every token but a space writes at least half a byte (a pair of parentheses writes one):
  // a text with more tokens cannot fit, and is refused before any work on it.
  int32_t depth = 0;
  int64_t weighty = 0;
  // Groups are counted left to right: a ')' before its opening fails at once, and openings left
  // over fail after the loop.
  for (const TXLSToken& token : tokenizer_.Tokens()) {
    if (OpensGroup(token.kind)) ++depth;
    if (token.kind == ttParenR && --depth < 0) Error(kErrParentheses, u"");
    if (token.kind != ttSpace) ++weighty;
  }
  if (depth != 0) Error(kErrParentheses, u"");
  // With max_size 10, more than 22 tokens that are not spaces are refused.
  if (weighty > 2 * static_cast<int64_t>(max_size) + 2) throw EXLSError("Formula buffer overflow.");

  EncodeRange(0, tokenizer_.Count() - 1, token_class, 0);
  return position_;
}

void TEncodeFormula::Write(const void* data, int32_t count) {
  // The sum is formed in 64 bits and checked before the copy, so nothing is written beyond
  // max_size.
  if (static_cast<int64_t>(position_) + count > max_size_) throw EXLSError("Formula buffer overflow.");
  std::memcpy(buffer_ + position_, data, static_cast<size_t>(count));
  position_ += count;
}

void TEncodeFormula::WriteWord(uint16_t value) {
  uint8_t bytes[2];
  rtl::StoreLE16(bytes, value);
  Write(bytes, 2);
}

void TEncodeFormula::WriteTokenId(uint8_t id) {
  // The position is taken before the byte is written, so it points at the id itself.
  const int32_t at = position_;
  WriteByte(id);
  last_token_position_ = at;
}

uint8_t TEncodeFormula::ClassedId(uint8_t base, uint8_t default_class) const {
  // A nonzero current class overrides default_class; with zero the token keeps its own default.
  return static_cast<uint8_t>(base | (current_class_ != 0 ? current_class_ : default_class));
}

void TEncodeFormula::EncodeRange(int32_t first, int32_t last, uint8_t token_class, int32_t depth) {
  // Each range starts with the class it is given, and nested calls overwrite current_class_ on
  // entry.
  current_class_ = token_class;
  if (depth > kMaxNesting) {
    throw EXLSError(Substitute("Error in formula %s\r", rtl::Utf16ToUtf8(text_)) +
                    "Formula nested too deeply");
  }
  while (first <= last && Kind(first) == ttSpace) ++first;
  while (last >= first && Kind(last) == ttSpace) --last;
  if (first > last) return;

  // A parenthesised whole is encoded without its parentheses, then one tParen per pair.
  int32_t pairs = 0;
  // Outer parentheses are stripped only when they enclose the whole range. In "(1)+(2)" the level
  // drops to zero before the last token, so the loop stops and '+' splits.
  while (first < last && Kind(first) == ttParenL && Kind(last) == ttParenR) {
    int32_t level = 0;
    bool whole = true;
    for (int32_t i = first; i < last && whole; ++i) {
      if (OpensGroup(Kind(i))) ++level;
      if (Kind(i) == ttParenR) --level;
      whole = level > 0;
    }
    if (!whole) break;
    // The level before the final ')' must be exactly one; more means openings inside that never
    // close.
    if (level != 1) Error(kErrParentheses, u"");
    ++first;
    --last;
    ++pairs;
    while (first <= last && Kind(first) == ttSpace) ++first;
    while (last >= first && Kind(last) == ttSpace) --last;
    // Empty parentheses "()" are refused.
    if (first > last) Error(kErrInvalidSymbol, u"()");
  }

  std::array<int32_t, kLevels> splits;
  FindSplits(first, last, splits);
  int32_t split = -1;
  // The loosest level holding an operator wins, so that operator is written last. In "1+2*3" '+'
  // splits; in "-1^2" '^' splits, with "-1" as its left operand.
  for (int level = lvCompare; level <= lvPower && split < 0; ++level)
    split = splits[static_cast<size_t>(level)];
  if (split >= 0) {
    EncodeSplit(first, split, last, depth);
  } else if (Kind(last) == ttPercent) {
    if (last == first) Error(kErrInvalidSymbol, Token(last).text);
    EncodeRange(first, last - 1, current_class_, depth + 1);
    WriteTokenId(tPercent);
  } else if (Kind(first) == ttAdd || Kind(first) == ttSub) {
    EncodeSigns(first, last, depth);
  } else if (splits[lvUnion] >= 0) {
    EncodeSplit(first, splits[lvUnion], last, depth);
  } else if (Kind(first) == ttFunc) {
    EncodeFunction(first, last, depth);
  } else {
    // Anything left is a single operand; CheckNothingFollows refuses any token after it.
    switch (Kind(first)) {
      case ttRef:
      case ttArea:
      case ttPath:
      case ttName:
      case ttNameX:
      case ttSheetName:
      case ttSheetNameX:
        EncodeOperand(first, last);
        break;
      default:
        EncodeConstant(first, last);
        break;
    }
  }
  // tParen follows its contents, as the decoder's stack reads it.
  for (int32_t i = 0; i < pairs; ++i) WriteTokenId(tParen);
}

void TEncodeFormula::FindSplits(int32_t first, int32_t last, std::array<int32_t, kLevels>& splits) const {
  // Scanning from the right keeps the first hit of each level, which is the rightmost one, so
  // "1-2-3" splits at the second '-' and encodes as (1-2)-3. ')' raises the level and an opening
  // lowers it because the scan runs backwards.
  splits.fill(-1);
  int32_t level = 0;
  for (int32_t i = last; i >= first; --i) {
    const TXLSTokenKind kind = Kind(i);
    if (kind == ttParenR) ++level;
    if (OpensGroup(kind)) --level;
    if (level != 0) continue;
    const int op_level = kind == ttListSep ? lvUnion : LevelOf(kind);
    if (op_level < 0 || splits[static_cast<size_t>(op_level)] >= 0) continue;
    if (kind == ttAdd || kind == ttSub) {
      // A sign stands at the start or right after an operator, "(" or a separator.
      int32_t before = i - 1;
      while (before >= first && Kind(before) == ttSpace) --before;
      if (before < first || ExpectsOperand(Kind(before))) continue;
    }
    splits[static_cast<size_t>(op_level)] = i;
  }
}

void TEncodeFormula::EncodeSplit(int32_t first, int32_t split, int32_t last, int32_t depth) {
  const auto is_blank = [this](int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i) {
      if (Kind(i) != ttSpace) return false;
    }
    return true;
  };
  // An operator needs an operand on both sides: "1+" and "*2" raise with the operator's text.
  if (is_blank(first, split - 1) || is_blank(split + 1, last)) Error(kErrInvalidSymbol, Token(split).text);
  EncodeRange(first, split - 1, current_class_, depth + 1);
  EncodeRange(split + 1, last, current_class_, depth + 1);
  // Only spaces right after the operator are kept, as a tAttr space token before the operator
  // token; spaces before it are dropped, and counts over 255 are cut to 255.
  int32_t spaces = 0;
  while (split + 1 + spaces <= last && Kind(split + 1 + spaces) == ttSpace) ++spaces;
  if (spaces > 0) {
    WriteTokenId(tAttr);
    WriteByte(kAttrSpace);
    WriteByte(0);
    WriteByte(static_cast<uint8_t>(std::min(spaces, 255)));
  }
  WriteTokenId(BinaryToken(Kind(split)));
}

void TEncodeFormula::EncodeSigns(int32_t first, int32_t last, int32_t depth) {
  std::vector<uint8_t> signs;
  int32_t operand = first;
  for (; operand <= last; ++operand) {
    const TXLSTokenKind kind = Kind(operand);
    if (kind == ttAdd || kind == ttSub) {
      signs.push_back(kind == ttSub ? tUminus : tUplus);
    } else if (kind != ttSpace) {
      break;
    }
  }
  // Signs with no operand after them raise.
  if (operand > last) Error(kErrInvalidSymbol, Token(last).text);
  if (signs.size() > kMaxSigns) Error(kErrTooManyUnary, u"");
  EncodeRange(operand, last, current_class_, depth + 1);
  // A sign needs the value of a reference.
  if (last_token_position_ >= 0) {
    uint8_t& id = buffer_[last_token_position_];
    if (id == (tRef | kClassReference) || id == (tArea | kClassReference) ||
        id == (tRef3d | kClassReference) || id == (tArea3d | kClassReference)) {
      id = static_cast<uint8_t>((id & kTokenBaseMask) | kClassValue);
    }
  }
  // Signs are written innermost first: "-+1" collects tUminus, tUplus and writes 1, tUplus,
  // tUminus.
  for (auto sign = signs.rbegin(); sign != signs.rend(); ++sign) WriteTokenId(*sign);
}

void TEncodeFormula::EncodeFunction(int32_t first, int32_t last, int32_t depth) {
  const std::u16string& name = Token(first).text;
  if (Kind(last) != ttParenR) Error(kErrClosingParenMissing, u"");
  // An unknown name gives -1 and is allowed only with one argument, as checked below.
  const int32_t number = FindExcelFunction(name);
  const TExcelFunction* row = number >= 0 ? &ExcelFunction(number) : nullptr;
  if (row != nullptr && row->IsPlaceholder()) Error(kErrInvalidFunction, name);

  int32_t count = 0;
  int32_t piece = first + 1;
  int32_t level = 0;
  // The final ')' is read as a separator so the last argument closes like the others. The ttFunc
  // at first is not counted, so level 0 is the argument level.
  for (int32_t i = first + 1; i <= last; ++i) {
    const TXLSTokenKind kind = i < last ? Kind(i) : ttListSep;
    if (OpensGroup(kind)) ++level;
    if (kind == ttParenR) --level;
    if (kind != ttListSep || level != 0) continue;
    int32_t start = piece;
    while (start < i && Kind(start) == ttSpace) ++start;
    piece = i + 1;
    if (start == i) {
      // F() has no argument; after a separator an empty place is an argument, as Excel counts
      // them: F(,) has two and F(1,) has two.
      if (i == last && count == 0) break;
      // An empty argument still takes its place: readers count what the stack holds.
      WriteTokenId(tMissArg);
    } else {
      // Each argument gets the class the table gives its position; arguments of unknown functions
      // get kClassNone.
      EncodeRange(start, i - 1, row != nullptr ? ArgumentClass(*row, count) : kClassNone, depth + 1);
    }
    // "SUM(1,,)" counts three arguments: 1, then two tMissArg.
    ++count;
  }

  if (row == nullptr) {
    // An unknown function writes its one argument alone; with other counts nothing would
    // consume the values.
    if (count != 1) Error(kErrInvalidFunction, name);
  } else if (row->IsFixedCount()) {
    // A fixed-count function needs exactly min_args arguments, and the count is not stored.
    if (count != row->min_args) Error(kErrArgumentCount, name);
    WriteTokenId((tFunc & kTokenBaseMask) | kClassValue);
    WriteWord(static_cast<uint16_t>(number));
  } else {
    if (count > kMaxVarArgs) Error(kErrArgumentCount, name);
    WriteTokenId((tFuncVar & kTokenBaseMask) | kClassValue);
    // The count byte comes before the function number word.
    WriteByte(static_cast<uint8_t>(count));
    WriteWord(static_cast<uint16_t>(number));
  }
  // The class is cleared so that tokens written next by the caller fall back to their defaults.
  current_class_ = kClassNone;
}

void TEncodeFormula::WriteRef(uint8_t id, std::u16string_view text) {
  TCellRef ref;
  // The column word carries both relative flags, as built by ColumnWord.
  if (!RefStrToColRow(rtl::Utf16ToUtf8(text), ref)) Error(kErrInvalidConstant, text);
  WriteTokenId(id);
  WriteWord(static_cast<uint16_t>(ref.row));
  WriteWord(ColumnWord(ref));
}

void TEncodeFormula::WriteArea(uint8_t id, std::u16string_view text) {
  TCellRef first;
  TCellRef second;
  // An area writes both rows, then both column words, the order in which the decoder's AreaText
  // reads them.
  if (!RefStrToArea(rtl::Utf16ToUtf8(text), first, second)) Error(kErrInvalidConstant, text);
  WriteTokenId(id);
  WriteWord(static_cast<uint16_t>(first.row));
  WriteWord(static_cast<uint16_t>(second.row));
  WriteWord(ColumnWord(first));
  WriteWord(ColumnWord(second));
}

void TEncodeFormula::CheckNothingFollows(int32_t operand, int32_t last) const {
  // Two operands side by side ("1 2", "A1 B1") would silently lose the second one.
  for (int32_t i = operand + 1; i <= last; ++i) {
    if (Kind(i) != ttSpace) Error(kErrInvalidSymbol, Token(i).text);
  }
}

// Three shapes are tried: a sheet name then the reference; a path then an external name; or a
// path, file and sheet then the reference. Anything else returns false so that EncodeOperand
// handles the range.
bool TEncodeFormula::EncodeExternRef(int32_t first, int32_t last) {
  const TXLSToken& head = Token(first);
  TExternRefQuery query;
  int32_t target = -1;
  if (head.kind == ttSheetName) {
    query.sheet_name = head.text;
    query.name = Token(first + 1).text;
    query.is_sheet = true;
    target = first + 1;
  } else if (Kind(first + 1) == ttNameX) {
    query.path = head.text;
    query.name = Token(first + 1).text;
    target = first + 1;
  } else if (first + 3 <= last && Kind(first + 1) == ttFile && Kind(first + 2) == ttSheetNameX) {
    query.path = head.text;
    query.filename = Token(first + 1).text;
    query.sheet_name = Token(first + 2).text;
    query.name = Token(first + 3).text;
    query.is_sheet = true;
    target = first + 3;
  } else {
    return false;
  }
  int32_t ext_sheet = -1;
  int32_t index = -1;
  // Without a lookup, or when it finds nothing, index stays -1 and the caller falls back to a
  // plain operand.
  if (extern_lookup_) extern_lookup_(query, ext_sheet, index);
  if (index < 0) return false;
  const TXLSToken& token = Token(target);
  // A found sheet or name followed by any other kind of token is also left to the caller.
  if (token.kind != ttRef3d && token.kind != ttRefX && token.kind != ttArea3d && token.kind != ttAreaX &&
      token.kind != ttNameX) {
    return false;
  }
  CheckNothingFollows(target, last);
  // last_sheet_index_ keeps the position the lookup returned.
  last_sheet_index_ = index;
  if (token.kind == ttNameX) {
    // An external name stores the EXTERNSHEET index, the 1-based name number and a zero word.
    WriteTokenId(ClassedId(tNameX & kTokenBaseMask, kClassValue));
    WriteWord(static_cast<uint16_t>(ext_sheet));
    WriteWord(static_cast<uint16_t>(index + 1));
    WriteWord(0);
    return true;
  }
  TCellRef first_cell;
  TCellRef second_cell;
  const std::string text = rtl::Utf16ToUtf8(token.text);
  const bool area = token.kind == ttArea3d || token.kind == ttAreaX;
  if (area ? !RefStrToArea(text, first_cell, second_cell) : !RefStrToColRow(text, first_cell)) {
    Error(kErrInvalidConstant, token.text);
  }
  // Areas default to reference class and cells to value class; a class set by the caller overrides
  // both.
  WriteTokenId(area ? ClassedId(tArea3d & kTokenBaseMask, kClassReference)
                    : ClassedId(tRef3d & kTokenBaseMask, kClassValue));
  WriteWord(static_cast<uint16_t>(ext_sheet));
  WriteWord(static_cast<uint16_t>(first_cell.row));
  if (area) WriteWord(static_cast<uint16_t>(second_cell.row));
  WriteWord(ColumnWord(first_cell));
  if (area) WriteWord(ColumnWord(second_cell));
  return true;
}

void TEncodeFormula::EncodeOperand(int32_t first, int32_t last) {
  const TXLSToken& token = Token(first);
  // Only a range of more than one token can be an external reference; a false return falls through
  // to the plain forms.
  if ((token.kind == ttSheetName || token.kind == ttPath) && first < last && EncodeExternRef(first, last))
    return;
  if (token.kind == ttArea) {
    CheckNothingFollows(first, last);
    WriteArea(ClassedId(tArea & kTokenBaseMask, kClassValue), token.text);
  } else if (token.kind == ttRef) {
    CheckNothingFollows(first, last);
    WriteRef(ClassedId(tRef & kTokenBaseMask, kClassValue), token.text);
  } else if (token.text == str_true_ || token.text == str_false_) {
    CheckNothingFollows(first, last);
    WriteTokenId(tBool);
    WriteByte(token.text == str_true_ ? 1 : 0);
  } else {
    // Without a name lookup every name is unknown.
    const int32_t index = name_lookup_ ? name_lookup_(token.text) : -1;
    if (index < 0) Error(kErrUnknownName, token.text);
    CheckNothingFollows(first, last);
    WriteTokenId(ClassedId(tName & kTokenBaseMask, kClassValue));
    // Name numbers are stored 1-based, followed by a zero word.
    WriteWord(static_cast<uint16_t>(index + 1));
    WriteWord(0);
  }
}

void TEncodeFormula::EncodeConstant(int32_t first, int32_t last) {
  const TXLSToken& token = Token(first);
  CheckNothingFollows(first, last);
  if (token.kind == ttString) {
    // The string as written: its blanks are part of the value.
    if (token.text.size() > 255) Error(kErrStringTooLong, u"");
    WriteTokenId(tStr);
    WriteByte(static_cast<uint8_t>(token.text.size()));
    // Option byte 1 marks UTF-16, and every string is stored wide, so 255 characters take 3 + 510
    // = 513 bytes.
    WriteByte(1);
    for (char16_t ch : token.text) WriteWord(ch);
    return;
  }
  if (token.kind == ttError) {
    uint8_t code = 0;
    // An error text that ErrorTextToCode does not know raises as an invalid constant.
    if (!ErrorTextToCode(token.text, code)) Error(kErrInvalidConstant, token.text);
    WriteTokenId(tErr);
    WriteByte(code);
    return;
  }
  double value = 0;
  // Number text is read with the decimal separator set by SetSeparators.
  if (token.kind != ttNumber || !rtl::TryStrToFloat(rtl::Utf16ToUtf8(token.text), value, number_settings_)) {
    Error(kErrInvalidConstant, token.text);
  }
  // Whole values from 0 to 65535 fit the 2-byte tInt, so 40000 writes 1E 40 9C; 1.5 or 65536 take
  // the 8-byte tNum.
  if (value >= 0 && value <= 65535 && std::floor(value) == value) {
    WriteTokenId(tInt);
    WriteWord(static_cast<uint16_t>(value));
  } else {
    uint8_t bytes[8];
    rtl::StoreLE64(bytes, std::bit_cast<uint64_t>(value));
    WriteTokenId(tNum);
    Write(bytes, 8);
  }
}

}  // namespace workbook
