#pragma once
// A workbook's model for tests: fonts, cell formats and sheets with one first sheet, and a record
// stream that writes plain records into memory.

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "workbook/common/testing/raised_message.h"
#include "workbook/records/record_writer.h"
#include "workbook/records/xls_stream.h"
#include "workbook/sheets/sheets.h"

namespace workbook::testing {

struct TestBook {
  TXFonts fonts;
  TCellFormats formats{fonts};
  TSheets sheets{formats};
  TestBook() { sheets.Add(0); }
  TSheet& First() { return sheets.Items(0); }
};

// A record writer over the workbook stream of an Excel 97 document in memory.
struct RecordOut {
  rtl::TMemoryStream target;
  TXLSStream stream;
  bool opened = Open();
  TRecordWriter writer{stream};

  bool Open() {
    stream.SetTargetStream(&target);
    stream.OpenWrite(u"", xvExcel97);
    return true;
  }
  // Everything written so far, read back through the stream.
  std::vector<uint8_t> Bytes() {
    writer.Flush();
    const int64_t end = stream.Seek(0, 2);
    stream.Seek(0, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 2);
    return bytes;
  }
};

struct Record {
  uint16_t id;
  std::vector<uint8_t> body;
};

inline std::vector<Record> ParseRecords(const std::vector<uint8_t>& bytes) {
  std::vector<Record> records;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const uint16_t id = rtl::LoadLE16(&bytes[at]);
    const uint16_t length = rtl::LoadLE16(&bytes[at + 2]);
    if (at + 4 + length > bytes.size()) break;
    records.push_back({id, std::vector<uint8_t>(bytes.begin() + at + 4, bytes.begin() + at + 4 + length)});
    at += 4 + length;
  }
  return records;
}

}  // namespace workbook::testing
