#pragma once
// TQVXSmallBlobPage: one page of small BLOB values. The data part holds a uint16 item count and
// then the items without gaps, each a 22-byte header (uint16 item number, int32 block count,
// int64 stored length L, int64 BLOB size) followed by its L bytes. Item numbers stay with their
// values when other items move.
//
// The page comes from the file: a walk checks each item against the data part before any item
// is used, and a page whose items do not fit raises "Damaged blob page %d" (20344). The page
// remembers what the walk found until its bytes change (TQVXPage::CheckedLayout), so that
// reading every item of a page walks it once, not once per item.

#include <cstdint>
#include <vector>

#include "engine/disk/blob_reference.h"
#include "engine/storage/page.h"

namespace qvx {

class TQVXSmallBlobPage {
 public:
  static constexpr int32_t kCountSize = 2;
  static constexpr int32_t kItemHeaderSize = 22;

  explicit TQVXSmallBlobPage(TQVXPage& page) : page_(page) {}

  uint16_t GetItemCount() const;
  void SetItemCount(uint16_t count);
  // Whether the page holds sound items and one with this number.
  bool IsSoundWithItem(uint16_t item_no) const;

  // "Invalid blob field ID" (20172) when every number is taken.
  uint16_t NewItemNo() const;
  // Where a new item goes: the offset after the items (the bytes in use) and a free number.
  struct TPlace {
    int32_t offset = 0;
    uint16_t item_no = 0;
  };
  TPlace PlaceForNewItem() const;
  // Adds the value at the end of the items; the caller made sure it fits.
  void AddItem(const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref);
  void AddItem(const TQVXCachedBlob& blob, TQVXBlobRef& blob_ref) {
    AddItem(TQVXBlobBytes::Of(blob), blob_ref);
  }
  // The same at a place PlaceForNewItem gave, the page unchanged since.
  void AddItemAt(const TPlace& place, const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref);
  // "Cannot find blob field" (20171) for a number not on the page.
  void DeleteItem(const TQVXBlobRef& blob_ref, int32_t& freed_size);
  // False when the number is not on the page; the cached value is then untouched.
  bool ReadItem(TQVXCachedBlob& blob, const TQVXBlobRef& blob_ref) const;
  // The same into bytes (resized to the stored length, their room kept from an earlier read),
  // block_count and blob_size; false leaves all three untouched.
  bool ReadItemBytes(const TQVXBlobRef& blob_ref, std::vector<uint8_t>& bytes, int32_t& block_count,
                     int64_t& blob_size) const;

 private:
  // Offset of the (first) item with the number, or -1; end_offset receives the offset after the
  // items.
  int32_t FindItem(uint16_t item_no, int32_t& end_offset) const;
  // The items as the last check of the page found them, checked anew when the page changed since.
  const TQVXPage::TCheckedLayout& Layout() const;
  const TQVXPage::TCheckedLayout& CheckLayout() const;
  int64_t ItemLength(int32_t offset) const;
  [[noreturn]] void RaiseDamaged() const;

  TQVXPage& page_;
};

}  // namespace qvx
