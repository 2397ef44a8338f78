#include "workbook/records/xls_stream.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/text_encoding.h"
#include "platform/compound_file/compound_document.h"
#include "workbook/records/extra_objects.h"

namespace workbook {

TXLSStream::TXLSStream() = default;

TXLSStream::~TXLSStream() { Abandon(); }

void TXLSStream::OpenWrite(const std::u16string& file_name, TExcelVersion version) {
  Close();
  max_record_data_ = MaxRecordDataFor(version);
  record_data_count_ = 0;
  split_limit_ = -1;
  if (version < xvExcel50) {
    if (target_stream_ != nullptr) {
      output_ = target_stream_;
    } else {
      owned_file_ = std::make_unique<rtl::TFileStream>(rtl::Utf16ToUtf8(file_name), rtl::fmCreate);
      output_ = owned_file_.get();
    }
    return;
  }
  if (target_stream_ == nullptr) {
    if (file_name.empty()) throw rtl::Exception("Filename is missing");
    document_path_ = rtl::Utf16ToUtf8(file_name);
  } else {
    document_path_.clear();
  }
  auto document = std::make_unique<storage::TCompoundDocument>();
  if (extra_objects_ != nullptr) extra_objects_->WriteStreams(*document);
  rtl::TStream& workbook = document->CreateStream(version == xvExcel50 ? u"Book" : u"Workbook");
  document_ = std::move(document);
  output_ = &workbook;
}

void TXLSStream::ReserveOutput(int64_t bytes) {
  if (document_ == nullptr) return;
  if (auto* memory = dynamic_cast<rtl::TMemoryStream*>(output_)) memory->Reserve(bytes);
}

void TXLSStream::Close() {
  // Taken out first, so that everything is released also when saving fails.
  std::unique_ptr<storage::TCompoundDocument> document = std::move(document_);
  const std::string path = std::move(document_path_);
  document_path_.clear();
  rtl::TStream* target = target_stream_;
  owned_file_.reset();
  output_ = nullptr;
  split_limit_ = -1;
  if (document == nullptr) return;
  if (target != nullptr) {
    document->SaveToStream(*target);
  } else {
    document->SaveToFile(path);
  }
}

void TXLSStream::Abandon() noexcept {
  document_.reset();
  document_path_.clear();
  owned_file_.reset();
  output_ = nullptr;
  split_limit_ = -1;
}

rtl::TStream& TXLSStream::Output() {
  if (output_ == nullptr) throw rtl::EWriteError("The workbook stream is not open");
  return *output_;
}

void TXLSStream::WriteHeader(uint16_t id, uint16_t length) {
  uint8_t header[4];
  rtl::StoreLE16(header, id);
  rtl::StoreLE16(header + 2, length);
  WriteRaw(header, 4);
}

int32_t TXLSStream::WriteRaw(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  Output().WriteBuffer(buffer, count);
  return count;
}

int32_t TXLSStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (InSplitMode()) {
    WriteSplit(static_cast<const uint8_t*>(buffer), count);
    return count;
  }
  WriteRaw(buffer, count);
  record_data_count_ += count;
  return count;
}

void TXLSStream::WriteWord(uint16_t value) {
  uint8_t bytes[2];
  rtl::StoreLE16(bytes, value);
  InSplitMode() ? Write(bytes, 2) : WriteRaw(bytes, 2);
}

void TXLSStream::WriteByte(uint8_t value) { InSplitMode() ? Write(&value, 1) : WriteRaw(&value, 1); }

void TXLSStream::WriteDWord(uint32_t value) {
  uint8_t bytes[4];
  rtl::StoreLE32(bytes, value);
  InSplitMode() ? Write(bytes, 4) : WriteRaw(bytes, 4);
}

void TXLSStream::WriteBiffStr(std::string_view s) {
  if (s.empty()) {
    WriteWord(0);
    return;
  }
  const size_t characters = s[0] == 1 ? (s.size() - 1) / 2 : s.size() - 1;
  if (characters > 0xFFFF || s.size() > static_cast<size_t>(INT32_MAX)) {
    throw rtl::ERangeError("A BIFF string holds at most 65535 characters");
  }
  WriteWord(static_cast<uint16_t>(characters));
  Write(s.data(), static_cast<int32_t>(s.size()));
}

void TXLSStream::WriteWideStr(std::u16string_view s) {
  if (s.size() > 0xFFFF) throw rtl::ERangeError("A BIFF string holds at most 65535 characters");
  WriteWord(static_cast<uint16_t>(s.size()));
  if (s.empty()) return;
  WriteByte(1);
  std::vector<uint8_t> bytes(2 * s.size());
  for (size_t i = 0; i < s.size(); ++i) rtl::StoreLE16(bytes.data() + 2 * i, s[i]);
  Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TXLSStream::WriteCellArea(uint32_t first, uint32_t second) {
  WriteWord(static_cast<uint16_t>(first));
  WriteWord(static_cast<uint16_t>(first >> 16));
  WriteWord(static_cast<uint16_t>(second));
  WriteWord(static_cast<uint16_t>(second >> 16));
}

int64_t TXLSStream::Seek(int64_t offset, uint16_t origin) {
  if (origin > rtl::soEnd) return 0;
  return Output().Seek(offset, static_cast<rtl::TSeekOrigin>(origin));
}

void TXLSStream::BeginSplitRecord(int32_t limit) {
  // The limit becomes a record's length field: it must fit 16 bits.
  if (limit < 1 || limit > 0xFFFF) throw rtl::ERangeError("Invalid split record limit");
  split_limit_ = limit;
  record_data_count_ = 0;
  split_header_position_ = GetPosition();
}

void TXLSStream::PatchLength(int64_t header_position, uint16_t length) {
  rtl::TStream& out = Output();
  out.Seek(header_position + 2, rtl::soBeginning);
  uint8_t bytes[2];
  rtl::StoreLE16(bytes, length);
  out.WriteBuffer(bytes, 2);
  out.Seek(0, rtl::soEnd);
}

void TXLSStream::WriteSplit(const uint8_t* buffer, int32_t count) {
  while (record_data_count_ + count > split_limit_) {
    PatchLength(split_header_position_, static_cast<uint16_t>(split_limit_));
    const int32_t fits = split_limit_ - record_data_count_;
    WriteRaw(buffer, fits);
    buffer += fits;
    count -= fits;
    split_header_position_ = GetPosition();
    WriteHeader(kContinueRecordId, 0);
    record_data_count_ = 0;
  }
  WriteRaw(buffer, count);
  record_data_count_ += count;
}

void TXLSStream::EndSplitRecord() {
  if (InSplitMode() && record_data_count_ > 0) {
    PatchLength(split_header_position_, static_cast<uint16_t>(record_data_count_));
  }
  split_limit_ = -1;
}

void TXLSStream::WriteRecord(uint16_t id, const void* data, int32_t size) {
  if (size < 0) throw rtl::ERangeError("Invalid record size");
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t piece = std::min(size, max_record_data_);
  WriteHeader(id, static_cast<uint16_t>(piece));
  WriteRaw(bytes, piece);
  int32_t done = piece;
  while (done < size) {
    piece = std::min(size - done, max_record_data_);
    WriteHeader(kContinueRecordId, static_cast<uint16_t>(piece));
    WriteRaw(bytes + done, piece);
    done += piece;
  }
  record_data_count_ += size;
}

int32_t TXLSStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  return Output().Read(buffer, count);
}

void TXLSStream::ReadHeader(uint16_t& id, uint16_t& length) {
  uint8_t header[4];
  Output().ReadBuffer(header, 4);
  id = rtl::LoadLE16(header);
  length = rtl::LoadLE16(header + 2);
}

uint16_t TXLSStream::PeekRecordId() {
  uint8_t header[4];
  const int32_t got = Read(header, 4);
  if (got > 0) Output().Seek(-got, rtl::soCurrent);
  return got == 4 ? rtl::LoadLE16(header) : 0;
}

}  // namespace workbook
