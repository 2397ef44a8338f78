/*
 * Manages where the workbook stream's bytes go. OpenWrite picks a plain stream for versions before
 * Excel 5 and a Book or Workbook stream of an in-memory compound document otherwise, sent either
 * to a target stream set by the caller or to a named file. Close writes the result out and Abandon
 * drops it. Every read, write and seek goes through Output, which throws while nothing is open.
 */
#include "workbook/records/xls_stream.h"

#include <algorithm>

#include "platform/compound_file/compound_document.h"
#include "platform/compound_file/replacing_file.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/records/extra_objects.h"

namespace workbook {

TXLSStream::TXLSStream() = default;

// Destruction abandons: output not passed to Close is discarded, never saved.
TXLSStream::~TXLSStream() {
  Abandon();
}

void TXLSStream::OpenWrite(const std::u16string& file_name, TExcelVersion version) {
  // Any output still open is saved before the new one starts.
  Close();
  max_record_data_ = MaxRecordDataFor(version);
  if (version < xvExcel50) {
    if (target_stream_ != nullptr) {
      output_ = target_stream_;
    } else {
      // Like a compound document, the plain file is built in memory and put in place whole by
      // Close: a write that fails leaves no file, and a previous one as it was.
      if (file_name.empty()) throw rtl::Exception("Filename is missing");
      plain_file_ = std::make_unique<rtl::TMemoryStream>();
      document_path_ = rtl::Utf16ToUtf8(file_name);
      output_ = plain_file_.get();
    }
    return;
  }
  if (target_stream_ == nullptr) {
    if (file_name.empty()) throw rtl::Exception("Filename is missing");
    document_path_ = rtl::Utf16ToUtf8(file_name);
  } else {
    document_path_.clear();
  }
  auto document = std::make_unique<compound_file::TCompoundDocument>();
  // The extra objects' streams are created in the document before the workbook stream.
  if (extra_objects_ != nullptr) extra_objects_->WriteStreams(*document);
  rtl::TStream& workbook = document->CreateStream(version == xvExcel50 ? u"Book" : u"Workbook");
  document_ = std::move(document);
  output_ = &workbook;
}

void TXLSStream::ReserveOutput(int64_t bytes) {
  // Only output this object built in memory is reserved, never a caller's target stream written to
  // directly.
  if (document_ == nullptr && plain_file_ == nullptr) return;
  if (auto* memory = dynamic_cast<rtl::TMemoryStream*>(output_)) memory->Reserve(bytes);
}

void TXLSStream::Close() {
  encrypting_ = false;
  // Taken out first, so that everything is released also when saving fails.
  std::unique_ptr<compound_file::TCompoundDocument> document = std::move(document_);
  const std::unique_ptr<rtl::TMemoryStream> plain_file = std::move(plain_file_);
  const std::string path = std::move(document_path_);
  // A moved-from string is left in an unspecified state, so it is cleared explicitly.
  document_path_.clear();
  rtl::TStream* target = target_stream_;
  output_ = nullptr;
  if (plain_file != nullptr) {
    // The plain file is written to the path whole, through WriteReplacingFile.
    compound_file::WriteReplacingFile(path, [&](rtl::TStream& sink) {
      const std::span<const uint8_t> bytes = plain_file->Bytes();
      sink.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    });
    return;
  }
  if (document == nullptr) return;
  if (target != nullptr) {
    document->SaveToStream(*target);
  } else {
    document->SaveToFile(path);
  }
}

void TXLSStream::Abandon() noexcept {
  encrypting_ = false;
  document_.reset();
  plain_file_.reset();
  document_path_.clear();
  output_ = nullptr;
}

rtl::TStream& TXLSStream::Output() {
  if (output_ == nullptr) throw rtl::EWriteError("The workbook stream is not open");
  return *output_;
}

int32_t TXLSStream::WriteRaw(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  Output().WriteBuffer(buffer, count);
  return count;
}

int64_t TXLSStream::Seek(int64_t offset, uint16_t origin) {
  // Origins beyond soEnd are ignored and return 0 without moving.
  if (origin > rtl::soEnd) return 0;
  return Output().Seek(offset, static_cast<rtl::TSeekOrigin>(origin));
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
  // Only the bytes actually read are stepped back over. Fewer than 4 give id 0, the same result as
  // a record whose id is 0.
  if (got > 0) Output().Seek(-got, rtl::soCurrent);
  return got == 4 ? rtl::LoadLE16(header) : 0;
}

}  // namespace workbook
