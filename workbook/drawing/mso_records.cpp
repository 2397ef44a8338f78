/*
 * Keeps OfficeArt records in the order they were read and writes them back byte for byte; DataSize
 * equals the number of bytes WriteToBuffer appends.
 */
#include "workbook/drawing/mso_records.h"

#include <algorithm>

namespace workbook {

void TMSORecords::Add(std::span<const uint8_t, 8> header, std::span<const uint8_t> body) {
  TRecord record;
  std::copy(header.begin(), header.end(), record.header.begin());
  // A container's header stands alone: its records follow as records of their own.
  if ((header[0] & 0xF) != 0xF) record.body.assign(body.begin(), body.end());
  records_.push_back(std::move(record));
}

int64_t TMSORecords::DataSize() const {
  int64_t size = 0;
  // A container counts only its 8-byte header: a container plus one 10-byte record gives 8 + 18 =
  // 26.
  for (const TRecord& record : records_) size += 8 + static_cast<int64_t>(record.body.size());
  return size;
}

void TMSORecords::WriteToBuffer(std::vector<uint8_t>& out) const {
  for (const TRecord& record : records_) {
    out.insert(out.end(), record.header.begin(), record.header.end());
    out.insert(out.end(), record.body.begin(), record.body.end());
  }
}

}  // namespace workbook
