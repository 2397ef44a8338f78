#pragma once
// TEncodeFormula: turns formula text into the token bytes of a BIFF8 formula (reverse Polish
// notation). Operators group by the published precedence - a sign, then %, then ^, then * and /,
// then + and -, then &, then the comparisons, left to right within one level - so that every
// reader computes what the text says. Defined names and sheet or external references are looked
// up through two callbacks that the formula handler binds.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "workbook/common/excel_types.h"
#include "workbook/formulas/formula_separators.h"
#include "workbook/formulas/formula_tokenizer.h"

namespace workbook {

// What a 3-D or external operand asks of the handler. Path and file name are empty for a sheet
// of the workbook itself.
struct TExternRefQuery {
  std::u16string path;
  std::u16string filename;
  std::u16string sheet_name;
  std::u16string name;
  bool is_sheet = false;
};

// Index of the defined name, -1 when none.
using TNameLookup = std::function<int32_t(std::u16string_view name)>;
// Sets ext_sheet_index and index when the reference is known; leaves them at -1 otherwise.
using TExternRefLookup =
    std::function<void(const TExternRefQuery& query, int32_t& ext_sheet_index, int32_t& index)>;

class TEncodeFormula {
 public:
  TEncodeFormula();

  // Writes the tokens of text, encoded for token_class (0, or 0x20, 0x40, 0x60), into buffer and
  // returns their length. Raises EXLSError: "Error in formula <text>\r" and the message of a coded
  // error, "Error in formula" when the text does not tokenize, "Formula buffer overflow." when
  // the tokens need more than max_size bytes.
  int32_t Encode(std::u16string_view text, uint8_t token_class, uint8_t* buffer, int32_t max_size);
  // The same into a new byte vector.
  std::vector<uint8_t> Encode(std::u16string_view text, uint8_t token_class, int32_t max_size);

  // The texts that encode as Boolean constants, kept upper-cased.
  void SetStrTRUE(std::u16string_view text);
  void SetStrFALSE(std::u16string_view text);
  void SetSeparators(TFormulaSeparators separators);
  // Kept for the handler; the tokens are the BIFF8 forms for every version, and the file writer
  // gives them the forms of an older one (formula_versions.h).
  void SetVersion(TExcelVersion version) { version_ = version; }
  void SetLookups(TNameLookup name_lookup, TExternRefLookup extern_lookup);

  // -1 after an encoding without a 3-D reference, else the index the last one looked up.
  int32_t LastSheetIndex() const { return last_sheet_index_; }

 private:
  [[noreturn]] void Error(uint8_t code, std::u16string_view text) const;
  void Write(const void* data, int32_t count);
  void WriteByte(uint8_t value) { Write(&value, 1); }
  void WriteWord(uint16_t value);
  void WriteTokenId(uint8_t id);

  static constexpr int kLevels = 6;
  void EncodeRange(int32_t first, int32_t last, uint8_t token_class, int32_t depth);
  // The rightmost operator of each level outside parentheses, -1 where there is none.
  void FindSplits(int32_t first, int32_t last, std::array<int32_t, kLevels>& splits) const;
  void EncodeSplit(int32_t first, int32_t split, int32_t last, int32_t depth);
  void EncodeSigns(int32_t first, int32_t last, int32_t depth);
  void EncodeFunction(int32_t first, int32_t last, int32_t depth);
  void EncodeOperand(int32_t first, int32_t last);
  bool EncodeExternRef(int32_t first, int32_t last);
  void EncodeConstant(int32_t first, int32_t last);
  void CheckNothingFollows(int32_t operand, int32_t last) const;
  void WriteRef(uint8_t base, std::u16string_view text);
  void WriteArea(uint8_t base, std::u16string_view text);

  const TXLSToken& Token(int32_t index) const { return tokenizer_.Tokens()[static_cast<size_t>(index)]; }
  TXLSTokenKind Kind(int32_t index) const { return Token(index).kind; }
  // The class bits or-ed into a base id; class 0 takes default_class.
  uint8_t ClassedId(uint8_t base, uint8_t default_class) const;

  TXLSTokenizer tokenizer_;
  // Number constants read with the workbook's decimal separator.
  rtl::FormatSettings number_settings_;
  std::vector<uint8_t> scratch_;
  std::u16string str_true_ = u"TRUE";
  std::u16string str_false_ = u"FALSE";
  TExcelVersion version_ = xvExcel97;
  TNameLookup name_lookup_;
  TExternRefLookup extern_lookup_;

  // State of one encoding.
  std::u16string text_;
  uint8_t* buffer_ = nullptr;
  int32_t max_size_ = 0;
  int32_t position_ = 0;
  int32_t last_token_position_ = -1;
  int32_t last_sheet_index_ = -1;
  uint8_t current_class_ = 0;
};

}  // namespace workbook
