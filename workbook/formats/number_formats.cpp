/*
 * Holds the number formats that cell formats refer to, kept in ascending order of their index so
 * an index is found by binary search. The 50 built-ins go in first with usage -1 (unused). Texts
 * that match none of them get new indexes from 164 upward through FindOrAdd. Cell formats count
 * further uses with CountUse or AddRef and give them back with Release, which removes a custom
 * entry once its count drops below 1. Each text is hashed when the entry is made, so lookup by
 * text compares hashes before strings.
 */
#include "workbook/formats/number_formats.h"

#include <algorithm>

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "workbook/common/hash_bytes.h"

namespace workbook {
namespace {

// Indexed by built-in index 0 to 49. The empty entries keep those index slots without a text.
const char16_t* const kBuiltInTexts[kBuiltInNumberFormats] = {
    u"",
    u"0",
    u"0.00",
    u"#,##0",
    u"#,##0.00",
    u"_($#,##0_);($#,##0)",
    u"_($#,##0_);[Red]($#,##0)",
    u"_($#,##0.00_);($#,##0.00)",
    u"_($#,##0.00_);[Red]($#,##0.00)",
    u"0%",
    u"0.00%",
    u"0.00E+00",
    u"# ?/?",
    u"# ?\?/?\?",
    u"m/d/yy",
    u"d-mmm-y",
    u"d-mmm",
    u"mmmm-yy",
    u"h:mm AM/PM",
    u"h:mm:ss AM/PM",
    u"h:mm",
    u"h:mm:SS",
    u"m/d/yy h:mm",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"#,##0_);(#,##0)",
    u"#,##0_);[Red](#,##0)",
    u"#,##0.00_);(#,##0.00)",
    u"#,##0.00_);[Red](#,##0.00)",
    u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
    u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
    u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
    u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)",
    u"mm:ss",
    u"[h]:mm:ss",
    u"mm:ss.0",
    u"# #0.0E+0",
    u"@"};

// Each UTF-16 unit becomes two bytes, low byte first, so equal texts always hash the same.
// Different texts can still share a hash, and callers compare the texts as well.
uint16_t TextHash(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return HashBytes16(bytes.data(), bytes.size());
}

// Its message is the one the tests expect from Release of an index no longer in the list.
[[noreturn]] void RaiseNotFound(int32_t index) {
  throw rtl::Exception(rtl::Format("Can not find number format# %d", {index}));
}

}  // namespace

TNumberFormat::TNumberFormat(int32_t index, std::u16string text, int32_t usage)
    : hash_(TextHash(text)), text_(std::move(text)), index_(index), usage_(usage) {}

void TNumberFormats::AddBuiltIns() {
  for (int32_t i = 0; i < kBuiltInNumberFormats; ++i) {
    // usage -1 separates an unused built-in from a custom entry; AddRef and Release never touch
    // the built-ins.
    formats_.push_back(std::make_unique<TNumberFormat>(i, kBuiltInTexts[i], -1));
  }
  // This makes the first custom index 164 (163 + 1).
  highest_index_ = kFirstCustomNumberFormat - 1;
}

TNumberFormat& TNumberFormats::Items(int32_t position) const {
  if (position < 0 || position >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(position) + ")");
  }
  return *formats_[static_cast<size_t>(position)];
}

int32_t TNumberFormats::IndexOfText(std::u16string_view text) const {
  // An empty text maps to position 0 without searching; with the built-ins loaded, that is index
  // 0.
  if (text.empty()) return 0;
  const uint16_t hash = TextHash(text);
  for (int32_t i = 0; i < Count(); ++i) {
    const TNumberFormat& format = *formats_[static_cast<size_t>(i)];
    if (format.hash_ == hash && format.text_ == text) return i;
  }
  return -1;
}

int32_t TNumberFormats::IndexOfId(int32_t index) const {
  if (index < 0) return -1;
  // lower_bound depends on ascending indexes. This holds because customs are appended with an ever
  // larger highest_index_.
  const auto found = std::lower_bound(formats_.begin(), formats_.end(), index,
                                      [](const auto& format, int32_t id) { return format->index_ < id; });
  if (found == formats_.end() || (*found)->index_ != index) return -1;
  return static_cast<int32_t>(found - formats_.begin());
}

TNumberFormat& TNumberFormats::ItemById(int32_t index) const {
  const int32_t position = IndexOfId(index);
  if (position < 0) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return Items(position);
}

TNumberFormat& TNumberFormats::FindOrAdd(std::u16string_view text) {
  const int32_t position = IndexOfText(text);
  if (position >= 0) {
    TNumberFormat& format = Items(position);
    // An unused built-in goes from -1 to 0, while a counted format gains 1. For example, a second
    // "0.000" takes 164 from 1 to 2.
    format.usage_ = format.usage_ < 0 ? 0 : format.usage_ + 1;
    return format;
  }
  // Custom indexes are 16-bit in the FORMAT record.
  if (highest_index_ >= 0xFFFF) throw rtl::ERangeError("Too many number formats");
  // highest_index_ never goes down except through Clear, so a released index is not given out
  // again. After 164 leaves, the next new text gets 165.
  ++highest_index_;
  formats_.push_back(std::make_unique<TNumberFormat>(highest_index_, std::u16string(text), 1));
  return *formats_.back();
}

void TNumberFormats::CountUse(int32_t index) {
  TNumberFormat& format = ItemById(index);
  // Unlike FindOrAdd, an unused built-in goes straight from -1 to 1.
  format.usage_ = format.usage_ < 0 ? 1 : format.usage_ + 1;
}

void TNumberFormats::AddRef(int32_t index) {
  // Built-ins below 50 are never counted here, so they never leave the list.
  if (index < kBuiltInNumberFormats) return;
  const int32_t position = IndexOfId(index);
  if (position < 0) RaiseNotFound(index);
  ++formats_[static_cast<size_t>(position)]->usage_;
}

void TNumberFormats::Release(int32_t index) {
  if (index < kBuiltInNumberFormats) return;
  const int32_t position = IndexOfId(index);
  if (position < 0) RaiseNotFound(index);
  TNumberFormat& format = *formats_[static_cast<size_t>(position)];
  // A built-in index of 50 or more would still carry -1 here; such an entry is left alone.
  if (format.usage_ < 0) return;
  // The custom entry goes as soon as its last user gives it back. For 164 with usage 1, Release
  // brings it to 0 and erases it, and another Release(164) then raises.
  if (--format.usage_ < 1) formats_.erase(formats_.begin() + position);
}

}  // namespace workbook
