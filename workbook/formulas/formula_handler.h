#pragma once
// TFormulaHandler: the workbook's single formula context. It owns the encoder, the defined names
// and the external references, answers the lookups of the encoder and the decoder, and keeps the
// separators and Boolean texts that formula text uses in this workbook.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/common/excel_types.h"
#include "workbook/formulas/external_names.h"
#include "workbook/formulas/formula_decoder.h"
#include "workbook/formulas/formula_encoder.h"
#include "workbook/formulas/formula_separators.h"
#include "workbook/formulas/internal_names.h"

namespace workbook {

// The sheet of that name (letter case ignored) and the number of sheets; -1 and 0 when none.
using TSheetIndexByName = std::function<void(std::u16string_view name, int32_t& index, int32_t& count)>;
// Kind 0: the name of sheet index; kind 1: the text of cell (col, row) of that sheet; empty when
// there is no such sheet.
using TSheetNameOrCellText =
    std::function<std::u16string(int32_t kind, int32_t sheet, int32_t col, int32_t row)>;

class TFormulaHandler {
 public:
  TFormulaHandler();
  TFormulaHandler(const TFormulaHandler&) = delete;
  TFormulaHandler& operator=(const TFormulaHandler&) = delete;

  void SetSheetCallbacks(TSheetIndexByName index_by_name, TSheetNameOrCellText name_or_text);

  // Encodes text for token_class into at most max_size bytes (see TEncodeFormula::Encode).
  std::vector<uint8_t> EncodeFormula(std::u16string_view text, uint8_t token_class, int32_t max_size);
  int32_t EncodeFormula(std::u16string_view text, uint8_t token_class, uint8_t* buffer, int32_t max_size);
  // Formula text (UTF-8) of tokens, without and with a base cell.
  std::string DecodeFormula(std::span<const uint8_t> tokens, std::span<const uint8_t> array_data = {}) const;
  std::string DecodeCellFormula(std::span<const uint8_t> tokens, int32_t sheet_index, int32_t col,
                                int32_t row, std::span<const uint8_t> array_data = {}) const;

  void SheetDeleted(int32_t sheet_index) { external_names_.SheetDeleted(sheet_index); }

  const std::u16string& StrTRUE() const { return str_true_; }
  void SetStrTRUE(std::u16string_view text);
  const std::u16string& StrFALSE() const { return str_false_; }
  void SetStrFALSE(std::u16string_view text);
  TExcelVersion Version() const { return version_; }
  void SetVersion(TExcelVersion version);
  const TFormulaSeparators& Separators() const { return separators_; }
  void SetSeparators(TFormulaSeparators separators);

  // The encoder's lookups.
  int32_t LookupName(std::u16string_view name) const { return internal_names_.IndexOfName(name); }
  void LookupExternRef(const TExternRefQuery& query, int32_t& ext_sheet_index, int32_t& index);
  // The decoder's name texts (see TNameTextCallback).
  std::string GetRefText(int32_t kind, int32_t index, int32_t name_index, int32_t col, int32_t row) const;

  TEncodeFormula& Encoder() { return encoder_; }
  TExternalNames& ExternalNames() { return external_names_; }
  TInternalNames& InternalNames() { return internal_names_; }

  // The records of the names slot of the globals: external references, then the names.
  void AppendNameRecords(std::vector<TRawRecord>& records) const;

 private:
  TDecodeContext Context(int32_t sheet_index, int32_t col, int32_t row) const;
  std::u16string SheetName(int32_t sheet) const;

  TSheetIndexByName sheet_index_by_name_;
  TSheetNameOrCellText sheet_name_or_text_;
  TExcelVersion version_ = xvExcel97;
  TFormulaSeparators separators_;
  std::u16string str_true_;
  std::u16string str_false_;
  TEncodeFormula encoder_;
  TExternalNames external_names_;
  TInternalNames internal_names_;
};

}  // namespace workbook
