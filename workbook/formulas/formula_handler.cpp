/*
 * Implements the workbook's formula context: the constructor wires the encoder's name and
 * external-reference lookups back to this handler, and each decode builds a context whose name
 * callback is GetRefText. Setters keep their own copy for the getters and forward the value to the
 * encoder, so both use the same separators, Boolean texts and version. Sheet names and indexes
 * come only from the callbacks given to SetSheetCallbacks; until then sheet lookups find nothing
 * and sheet names are empty.
 */
#include "workbook/formulas/formula_handler.h"

#include "platform/rtl/text_encoding.h"
#include "workbook/formulas/formula_decoder.h"
#include "workbook/formulas/quoted_text.h"

namespace workbook {

TFormulaHandler::TFormulaHandler()
    : internal_names_(encoder_, [this](std::span<const uint8_t> formula) {
        TDecodeContext context = Context(0, 0, 0);
        context.version = xvExcel97;
        return workbook::DecodeFormula(formula, {}, context);
      }) {
  // The lambdas capture this; with copying deleted and no move declared, the handler can never be
  // copied or moved away from the encoder that holds them.
  encoder_.SetLookups([this](std::u16string_view name) { return LookupName(name); },
                      [this](const TExternRefQuery& query, int32_t& ext_sheet_index, int32_t& index) {
                        LookupExternRef(query, ext_sheet_index, index);
                      });
  encoder_.SetSeparators(separators_);
}

void TFormulaHandler::SetSheetCallbacks(TSheetIndexByName index_by_name, TSheetNameOrCellText name_or_text) {
  sheet_index_by_name_ = std::move(index_by_name);
  sheet_name_or_text_ = std::move(name_or_text);
}

std::vector<uint8_t> TFormulaHandler::EncodeFormula(std::u16string_view text, uint8_t token_class,
                                                    int32_t max_size) {
  return encoder_.Encode(text, token_class, max_size);
}

int32_t TFormulaHandler::EncodeFormula(std::u16string_view text, uint8_t token_class, uint8_t* buffer,
                                       int32_t max_size) {
  return encoder_.Encode(text, token_class, buffer, max_size);
}

TDecodeContext TFormulaHandler::Context(int32_t sheet_index, int32_t col, int32_t row) const {
  TDecodeContext context;
  // Whatever version the workbook is written as, it holds its formulas in Excel 97 tokens.
  context.version = xvExcel97;
  context.sheet_index = sheet_index;
  context.col = col;
  context.row = row;
  context.separators = separators_;
  // Routes every name, external-sheet and sheet lookup of the decoder through GetRefText of this
  // handler.
  context.name_text = [this](int32_t kind, int32_t index, int32_t name_index, int32_t c, int32_t r) {
    return GetRefText(kind, index, name_index, c, r);
  };
  return context;
}

std::string TFormulaHandler::DecodeFormula(std::span<const uint8_t> tokens,
                                           std::span<const uint8_t> array_data) const {
  // -1 for sheet, column and row: no base cell.
  return workbook::DecodeFormula(tokens, array_data, Context(-1, -1, -1));
}

std::string TFormulaHandler::DecodeCellFormula(std::span<const uint8_t> tokens, int32_t sheet_index,
                                               int32_t col, int32_t row,
                                               std::span<const uint8_t> array_data) const {
  return workbook::DecodeFormula(tokens, array_data, Context(sheet_index, col, row));
}

void TFormulaHandler::SetStrTRUE(std::u16string_view text) {
  // The handler's copy answers StrTRUE; the encoder gets the same text so that both stay in step.
  str_true_ = text;
  encoder_.SetStrTRUE(text);
}

void TFormulaHandler::SetStrFALSE(std::u16string_view text) {
  str_false_ = text;
  encoder_.SetStrFALSE(text);
}

void TFormulaHandler::SetVersion(TExcelVersion version) {
  version_ = version;
  encoder_.SetVersion(version);
}

void TFormulaHandler::SetSeparators(TFormulaSeparators separators) {
  separators_ = separators;
  encoder_.SetSeparators(separators);
}

void TFormulaHandler::LookupExternRef(const TExternRefQuery& query, int32_t& ext_sheet_index,
                                      int32_t& index) {
  // Empty path and file: a sheet of this workbook, found by the callback; when it is missing,
  // sheet stays -1 and neither output is written.
  if (query.path.empty() && query.filename.empty()) {
    int32_t sheet = -1;
    int32_t count = 0;
    if (sheet_index_by_name_) sheet_index_by_name_(query.sheet_name, sheet, count);
    if (sheet >= 0) {
      ext_sheet_index = external_names_.SheetToExtSheet(sheet, count);
      index = sheet;
    }
  } else if (query.is_sheet) {
    // An external sheet already known with a valid index is reused; otherwise, or when found with
    // a negative index, a new one is added.
    if (!external_names_.FindExtSheet(query.path, query.filename, query.sheet_name, ext_sheet_index, index) ||
        index < 0) {
      external_names_.AddExtSheet(query.path, query.filename, query.sheet_name, ext_sheet_index, index);
    }
  } else {
    external_names_.FindExtName(query.path, query.filename, query.name, ext_sheet_index, index);
  }
}

std::u16string TFormulaHandler::SheetName(int32_t sheet) const {
  // Kind 0 of the callback asks for the sheet's name.
  return sheet_name_or_text_ ? sheet_name_or_text_(0, sheet, 0, 0) : std::u16string();
}

std::string TFormulaHandler::GetRefText(int32_t kind, int32_t index, int32_t name_index, int32_t,
                                        int32_t) const {
  switch (kind) {
    case 0:
    case 1:
      // name_index is 1-based: 1 reads Items(0), and 0 or anything above Count() gives empty text.
      if (name_index < 1 || name_index > internal_names_.Count()) return {};
      return rtl::Utf16ToUtf8(internal_names_.Items(name_index - 1).Name());
    case 2: {
      // An external-sheet index that maps to a sheet of this workbook is written as that sheet's
      // name, quoted as SheetNameText spells it, plus "!".
      const int32_t sheet = external_names_.ExtSheetToSheet(index);
      if (sheet >= 0) {
        // A sheet of this workbook that was deleted leaves its references without a target.
        const std::u16string name = SheetName(sheet);
        return name.empty() ? std::string("#REF!") : rtl::Utf16ToUtf8(SheetNameText(name) + u"!");
      }
      // Otherwise the external reference writes its own text for the name.
      return rtl::Utf16ToUtf8(external_names_.GetExtRefText(index, name_index));
    }
    case 3:
    case 4:
      // Kinds 3 and 4 write the bare sheet name, unquoted and without "!".
      return rtl::Utf16ToUtf8(SheetName(index));
    default:
      return {};
  }
}

void TFormulaHandler::AppendNameRecords(std::vector<TRawRecord>& records) const {
  external_names_.AppendRecords(records);
  internal_names_.AppendRecords(records);
}

}  // namespace workbook
