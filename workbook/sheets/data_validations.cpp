/*
 * Encodes validation formulas through the owner's formula handler and keeps an option word, which
 * is rebuilt from type, style, operator and options once any setter marks the validation changed.
 * All validations are written as one DVAL header followed by one DV record per item. Each DV
 * record carries four texts, two formulas and the area list, with relative references rebased to
 * the first area's top-left cell, and is checked for size before anything is written.
 */
#include "workbook/sheets/data_validations.h"

#include <algorithm>

#include "platform/rtl/text_encoding.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/formulas/formula_tokens.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"
#include "workbook/sheets/written_formulas.h"

namespace workbook {
namespace {

// The token byte cap for each validation formula.
constexpr int32_t kMaxValidationFormula = 512;
// The token class passed to the encoder for validation formulas.
constexpr uint8_t kReferenceClass = 0x20;

// Option word bits; the type, style and operator occupy other bits of the same word.
constexpr uint32_t kListInFormula = 0x80;
constexpr uint32_t kAllowEmptyCells = 0x100;
constexpr uint32_t kSupressDropDown = 0x200;
constexpr uint32_t kShowPromptBox = 0x40000;
constexpr uint32_t kShowErrorBox = 0x80000;

// An empty text is the one-character 8-bit string of the character 0.
size_t TextSize(const std::u16string& text) {
  // A length word, one flags byte and two bytes per character, e.g. "Hi" takes 7, while the empty
  // form takes 4; this must match WriteText or the size check is off.
  return text.empty() ? 4 : 3 + 2 * text.size();
}

void WriteText(TRecordWriter& writer, const std::u16string& text) {
  if (text.empty()) {
    writer.Word(1).Byte(0).Byte(0);
  } else {
    writer.WideStr(text);
  }
}

void WriteFormula(TRecordWriter& writer, const std::vector<uint8_t>& tokens) {
  // The token length, a zero word, then the tokens: 4 + size bytes, as the length sum counts them.
  writer.Word(static_cast<uint16_t>(tokens.size())).Word(0);
  if (!tokens.empty()) writer.Bytes(tokens.data(), tokens.size());
}

}  // namespace

void TDataValidation::SetValidationType(TValidationType v) {
  validation_type_ = v;
  // changed_ makes OptionWord rebuild the word from the fields instead of returning the stored
  // one.
  changed_ = true;
}
void TDataValidation::SetValidationStyle(TValidationStyle v) {
  validation_style_ = v;
  changed_ = true;
}
void TDataValidation::SetValidationOperator(TValidationOperator v) {
  validation_operator_ = v;
  changed_ = true;
}
void TDataValidation::SetOptions(TValidationOptions v) {
  options_ = v;
  changed_ = true;
}

std::vector<uint8_t> TDataValidation::Encode(std::u16string_view text) const {
  // Unlike condition formulas, an empty text still goes through the encoder.
  return FormulaHandlerOf(owner_.Sheets()).EncodeFormula(text, kReferenceClass, kMaxValidationFormula);
}

std::u16string TDataValidation::Decode(const std::vector<uint8_t>& tokens) const {
  if (tokens.empty()) return {};
  return rtl::Utf8ToUtf16(FormulaHandlerOf(owner_.Sheets()).DecodeFormula(tokens));
}

std::u16string TDataValidation::Expression1() const {
  return Decode(formula1_);
}
void TDataValidation::SetExpression1(std::u16string_view text) {
  formula1_ = Encode(text);
  changed_ = true;
}
std::u16string TDataValidation::Expression2() const {
  return Decode(formula2_);
}
void TDataValidation::SetExpression2(std::u16string_view text) {
  formula2_ = Encode(text);
  changed_ = true;
}

void TDataValidation::Assign(const TDataValidation& source) {
  // Setting changed_ makes OptionWord derive the word from the copied fields.
  changed_ = true;
  option_word_ = source.OptionWord();
  options_ = source.options_;
  input_title_ = source.input_title_;
  error_title_ = source.error_title_;
  input_msg_ = source.input_msg_;
  error_msg_ = source.error_msg_;
  formula1_ = source.formula1_;
  formula2_ = source.formula2_;
  validation_type_ = source.validation_type_;
  validation_style_ = source.validation_style_;
  validation_operator_ = source.validation_operator_;
  // The areas are rebuilt by their corners, not shared with the source.
  areas_.Clear();
  for (const TCellArea& area : source.areas_.Areas())
    areas_.AddCorners(area.col1, area.row1, area.col2, area.row2);
}

uint32_t TDataValidation::OptionWord() const {
  // An unchanged validation returns its stored word as it is.
  if (!changed_) return option_word_;
  uint32_t word = validation_type_ | static_cast<uint32_t>(validation_style_) << 4 |
                  static_cast<uint32_t>(validation_operator_) << 20;
  // The list flag is set only for list validations whose first token is a tStr string token; a
  // list that starts with any other token leaves it clear.
  if (validation_type_ == vtList && !formula1_.empty() && formula1_[0] == tStr) word |= kListInFormula;
  if (options_ & voAllowEmptyCells) word |= kAllowEmptyCells;
  if (options_ & voSupressDropDown) word |= kSupressDropDown;
  if (options_ & voShowPromptBox) word |= kShowPromptBox;
  if (options_ & voShowErrorBox) word |= kShowErrorBox;
  return word;
}

void TDataValidation::WriteRecord(TRecordWriter& writer) const {
  // Relative references count from the top-left cell of the first area.
  int32_t base_col = 0, base_row = 0;
  if (areas_.Count() > 0) {
    const TCellArea& first = areas_.Areas().front();
    // The minimum of the corners is taken, so a first area given with reversed corners still bases
    // on its top-left cell.
    base_col = std::min(first.col1, first.col2);
    base_row = std::min(first.row1, first.row2);
  }
  std::vector<uint8_t> formula1 = RelativeToBase(formula1_, base_col, base_row);
  if (validation_type_ == vtList) {
    // List formulas are split on the handler's list separator after rebasing; only Formula1 is
    // split.
    formula1 = ListItemsSplit(formula1, FormulaHandlerOf(owner_.Sheets()).Separators().list);
  }
  const std::vector<uint8_t> formula2 = RelativeToBase(formula2_, base_col, base_row);
  // 4 bytes for the option dword, each text, 4 plus the tokens per formula, 2 for the area count
  // and 8 per area; e.g. empty texts, a 3-byte Formula1, no Formula2 and one area give
  // 4+16+7+4+2+8 = 41.
  const size_t length = 4 + TextSize(input_title_) + TextSize(error_title_) + TextSize(input_msg_) +
                        TextSize(error_msg_) + 4 + formula1.size() + 4 + formula2.size() + 2 +
                        8 * static_cast<size_t>(areas_.Count());
  if (length > static_cast<size_t>(writer.MaxRecordData())) {
    throw EXLSError("The data validation does not fit in one record");
  }
  writer.Begin(kIdDv);
  writer.DWord(OptionWord());
  WriteText(writer, input_title_);
  WriteText(writer, error_title_);
  WriteText(writer, input_msg_);
  WriteText(writer, error_msg_);
  WriteFormula(writer, formula1);
  WriteFormula(writer, formula2);
  writer.Word(static_cast<uint16_t>(areas_.Count()));
  // Corners are written as stored, rows before columns, without the reordering used for the base.
  for (const TCellArea& area : areas_.Areas()) {
    writer.Word(static_cast<uint16_t>(area.row1))
        .Word(static_cast<uint16_t>(area.row2))
        .Word(static_cast<uint16_t>(area.col1))
        .Word(static_cast<uint16_t>(area.col2));
  }
  writer.Finish();
}

void TDataValidations::WriteRecords(TRecordWriter& writer) const {
  // With no validations, no DVAL is written at all.
  if (Count() == 0) return;
  writer.Begin(kIdDval);
  // The last dword is the number of DV records that follow, one per item.
  writer.Word(0).DWord(0).DWord(0).DWord(0xFFFFFFFF).DWord(static_cast<uint32_t>(Count()));
  writer.Finish();
  for (int32_t i = 0; i < Count(); ++i) Items(i).WriteRecord(writer);
}

}  // namespace workbook
