/*
 * Keeps records as separately owned heap objects in insertion order, so a reference from AddRecord
 * or Items stays valid while the vector grows, until Clear. Writing hands each record to
 * TRecordWriter in list order, and GetTotalSize counts one 4-byte header per record.
 */
#include "workbook/records/record_storage.h"

#include <cstring>
#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/records/record_writer.h"

namespace workbook {

TRawRecord& TBaseRecordStorage::AddRecord(uint16_t id, uint16_t length, const void* data) {
  auto record = std::make_unique<TRawRecord>();
  record->id = id;
  record->body.assign(length, 0);
  // The body is zero-filled first, so AddRecord(id, 3, nullptr) yields the body {0, 0, 0}, and
  // length 0 yields an empty body.
  if (data != nullptr && length > 0) std::memcpy(record->body.data(), data, length);
  records_.push_back(std::move(record));
  return *records_.back();
}

TRawRecord& TBaseRecordStorage::Items(int32_t index) {
  if (index < 0 || index >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *records_[static_cast<size_t>(index)];
}

const TRawRecord& TBaseRecordStorage::Items(int32_t index) const {
  // Reuses the checked non-const overload, so both overloads raise the same ERangeError.
  return const_cast<TBaseRecordStorage*>(this)->Items(index);
}

void TBaseRecordStorage::WriteRecord(int32_t index, TRecordWriter& writer) const {
  const TRawRecord& record = Items(index);
  writer.Record(record.id, record.body);
}

void TBaseRecordStorage::WriteRecords(TRecordWriter& writer) const {
  for (int32_t i = 0; i < Count(); ++i) WriteRecord(i, writer);
}

int64_t TBaseRecordStorage::GetTotalSize() const {
  int64_t total = 0;
  // The 4 covers the id word and the length word of one header; headers of CONTINUE pieces that a
  // long body gets when written are not counted.
  for (const auto& record : records_) total += record->Length() + 4;
  return total;
}

void TBaseRecordStorage::CopyTo(TBaseRecordStorage& other) const {
  // Appends deep copies after the records other already holds; other's list is not cleared first.
  for (const auto& record : records_) other.records_.push_back(std::make_unique<TRawRecord>(*record));
}

}  // namespace workbook
