#pragma once
// TNumberFormats: the number formats that cell formats refer to by index. The 50 built-in
// formats keep their published indexes 0 to 49; formats that formatting adds take the indexes
// the published format leaves to custom formats, from 164 on, and leave the list when their
// usage count falls below 1.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

inline constexpr int32_t kBuiltInNumberFormats = 50;
inline constexpr int32_t kFirstCustomNumberFormat = 164;

class TNumberFormat {
 public:
  TNumberFormat(int32_t index, std::u16string text, int32_t usage);

  uint16_t Hash() const { return hash_; }
  const std::u16string& Text() const { return text_; }
  int32_t Index() const { return index_; }
  int32_t Usage() const { return usage_; }
  bool IsUnusedBuiltIn() const { return usage_ < 0; }

 private:
  friend class TNumberFormats;
  uint16_t hash_;
  std::u16string text_;
  int32_t index_;
  int32_t usage_;  // -1: a built-in nothing uses
};

class TNumberFormats {
 public:
  TNumberFormats() = default;

  // Appends the 50 built-ins, unused.
  void AddBuiltIns();
  int32_t Count() const { return static_cast<int32_t>(formats_.size()); }
  // Raises rtl::ERangeError for a position outside the list.
  TNumberFormat& Items(int32_t position) const;
  // 0 for an empty text; else the position of the first format with exactly this text, or -1.
  int32_t IndexOfText(std::u16string_view text) const;
  // The position of the format with this index, or -1.
  int32_t IndexOfId(int32_t index) const;
  // Raises rtl::ERangeError for an index not in the list.
  TNumberFormat& ItemById(int32_t index) const;
  // An equal text counts one more use; else a new custom format with usage 1.
  TNumberFormat& FindOrAdd(std::u16string_view text);
  // One more use of the format with this index, built-ins included (an unused built-in becomes
  // used); raises rtl::ERangeError for an index not in the list.
  void CountUse(int32_t index);
  // Built-ins change nothing; a custom index not in the list raises
  // "Can not find number format# %d".
  void AddRef(int32_t index);
  void Release(int32_t index);
  void Clear() {
    formats_.clear();
    highest_index_ = 0;
  }

 private:
  std::vector<std::unique_ptr<TNumberFormat>> formats_;  // ascending indexes
  int32_t highest_index_ = 0;
};

}  // namespace workbook
