/*
 * Holds the workbook-wide drawing group: the picture store, the default properties and menu
 * colours, and one entry per sheet drawing listing the shape id blocks it uses. Drawings register
 * to get a drawing id and their first block, take further blocks through AddShapeIdBlock, mark
 * their entry changed when edited, and unregister when destroyed. Loading attaches drawings to the
 * entries read from the file without marking them changed. WriteRecords first refreshes the
 * changed entries from their drawings through UpdateDGG, then writes everything as one
 * MSODRAWINGGROUP.
 */
#include "workbook/drawing/escher_group.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_system.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/escher_bytes.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

TEscherGroup::TEscherGroup() = default;

TEscherGroup::~TEscherGroup() = default;

TMSOPicture& TEscherGroup::Add() {
  // The counter only grows, so no two pictures added here get the same value, even after
  // deletions.
  pictures_.push_back(std::make_unique<TMSOPicture>(pictures_, next_picture_id_++));
  return *pictures_.back();
}

// Every later picture moves down one place.
void TEscherGroup::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw EXLSError("Picture index out of range");
  pictures_.erase(pictures_.begin() + index);
}

// A linear search that returns null when no entry holds the id.
TDGGData* TEscherGroup::Entry(uint32_t drawing_id) {
  for (const auto& entry : dgg_.entries) {
    if (entry->drawing_id == drawing_id) return entry.get();
  }
  return nullptr;
}

void TEscherGroup::RegisterDrawing(TRegisteredDrawing& drawing, uint32_t& drawing_id,
                                   uint32_t& first_shape_id) {
  // Only the first registration in a group that has no entries and no default properties seeds the
  // defaults; a group loaded with its own properties keeps them.
  if (dgg_.entries.empty() && default_properties_.Count() == 0) {
    default_properties_.AddValue(0x00BF, 0x00080008);
    default_properties_.AddValue(0x0181, 0x08000041);
    default_properties_.AddValue(0x01C0, 0x08000040);
    default_properties_.UpdateCount();
    split_menu_colors_ = {0x0800000D, 0x0800000C, 0x08000017, 0x100000F7};
    dgg_.saved_shape_count = 1;
  }
  // The lowest id that no entry holds, so that an id freed by a deleted sheet is taken again
  // and no two drawings ever share one.
  drawing_id = 1;
  while (Entry(drawing_id) != nullptr) ++drawing_id;
  auto entry = std::make_unique<TDGGData>();
  entry->drawing_id = drawing_id;
  entry->drawing = &drawing;
  entry->changed = true;
  // Each new block starts kShapeIdBlock above the last one issued, so a block never overlaps an
  // earlier one.
  first_shape_id = NextShapeIdBlock();
  entry->blocks.push_back(first_shape_id);
  // Usage stays 0 until UpdateDGG copies the real count from the drawing.
  entry->used.push_back(0);
  dgg_.entries.push_back(std::move(entry));
  ++dgg_.saved_drawing_count;
}

void TEscherGroup::RegisterLoadedDrawing(TRegisteredDrawing& drawing, uint32_t drawing_id) {
  if (TDGGData* entry = Entry(drawing_id)) {
    entry->drawing = &drawing;
    // An unchanged entry keeps the blocks and usage read from the file when UpdateDGG runs.
    entry->changed = false;
    return;
  }
  auto entry = std::make_unique<TDGGData>();
  entry->drawing_id = drawing_id;
  entry->drawing = &drawing;
  dgg_.entries.push_back(std::move(entry));
  // The count is only ever raised here: a file that claims 3 drawings but has 2 entries keeps 3.
  dgg_.saved_drawing_count =
      std::max<uint32_t>(dgg_.saved_drawing_count, static_cast<uint32_t>(dgg_.entries.size()));
}

void TEscherGroup::MarkDrawingChanged(uint32_t drawing_id) {
  TDGGData* entry = Entry(drawing_id);
  // Called whenever a registered drawing is edited; an id without an entry is an error.
  if (entry == nullptr) throw EXLSError("Can not update FIDCL for DgId #" + std::to_string(drawing_id));
  entry->changed = true;
}

void TEscherGroup::UnregisterDrawing(uint32_t drawing_id) {
  auto found = std::find_if(dgg_.entries.begin(), dgg_.entries.end(),
                            [&](const auto& entry) { return entry->drawing_id == drawing_id; });
  if (found == dgg_.entries.end())
    throw EXLSError("Can not delete FIDCL for DgId #" + std::to_string(drawing_id));
  dgg_.entries.erase(found);
  // The count stops at 0 rather than wrapping.
  if (dgg_.saved_drawing_count > 0) --dgg_.saved_drawing_count;
}

uint32_t TEscherGroup::AddShapeIdBlock(uint32_t drawing_id) {
  TDGGData* entry = Entry(drawing_id);
  if (entry == nullptr) throw EXLSError("Can not update FIDCL for DgId #" + std::to_string(drawing_id));
  const uint32_t block = NextShapeIdBlock();
  entry->blocks.push_back(block);
  entry->used.push_back(0);
  entry->changed = true;
  return block;
}

uint32_t TEscherGroup::NextShapeIdBlock() {
  // The check leaves room for the whole new block. With a block size of B, the new block starts at
  // last_block_ + B, and its last id, last_block_ + 2B - 1, still fits in 32 bits.
  if (last_block_ > UINT32_MAX - 2 * kShapeIdBlock) throw EXLSError("Too many shape ids");
  last_block_ += kShapeIdBlock;
  return last_block_;
}

uint32_t TEscherGroup::RandomWord() {
  if (!text_ids_) {
    // A generator that was set earlier is kept. Only when none is set does this install one that
    // reads 4 bytes from the system's random source as a little-endian word.
    text_ids_ = [] {
      uint8_t bytes[4];
      rtl::PosixFileSystem().FillRandom(bytes, sizeof bytes);
      return rtl::LoadLE32(bytes);
    };
  }
  return text_ids_();
}

uint32_t TEscherGroup::NextTextId() {
  // Text ids fall in the range 0 to 65534.
  return RandomWord() % 65535;
}

std::array<uint8_t, 16> TEscherGroup::NewGuid() {
  std::array<uint8_t, 16> guid;
  for (size_t i = 0; i < guid.size(); i += 4) rtl::StoreLE32(&guid[i], RandomWord());
  // Version 4 in the high nibble of the third field (stored little-endian), variant 10 in the
  // first byte of the fourth.
  guid[7] = static_cast<uint8_t>((guid[7] & 0x0F) | 0x40);
  guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);
  return guid;
}

void TEscherGroup::ClearUsageMarks() {
  // Clears every mark so that each drawing's MarkUsedPictures can set just the used ones.
  for (const auto& picture : pictures_) picture->SetUsageMark(0);
}

void TEscherGroup::UpdateDGG() {
  // Adds ShapeCount() + 1 (the root group) for every entry with an attached drawing, changed or
  // not.
  uint32_t shapes = 0;
  for (const auto& entry : dgg_.entries) {
    TRegisteredDrawing* drawing = entry->drawing;
    if (drawing == nullptr) continue;
    shapes += static_cast<uint32_t>(drawing->ShapeCount()) + 1;
    if (!entry->changed) continue;
    // Every block but the last is used up; the last holds the ids below the next free one.
    entry->blocks = drawing->Blocks();
    // For example, blocks at B and 2B with next free id 2B + 5 give usage counts of B and 5.
    entry->used.assign(entry->blocks.size(), kShapeIdBlock);
    if (!entry->blocks.empty()) entry->used.back() = drawing->NextFreeShapeId() - entry->blocks.back();
    // The maximum is only raised, so a value from loading or from another drawing survives.
    dgg_.max_shape_id = std::max(dgg_.max_shape_id, drawing->NextFreeShapeId());
  }
  dgg_.saved_shape_count = shapes;
}

void TEscherGroup::WriteRecords(TRecordWriter& writer) {
  UpdateDGG();
  uint32_t clusters = 0;
  for (const auto& entry : dgg_.entries) clusters += static_cast<uint32_t>(entry->blocks.size());
  int64_t store = 0;
  for (const auto& picture : pictures_) store += picture->BseSize();
  // The container length is summed from every part written below: the fixed headers and fields, 8
  // bytes per cluster, the store, the kept records, the colours, and the store header when there
  // are pictures. A change to what is written needs the same change here.
  const int64_t length = 40 + default_properties_.DataSize() + 8 * static_cast<int64_t>(clusters) + store +
                         kept_.DataSize() + 4 * static_cast<int64_t>(split_menu_colors_.size()) +
                         (color_mru_.empty() ? 0 : 8 + 4 * static_cast<int64_t>(color_mru_.size())) +
                         (pictures_.empty() ? 0 : 8);
  // Leaves room for the 8-byte container header within a 32-bit total.
  if (length > static_cast<int64_t>(UINT32_MAX) - 8) throw EXLSError("Pictures too large for one workbook");

  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(length + 8));
  TByteBuilder out(bytes);
  out.Header(0xF, 0, kEscherDggContainer, static_cast<uint32_t>(length));
  out.Header(0, 0, kEscherDgg, 16 + 8 * clusters);
  out.DWord(dgg_.max_shape_id)
      .DWord(clusters + 1)
      .DWord(dgg_.saved_shape_count)
      .DWord(dgg_.saved_drawing_count);
  for (const auto& entry : dgg_.entries) {
    // Writes one cluster (drawing id and used count) per block, in entry order.
    for (size_t i = 0; i < entry->blocks.size(); ++i) out.DWord(entry->drawing_id).DWord(entry->used[i]);
  }
  if (!pictures_.empty()) {
    // The instance holds the picture count. WriteBSE appends to the same vector the builder writes
    // to, so the order of calls here is the order of the bytes in the record.
    out.Header(0xF, static_cast<uint16_t>(pictures_.size()), kEscherBStoreContainer,
               static_cast<uint32_t>(store));
    for (const auto& picture : pictures_) picture->WriteBSE(bytes);
  }
  default_properties_.WriteToBuffer(bytes, true);
  kept_.WriteToBuffer(bytes);
  if (!color_mru_.empty()) {
    out.Header(0, static_cast<uint16_t>(color_mru_.size()), kEscherColorMru,
               4 * static_cast<uint32_t>(color_mru_.size()));
    for (const uint32_t colour : color_mru_) out.DWord(colour);
  }
  out.Header(0, static_cast<uint16_t>(split_menu_colors_.size()), kEscherSplitMenuColors,
             4 * static_cast<uint32_t>(split_menu_colors_.size()));
  for (const uint32_t colour : split_menu_colors_) out.DWord(colour);

  // The whole group goes out through BeginContinuable and Finish as one MSODRAWINGGROUP, however
  // long it is.
  writer.BeginContinuable(kIdMsoDrawingGroup);
  writer.Bytes(bytes.data(), bytes.size());
  writer.Finish();
}

}  // namespace workbook
