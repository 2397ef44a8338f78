/*
 * Keeps a workbook's defined names as raw NAME record parts and writes them out as records. A
 * TInternalName holds the name bytes together with the definition's BIFF8 formula bytes. The name
 * bytes are a flags byte followed by 8-bit or UTF-16LE characters, or for a built-in a zero byte
 * and its code. Every change of the name bytes recomputes the lower-cased key that IndexOfName
 * compares. Definitions are encoded and decoded through the owning list, and setting a print area
 * or print titles removes an earlier name with the same built-in code and sheet.
 */
#include "workbook/formulas/internal_names.h"

#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/biff_strings.h"
#include "workbook/common/hex_text.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_encoder.h"

namespace workbook {
namespace {

// tArea3d in its reference, value and array classes.
constexpr uint8_t kArea3dIds[] = {0x3B, 0x5B, 0x7B};
constexpr uint8_t kRef3dReference = 0x3A;

std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace

// Texts of up to 3 bytes give an empty name, which covers the two-byte built-in form. A non-zero
// first byte means UTF-16LE pairs follow, and an odd trailing byte is dropped.
std::u16string TInternalName::Name() const {
  if (name_text_.size() <= 3) return {};
  std::u16string name;
  if (name_text_[0] != 0) {
    for (size_t i = 1; i + 1 < name_text_.size(); i += 2) {
      name += static_cast<char16_t>(rtl::LoadLE16(reinterpret_cast<const uint8_t*>(&name_text_[i])));
    }
  } else {
    for (size_t i = 1; i < name_text_.size(); ++i)
      name += static_cast<char16_t>(static_cast<uint8_t>(name_text_[i]));
  }
  return name;
}

// The key is rebuilt on every change so that lookups by name stay in step with the bytes.
void TInternalName::SetNameText(std::string text) {
  name_text_ = std::move(text);
  key_ = rtl::WideLowerCase(Name());
}

// The duplicate test compares lower-cased keys, so names that differ only in case clash; this
// name's own current key takes part too.
void TInternalName::SetName(std::u16string_view name) {
  if (name.size() < 3) throw EXLSError("Invalid name. Must be at least 3 characters");
  if (name.size() > 255) throw EXLSError("Invalid name. Must be at most 255 characters");
  if (owner_.IndexOfName(name) >= 0) {
    throw EXLSError("There is allready an area named " + rtl::Utf16ToUtf8(name));
  }
  SetNameText(WideStrToBiffBytes(name));
}

// Only the two-byte built-in form with a code below bnNone counts; anything else reads as bnNone.
TBuiltInName TInternalName::BuiltInName() const {
  if (name_text_.size() == 2 && static_cast<uint8_t>(name_text_[1]) < bnNone) {
    return static_cast<TBuiltInName>(name_text_[1]);
  }
  return bnNone;
}

// Codes above bnSheetTitle only clear the built-in flag and leave the name bytes as they were.
void TInternalName::SetBuiltInName(TBuiltInName code) {
  if (code > bnSheetTitle) {
    options_ &= static_cast<uint16_t>(~kNameBuiltIn);
    return;
  }
  options_ |= kNameBuiltIn;
  SetNameText(std::string{'\0', static_cast<char>(code)});
}

std::string TInternalName::Definition() const {
  if (formula_.empty()) return {};
  return owner_.decode_(formula_);
}

// The name bytes must exist first. The formula is replaced before the checks, so when a print area
// or print titles definition is not an area, the new bytes stay and the error follows.
// sheet_index_ becomes the encoder's last sheet index plus one.
void TInternalName::SetDefinition(std::string_view text) {
  if (name_text_.size() < 2) throw EXLSError("Name must be set before definition.");
  formula_ = owner_.encoder_.Encode(rtl::Utf8ToUtf16(text), 0, kMaxNameFormula);
  const TBuiltInName code = BuiltInName();
  if ((options_ & kNameBuiltIn) != 0 && (code == bnPrintArea || code == bnPrintTitles)) {
    if (!IsArea(true)) throw EXLSError("Name definition must be an area");
    sheet_index_ = static_cast<uint16_t>(owner_.encoder_.LastSheetIndex() + 1);
    owner_.DeleteSameBuiltIn(*this);
  }
}

// One tArea3d token is 11 bytes: the id, a sheet word, two row words and two column words. With
// allow_two, 23 bytes that have reference-class tArea3d at offsets 0 and 11 also count.
bool TInternalName::IsArea(bool allow_two) const {
  if (formula_.size() == 11) {
    for (uint8_t id : kArea3dIds) {
      if (formula_[0] == id) return true;
    }
  }
  return allow_two && formula_.size() == 23 && formula_[0] == 0x3B && formula_[11] == 0x3B;
}

// A reference-class tRef3d of 7 bytes: the id, a sheet word, a row word and a column word.
bool TInternalName::IsCell() const {
  return formula_.size() == 7 && formula_[0] == kRef3dReference;
}

// A single cell reads as a one-cell area: Row2 shares offset 3 with Row1, and Col2 shares offset 5
// with Col1. The two-area form and any other formula raise.
size_t TInternalName::PartOffset(size_t area_offset, size_t cell_offset) const {
  if (IsArea(false)) return area_offset;
  if (IsCell()) return cell_offset;
  throw EXLSError("Name is not of requested type.");
}

int32_t TInternalName::ExtSheet() const {
  if (!IsArea(false) && !IsCell()) return -1;
  return rtl::LoadLE16(&formula_[1]);
}
int32_t TInternalName::Row1() const {
  return rtl::LoadLE16(&formula_[PartOffset(3, 3)]);
}
int32_t TInternalName::Row2() const {
  return rtl::LoadLE16(&formula_[PartOffset(5, 3)]);
}
int32_t TInternalName::Col1() const {
  return rtl::LoadLE16(&formula_[PartOffset(7, 5)]);
}
int32_t TInternalName::Col2() const {
  return rtl::LoadLE16(&formula_[PartOffset(9, 5)]);
}
void TInternalName::SetRow1(int32_t v) {
  rtl::StoreLE16(&formula_[PartOffset(3, 3)], static_cast<uint16_t>(v));
}
void TInternalName::SetRow2(int32_t v) {
  rtl::StoreLE16(&formula_[PartOffset(5, 3)], static_cast<uint16_t>(v));
}
void TInternalName::SetCol1(int32_t v) {
  rtl::StoreLE16(&formula_[PartOffset(7, 5)], static_cast<uint16_t>(v));
}
void TInternalName::SetCol2(int32_t v) {
  rtl::StoreLE16(&formula_[PartOffset(9, 5)], static_cast<uint16_t>(v));
}

std::string TInternalName::NameDefHex() const {
  return Hex(formula_);
}

void TInternalName::SetNameDefHex(std::string_view hex) {
  TDynByteArray bytes = HexToBytes(hex);
  if (bytes.size() > kMaxNameFormula) throw EXLSError("Name definition longer than 512 bytes");
  formula_ = std::move(bytes);
}

std::string TInternalName::NameNameHex() const {
  return Hex(std::span(reinterpret_cast<const uint8_t*>(name_text_.data()), name_text_.size()));
}

// 1 + 2 * 255 = 511 bytes, that is, the flags byte and 255 two-byte characters. No duplicate check
// runs on this path.
void TInternalName::SetNameNameHex(std::string_view hex) {
  const TDynByteArray bytes = HexToBytes(hex);
  // The record keeps the length in characters in one byte.
  if (bytes.size() > 1 + 2 * 255) throw EXLSError("Invalid name. Must be at most 255 characters");
  SetNameText(std::string(bytes.begin(), bytes.end()));
}

// Names without name bytes write no record. The 14-byte header keeps only the built-in bit of the
// options, and bytes 10 to 13 stay zero; the name bytes and then the formula bytes follow.
void TInternalName::AppendRecord(std::vector<TRawRecord>& records) const {
  if (name_text_.empty()) return;
  TRawRecord record{kIdName, std::vector<uint8_t>(14)};
  uint8_t* header = record.body.data();
  rtl::StoreLE16(header, options_ & kNameBuiltIn);
  header[2] = shortcut_;
  header[3] = static_cast<uint8_t>(BiffStrCharCount(name_text_));
  rtl::StoreLE16(header + 4, static_cast<uint16_t>(formula_.size()));
  rtl::StoreLE16(header + 6, reserved_);
  rtl::StoreLE16(header + 8, sheet_index_);
  record.body.insert(record.body.end(), name_text_.begin(), name_text_.end());
  record.body.insert(record.body.end(), formula_.begin(), formula_.end());
  records.push_back(std::move(record));
}

// Each name lives in its own heap object, so the reference returned stays valid as later names are
// added.
TInternalName& TInternalNames::Add() {
  names_.push_back(std::make_unique<TInternalName>(*this));
  return *names_.back();
}

TInternalName& TInternalNames::Items(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *names_[static_cast<size_t>(index)];
}

void TInternalNames::Delete(int32_t index) {
  Items(index);
  names_.erase(names_.begin() + index);
}

// Entries with an empty key, such as built-ins, never match.
int32_t TInternalNames::IndexOfName(std::u16string_view name) const {
  const std::u16string key = rtl::WideLowerCase(name);
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!names_[i]->key_.empty() && names_[i]->key_ == key) return static_cast<int32_t>(i);
  }
  return -1;
}

// Removes at most one other entry that has the same built-in code and sheet index, destroying that
// object; the name just defined stays.
void TInternalNames::DeleteSameBuiltIn(const TInternalName& defined) {
  for (size_t i = 0; i < names_.size(); ++i) {
    const TInternalName& other = *names_[i];
    if (&other != &defined && other.BuiltInName() == defined.BuiltInName() &&
        other.SheetIndex() == defined.SheetIndex()) {
      names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void TInternalNames::AppendRecords(std::vector<TRawRecord>& records) const {
  for (const auto& name : names_) name->AppendRecord(records);
}

}  // namespace workbook
