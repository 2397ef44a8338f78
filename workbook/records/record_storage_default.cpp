/*
 * Manages a record list built from a template that starts in a default list and moves into the
 * base record list in template order. A map from id to the live record lets the accessors work on
 * a record before and after it moves. AddDefault builds the template and registers each record in
 * the map. TakeOver moves the template prefix up to a requested id and re-points the map through
 * MoveDefault, and LoadDefaults moves the rest. Emptied slots stay as nullptr in the default list,
 * and DefaultCount skips them.
 */
#include "workbook/records/record_storage_default.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "workbook/records/record_ids.h"

namespace workbook {

TRawRecord& TRecordStorageDefault::AddDefault(uint16_t id, uint16_t length) {
  auto record = std::make_unique<TRawRecord>();
  record->id = id;
  record->body.assign(length, 0);
  // A later default with the same id replaces this map entry, so Reference reaches only the last
  // one added.
  references_[id] = record.get();
  defaults_.push_back(std::move(record));
  return *defaults_.back();
}

TRawRecord& TRecordStorageDefault::AddDefaultWord(uint16_t id, uint16_t value) {
  TRawRecord& record = AddDefault(id, 2);
  rtl::StoreLE16(record.body.data(), value);
  return record;
}

void TRecordStorageDefault::LoadDefaults() {
  // Records taken over earlier stay: they precede every template record still in the default
  // list, so appending the rest keeps template order, and no reference is left dangling.
  for (auto& slot : defaults_) {
    if (slot) Records().push_back(std::move(slot));
  }
  // Every slot is null or moved by now, so dropping them all loses nothing.
  defaults_.clear();
}

int32_t TRecordStorageDefault::DefaultCount() const {
  return static_cast<int32_t>(
      std::count_if(defaults_.begin(), defaults_.end(), [](const auto& slot) { return slot != nullptr; }));
}

void TRecordStorageDefault::Clear() {
  TBaseRecordStorage::Clear();
  defaults_.clear();
  references_.clear();
}

TRawRecord* TRecordStorageDefault::Reference(uint16_t id) const {
  const auto found = references_.find(id);
  return found == references_.end() ? nullptr : found->second;
}

void TRecordStorageDefault::SetDefaultRecord(uint16_t id, std::span<const uint8_t> data) {
  // Any id with low byte 9 folds to kIdBof, so 0x0209 and 0x0809 both address the template's BOF
  // record.
  if ((id & 0xFF) == 0x09) id = kIdBof;
  // Placeholders are refused here because they go through SetPlaceholder, which takes no data.
  if (Reference(id) == nullptr || IsPlaceholder(id)) {
    throw rtl::Exception(rtl::Format("[int] Unknown default record %.4X", {static_cast<int>(id)}));
  }
  TakeOver(id, data, true);
}

void TRecordStorageDefault::SetPlaceholder(uint16_t id) {
  if (!IsPlaceholder(id) || Reference(id) == nullptr) {
    throw rtl::Exception(rtl::Format("[int] Unknown int. default record %.4X", {static_cast<int>(id)}));
  }
  TakeOver(id, {}, false);
}

void TRecordStorageDefault::MoveDefault(TRawRecord& record) {
  const auto found = references_.find(record.id);
  if (found == references_.end()) {
    throw rtl::Exception(
        rtl::Format("[int] Unknown move default record %.4X", {static_cast<int>(record.id)}));
  }
  // Only the map's pointer changes; the record stays owned by whichever list holds it.
  found->second = &record;
}

void TRecordStorageDefault::TakeOver(uint16_t id, std::span<const uint8_t> data, bool with_data) {
  // An id already in the record list is overwritten in place, and nothing else moves.
  for (auto& record : Records()) {
    if (record->id != id) continue;
    if (with_data && data.size() != record->body.size()) {
      throw rtl::Exception("Size missmatch on default record");
    }
    if (with_data && !data.empty()) std::memcpy(record->body.data(), data.data(), data.size());
    return;
  }
  // Otherwise the first default slot holding this id marks the end of the prefix that moves.
  const auto last = std::find_if(defaults_.begin(), defaults_.end(),
                                 [&](const auto& slot) { return slot && slot->id == id; });
  if (last == defaults_.end()) {
    throw rtl::Exception(rtl::Format("Excpected default record %.4X not found.", {static_cast<int>(id)}));
  }
  if (with_data && data.size() != (*last)->body.size()) {
    // The body keeps the template's length: anything else would change the record's layout.
    throw rtl::Exception("Size missmatch on default record");
  }
  TRawRecord* moved = nullptr;
  // Every template record before the target moves too, in order, so the record list stays a prefix
  // of the template: taking over the 21st of 28 records moves 21. Null slots moved earlier and are
  // skipped.
  for (auto slot = defaults_.begin(); slot <= last; ++slot) {
    if (!*slot) continue;
    moved = slot->get();
    Records().push_back(std::move(*slot));
    MoveDefault(*moved);
  }
  // moved is the last non-null slot up to last, which is the target itself.
  if (with_data && !data.empty()) std::memcpy(moved->body.data(), data.data(), data.size());
}

std::span<uint8_t> TRecordStorageDefault::Body(uint16_t id) const {
  TRawRecord* record = Reference(id);
  if (record == nullptr) {
    throw rtl::Exception(rtl::Format("[int] Unknown default record %.4X", {static_cast<int>(id)}));
  }
  return record->body;
}

uint16_t TRecordStorageDefault::Word(uint16_t id, size_t offset) const {
  const std::span<uint8_t> body = Body(id);
  // An offset whose two bytes would pass the body's end reads 0 rather than raising: offset 1 on a
  // 2-byte body gives 0.
  return offset + 2 <= body.size() ? rtl::LoadLE16(body.data() + offset) : 0;
}

void TRecordStorageDefault::SetWord(uint16_t id, uint16_t value, size_t offset) {
  const std::span<uint8_t> body = Body(id);
  // A write whose two bytes would pass the body's end is skipped without raising.
  if (offset + 2 <= body.size()) rtl::StoreLE16(body.data() + offset, value);
}

}  // namespace workbook
