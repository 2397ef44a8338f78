/*
 * Routes a TRecordWriter into a workbook stream held in memory, so tests can read back what was
 * written as raw bytes or as records. The writer is built only after the stream is open for
 * writing, and Bytes flushes it before reading.
 */
#pragma once
// Test support: a record writer over a workbook stream held in memory, and the records it wrote.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/memory_stream.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"
#include "workbook/records/xls_stream.h"

namespace workbook::testing {

struct CapturedRecord {
  uint16_t id = 0;
  std::vector<uint8_t> body;
};

class RecordCapture {
 public:
  RecordCapture() {
    stream_.SetTargetStream(&target_);
    stream_.OpenWrite(u"", xvExcel97);
    writer_ = std::make_unique<TRecordWriter>(stream_);
  }
  ~RecordCapture() { stream_.Abandon(); }

  TRecordWriter& Writer() { return *writer_; }

  // The raw bytes written so far.
  std::vector<uint8_t> Bytes() {
    // Flushed first so that buffered records reach the stream; at the end the position is put back
    // at the end, so later writes append.
    writer_->Flush();
    const int64_t end = stream_.Seek(0, rtl::soEnd);
    stream_.Seek(0, rtl::soBeginning);
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    if (end > 0) stream_.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream_.Seek(0, rtl::soEnd);
    return bytes;
  }

  std::vector<CapturedRecord> Records() {
    const std::vector<uint8_t> bytes = Bytes();
    std::vector<CapturedRecord> records;
    size_t at = 0;
    // Each record is a 16-bit id and a 16-bit body length, then the body; fewer than 4 bytes left
    // at the end are ignored.
    while (at + 4 <= bytes.size()) {
      const uint16_t length = rtl::LoadLE16(&bytes[at + 2]);
      records.push_back({rtl::LoadLE16(&bytes[at]),
                         std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + length))});
      at += 4 + length;
    }
    return records;
  }

 private:
  rtl::TMemoryStream target_;
  TXLSStream stream_;
  std::unique_ptr<TRecordWriter> writer_;
};

}  // namespace workbook::testing
