/*
 * Reads and changes a page of small BLOB items: a count, then the items packed without gaps. Every
 * lookup goes through FindItem. FindItem uses the layout the page remembers (one key per item,
 * item number << 16 | offset, sorted) while its count still matches, and otherwise walks and
 * checks the items anew in CheckLayout. SetItemCount makes the page forget that layout, so each
 * add or delete ends it, except that AddItemAt extends a layout that described the page just
 * before the add. DeleteItem moves the later items down over the freed bytes.
 */
#include "engine/disk/small_blob_page.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

uint16_t TQVXSmallBlobPage::GetItemCount() const {
  return rtl::LoadLE16(page_.GetData());
}
void TQVXSmallBlobPage::SetItemCount(uint16_t count) {
  rtl::StoreLE16(page_.GetData(), count);
  // Any change of the count, by AddItemAt or DeleteItem, ends the remembered layout, so the next
  // lookup walks the page again.
  page_.ForgetCheckedLayout();
}

void TQVXSmallBlobPage::RaiseDamaged() const {
  throw EQVXException(20344, "Damaged blob page %d", {page_.PageNo()});
}

int64_t TQVXSmallBlobPage::ItemLength(int32_t offset) const {
  return rtl::LoadLEInt64(page_.GetData() + offset + 6);
}

// Raises the damage error when a header or its L bytes would pass the data part. Example: a
// 100-byte data part, count 1, L = 80: the header at 2 fits (2 <= 78), but 80 > 100 - 22 - 2 = 76
// raises.
const TQVXPage::TCheckedLayout& TQVXSmallBlobPage::CheckLayout() const {
  const uint8_t* data = page_.GetData();
  const int32_t data_size = page_.GetDataSize();
  const uint16_t count = GetItemCount();
  TQVXPage::TCheckedLayout& layout = page_.LayoutToCheck();
  layout.items.clear();
  layout.items.reserve(count);
  int32_t offset = kCountSize;
  for (uint16_t i = 0; i < count; ++i) {
    if (offset > data_size - kItemHeaderSize) RaiseDamaged();
    const int64_t length = ItemLength(offset);
    if (length < 0 || length > data_size - kItemHeaderSize - offset) RaiseDamaged();
    layout.items.push_back(uint32_t{rtl::LoadLE16(data + offset)} << 16 | static_cast<uint32_t>(offset));
    offset += kItemHeaderSize + static_cast<int32_t>(length);
  }
  // Offsets grow along the walk, so the first item of a number sorts before its namesakes.
  std::sort(layout.items.begin(), layout.items.end());
  layout.end_offset = offset;
  layout.count = count;
  page_.SetLayoutChecked();
  return layout;
}

const TQVXPage::TCheckedLayout& TQVXSmallBlobPage::Layout() const {
  const TQVXPage::TCheckedLayout* known = page_.CheckedLayout();
  // The count is compared as well, so a layout remembered for another number of items is not used.
  if (known != nullptr && known->count == GetItemCount()) return *known;
  return CheckLayout();
}

int32_t TQVXSmallBlobPage::FindItem(uint16_t item_no, int32_t& end_offset) const {
  const TQVXPage::TCheckedLayout* layout = &Layout();
  const auto find = [&]() -> int32_t {
    end_offset = layout->end_offset;
    const std::vector<uint32_t>& items = layout->items;
    // A page that never lost an item numbers its items 0, 1, 2... in order.
    if (item_no < items.size() && (items[item_no] >> 16) == item_no &&
        (item_no == 0 || (items[item_no - 1] >> 16) != item_no)) {
      return static_cast<int32_t>(items[item_no] & 0xFFFF);
    }
    // Otherwise the keys sort by number and then offset, so the lower bound of item_no << 16 is
    // the namesake with the smallest offset. Example: with items 0 and 2 left after item 1 was
    // deleted, item 2 misses the fast path (2 is not below the size 2) and is found here.
    const auto at = std::lower_bound(items.begin(), items.end(), uint32_t{item_no} << 16);
    if (at == items.end() || (*at >> 16) != item_no) return -1;
    return static_cast<int32_t>(*at & 0xFFFF);
  };
  const int32_t offset = find();
  if (offset < 0) return offset;
  // The item about to be used must still be the one the check found, within the data part: a
  // page changed without telling (see TQVXPage::CheckedLayout) is checked anew instead.
  const int64_t length = ItemLength(offset);
  if (rtl::LoadLE16(page_.GetData() + offset) == item_no && length >= 0 &&
      length <= page_.GetDataSize() - kItemHeaderSize - offset) {
    return offset;
  }
  // The item moved or changed: the page is walked again, raising if it is damaged, and the lookup
  // is repeated on the fresh layout.
  layout = &CheckLayout();
  return find();
}

// Damage raised while walking the page answers false instead of an exception.
bool TQVXSmallBlobPage::IsSoundWithItem(uint16_t item_no) const {
  try {
    int32_t end = 0;
    return FindItem(item_no, end) >= 0;
  } catch (const EQVXException&) {
    return false;
  }
}

uint16_t TQVXSmallBlobPage::NewItemNo() const {
  // Start at the count: on a page that never lost an item that number is free at once.
  uint32_t candidate = GetItemCount();
  for (uint32_t tries = 0; tries <= 0xFFFF; ++tries) {
    // 0xFFFF is never given as a number; reaching it ends the search with the error. After 0xFFFE
    // the search wraps to 0, so numbers below the count are tried too.
    if (candidate == 0xFFFF) break;
    int32_t end = 0;
    if (FindItem(static_cast<uint16_t>(candidate), end) < 0) return static_cast<uint16_t>(candidate);
    candidate = candidate == 0xFFFE ? 0 : candidate + 1;
  }
  throw EQVXException(20172, "Invalid blob field ID");
}

TQVXSmallBlobPage::TPlace TQVXSmallBlobPage::PlaceForNewItem() const {
  // One walk finds the end of the items and whether the count, the number NewItemNo tries
  // first, is free; only a page that lost items looks further.
  TPlace place;
  place.item_no = GetItemCount();
  // When the count is free, FindItem has already written the end offset into place.offset.
  // Otherwise, or when the count is 0xFFFF and FindItem was not called, the lookup of 0xFFFF, a
  // number NewItemNo never gives, serves only to fetch the end offset.
  if (place.item_no == 0xFFFF || FindItem(place.item_no, place.offset) >= 0) {
    place.item_no = NewItemNo();
    FindItem(0xFFFF, place.offset);
  }
  return place;
}

void TQVXSmallBlobPage::AddItem(const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref) {
  AddItemAt(PlaceForNewItem(), blob, blob_ref);
}

void TQVXSmallBlobPage::AddItemAt(const TPlace& place, const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref) {
  const int32_t offset = place.offset;
  const uint16_t item_no = place.item_no;
  const int32_t length = blob.Size;
  if (offset + kItemHeaderSize + length > page_.GetDataSize()) RaiseDamaged();  // the caller checked the room
  uint8_t* item = page_.GetData() + offset;
  rtl::StoreLE16(item, item_no);
  rtl::StoreLEInt32(item + 2, blob.BlockCount);
  rtl::StoreLEInt64(item + 6, length);
  rtl::StoreLEInt64(item + 14, blob.BlobSize);
  if (length > 0) std::memcpy(item + kItemHeaderSize, blob.Data, static_cast<size_t>(length));
  blob_ref = {page_.PageNo(), item_no};
  // A layout checked before the item was added stays true with the item added to it, so that
  // filling a page walks it once.
  const TQVXPage::TCheckedLayout* known = page_.CheckedLayout();
  // Decided before SetItemCount, which makes the page forget its layout. The layout must end where
  // this item starts and hold the present count. The new key sorts after any namesake, since its
  // offset is past every other.
  const bool extend = known != nullptr && known->end_offset == offset && known->count == GetItemCount();
  SetItemCount(static_cast<uint16_t>(GetItemCount() + 1));
  page_.SetDirty(true);
  if (extend) {
    TQVXPage::TCheckedLayout& layout = page_.LayoutToCheck();
    const uint32_t key = uint32_t{item_no} << 16 | static_cast<uint32_t>(offset);
    layout.items.insert(std::upper_bound(layout.items.begin(), layout.items.end(), key), key);
    layout.end_offset = offset + kItemHeaderSize + length;
    layout.count = GetItemCount();
    page_.SetLayoutChecked();
  }
}

void TQVXSmallBlobPage::DeleteItem(const TQVXBlobRef& blob_ref, int32_t& freed_size) {
  int32_t end = 0;
  const int32_t offset = FindItem(blob_ref.ItemNo, end);
  if (offset < 0) throw EQVXException(20171, "Cannot find blob field");
  // The items after this one, up to end, move down by the header plus L; the last freed_size bytes
  // before end keep their old contents. With duplicate numbers only the first item goes.
  freed_size = kItemHeaderSize + static_cast<int32_t>(ItemLength(offset));
  uint8_t* data = page_.GetData();
  std::memmove(data + offset, data + offset + freed_size, static_cast<size_t>(end - offset - freed_size));
  SetItemCount(static_cast<uint16_t>(GetItemCount() - 1));
  page_.SetDirty(true);
}

bool TQVXSmallBlobPage::ReadItem(TQVXCachedBlob& blob, const TQVXBlobRef& blob_ref) const {
  int32_t end = 0;
  const int32_t offset = FindItem(blob_ref.ItemNo, end);
  if (offset < 0) return false;
  const uint8_t* item = page_.GetData() + offset;
  const auto length = static_cast<int32_t>(ItemLength(offset));
  TQVXValueBuffer data;
  if (length > 0) {
    data = TQVXValueBuffer(length);
    std::memcpy(data.Data(), item + kItemHeaderSize, static_cast<size_t>(length));
  }
  blob.BlockCount = rtl::LoadLEInt32(item + 2);
  blob.BlobSize = rtl::LoadLEInt64(item + 14);
  blob.Modified = false;
  blob.Data = std::move(data);
  return true;
}

bool TQVXSmallBlobPage::ReadItemBytes(const TQVXBlobRef& blob_ref, std::vector<uint8_t>& bytes,
                                      int32_t& block_count, int64_t& blob_size) const {
  int32_t end = 0;
  const int32_t offset = FindItem(blob_ref.ItemNo, end);
  if (offset < 0) return false;
  const uint8_t* item = page_.GetData() + offset;
  bytes.assign(item + kItemHeaderSize, item + kItemHeaderSize + ItemLength(offset));
  block_count = rtl::LoadLEInt32(item + 2);
  blob_size = rtl::LoadLEInt64(item + 14);
  return true;
}

}  // namespace qvx
