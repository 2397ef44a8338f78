#pragma once
// TInternalNames: the workbook's defined names - user names and the built-in names such as the
// print area and print titles of a sheet - each with its formula, and the NAME records that
// carry them in the workbook globals.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/records/record_ids.h"
#include "workbook/records/record_storage.h"

namespace workbook {

class TEncodeFormula;

enum TBuiltInName : uint8_t {
  bnConsolidateArea,
  bnAutoOpen,
  bnAutoClose,
  bnExtract,
  bnDatabase,
  bnCriteria,
  bnPrintArea,
  bnPrintTitles,
  bnRecorder,
  bnDataForm,
  bnAutoActivate,
  bnAutoDeactivate,
  bnSheetTitle,
  bnNone
};

// The NAME option bit of a built-in name.
inline constexpr uint16_t kNameBuiltIn = 0x0020;
// Definitions are encoded into, and stored up to, this many bytes.
inline constexpr int32_t kMaxNameFormula = 512;

class TInternalNames;

class TInternalName {
 public:
  explicit TInternalName(TInternalNames& owner) : owner_(owner) {}

  // The user name; empty for a built-in name.
  std::u16string Name() const;
  // Raises EXLSError "Invalid name. Must be at least 3 characters" below 3 characters, "Invalid
  // name. Must be at most 255 characters" above 255 (the record keeps the length in a byte), and
  // "There is allready an area named <name>" when a name of that text exists (itself included).
  void SetName(std::u16string_view name);
  TBuiltInName BuiltInName() const;
  void SetBuiltInName(TBuiltInName code);

  // The formula as text (UTF-8); empty without a formula.
  std::string Definition() const;
  // Encodes text (UTF-8) as the name's formula. A print area or print titles definition must be
  // a 3-D area; it sets SheetIndex and replaces the same built-in name of that sheet.
  void SetDefinition(std::string_view text);

  // The parts of a definition that is one 3-D cell or area reference.
  int32_t ExtSheet() const;
  int32_t Row1() const;
  int32_t Row2() const;
  int32_t Col1() const;
  int32_t Col2() const;
  void SetRow1(int32_t v);
  void SetRow2(int32_t v);
  void SetCol1(int32_t v);
  void SetCol2(int32_t v);

  uint16_t Options() const { return options_; }
  uint16_t SheetIndex() const { return sheet_index_; }
  void SetSheetIndex(uint16_t v) { sheet_index_ = v; }
  const std::string& NameText() const { return name_text_; }
  const std::vector<uint8_t>& Formula() const { return formula_; }

  // The streamed form: upper-case hexadecimal of the formula ("NameDef") and of the stored name
  // ("NameName"). A NameDef of more than 512 bytes is refused with EXLSError.
  std::string NameDefHex() const;
  void SetNameDefHex(std::string_view hex);
  std::string NameNameHex() const;
  void SetNameNameHex(std::string_view hex);

  // The NAME record; nothing for a name without text.
  void AppendRecord(std::vector<TRawRecord>& records) const;

  // The lower-cased Name by which the collection finds it.
  const std::u16string& Key() const { return key_; }

 private:
  friend class TInternalNames;
  bool IsArea(bool allow_two) const;
  bool IsCell() const;
  // The word at offset of the formula for the column of the table that fits its shape.
  size_t PartOffset(size_t area_offset, size_t cell_offset) const;
  void SetNameText(std::string text);

  TInternalNames& owner_;
  uint16_t options_ = 0;
  uint8_t shortcut_ = 0;
  uint16_t reserved_ = 0;
  uint16_t sheet_index_ = 0;
  std::string name_text_;  // option byte, then the characters
  std::vector<uint8_t> formula_;
  std::u16string key_;
};

class TInternalNames {
 public:
  using TDecodeName = std::function<std::string(std::span<const uint8_t> formula)>;

  // Definitions are encoded by encoder (class 0, 512 bytes) and decoded by decode.
  TInternalNames(TEncodeFormula& encoder, TDecodeName decode)
      : encoder_(encoder), decode_(std::move(decode)) {}

  TInternalName& Add();
  int32_t Count() const { return static_cast<int32_t>(names_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  TInternalName& Items(int32_t index) const;
  void Delete(int32_t index);
  // The first name whose Name equals name, letter case ignored; -1 when none.
  int32_t IndexOfName(std::u16string_view name) const;

  // NAME records in collection order.
  void AppendRecords(std::vector<TRawRecord>& records) const;

 private:
  friend class TInternalName;
  void DeleteSameBuiltIn(const TInternalName& defined);

  TEncodeFormula& encoder_;
  TDecodeName decode_;
  std::vector<std::unique_ptr<TInternalName>> names_;
};

}  // namespace workbook
