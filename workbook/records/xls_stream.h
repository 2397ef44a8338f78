#pragma once
// TXLSStream: the output channel of the workbook writer. It opens the target (a plain file or a
// caller's stream below Excel 5, else a new compound document with one workbook stream, saved
// to a file or into a caller's stream), writes BIFF records - a 4-byte header (id, body length)
// and the body - with a running count of body bytes, splits long records into CONTINUE records,
// writes BIFF strings and seeks back to patch what it wrote.
//
// A compound document is built in memory and written out by Close: to a file by replacing it
// only when the whole document is written, so a failed write never destroys the user's previous
// file. An output that is dropped (Abandon, or destruction without Close) writes nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"
#include "workbook/common/excel_types.h"

namespace storage {
class TCompoundDocument;
}

namespace workbook {

class TExtraObjects;

inline constexpr uint16_t kContinueRecordId = 0x003C;

class TXLSStream {
 public:
  TXLSStream();
  ~TXLSStream();
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // The caller's stream to write into instead of a file (never owned); nullptr for a file.
  void SetTargetStream(rtl::TStream* stream) { target_stream_ = stream; }
  rtl::TStream* TargetStream() const { return target_stream_; }
  // Streams a new compound document receives beside the workbook stream (not owned).
  void SetExtraObjects(const TExtraObjects* extra_objects) { extra_objects_ = extra_objects; }
  void SetPreserveMacros(bool preserve) { preserve_macros_ = preserve; }
  bool PreserveMacros() const { return preserve_macros_; }

  // Closes whatever is open, then opens the output for the version: below xvExcel50 a plain
  // output (the target stream, else a new file replacing an existing one), else a compound
  // document with the stream "Book" (xvExcel50) or "Workbook" (xvExcel97). Raises "Filename is
  // missing" for a compound document without target stream and file name.
  void OpenWrite(const std::u16string& file_name, TExcelVersion version);
  // Finishes the output: saves the compound document (to the file or the target stream) and
  // releases everything; the caller's stream stays open, positioned after what was written.
  // Everything is released also when saving fails.
  void Close();
  // Releases the output without saving a compound document.
  void Abandon() noexcept;
  bool IsOpen() const { return output_ != nullptr; }

  // Size hint for the workbook stream of a compound document: memory for about that many bytes
  // is taken at once instead of growing the stream step by step. No effect on a plain output.
  void ReserveOutput(int64_t bytes);

  // The largest record body of the opened version before CONTINUE records: 8224 or 2080.
  int32_t MaxRecordData() const { return max_record_data_; }

  // Record header: 4 bytes that do not count as record data and never split.
  void WriteHeader(uint16_t id, uint16_t length);
  // Bytes straight to the output; raises rtl::EWriteError when the output takes fewer.
  int32_t WriteRaw(const void* buffer, int32_t count);
  // Record data: counted, and split into CONTINUE records in split mode. Returns count.
  int32_t Write(const void* buffer, int32_t count);
  // Little-endian values. Outside split mode they go straight to the output, uncounted; inside
  // a split record they are record data like any other body bytes.
  void WriteWord(uint16_t value);
  void WriteByte(uint8_t value);
  void WriteDWord(uint32_t value);
  // The character count as a word, then all bytes of s (a BIFF string: option byte and
  // characters) as record data; an empty s writes only the count 0. Raises rtl::ERangeError for
  // more than 65535 characters, which the count cannot hold.
  void WriteBiffStr(std::string_view s);
  // The character count as a word; unless s is empty, the option byte 1 and the UTF-16LE
  // characters as record data.
  void WriteWideStr(std::u16string_view s);
  // The first value's low and high half, then the second value's.
  void WriteCellArea(uint32_t first, uint32_t second);

  // origin 0 from the beginning, 1 from the current position, 2 from the end; another origin
  // moves nothing and returns 0.
  int64_t Seek(int64_t offset, uint16_t origin);
  int64_t GetPosition() { return Seek(0, 1); }

  // Split mode: the record whose header is written next (through WriteHeader) holds at most
  // limit body bytes (1 to 65535), and every further body byte goes to CONTINUE records.
  void BeginSplitRecord(int32_t limit);
  // Patches the length of the last record of the split and leaves split mode.
  void EndSplitRecord();
  bool InSplitMode() const { return split_limit_ > 0; }

  // A whole record, split at MaxRecordData into CONTINUE records.
  void WriteRecord(uint16_t id, const void* data, int32_t size);

  int32_t RecordDataCount() const { return record_data_count_; }
  void ResetRecordDataCount() { record_data_count_ = 0; }

  // Reading back what was written (patching, checks).
  int32_t Read(void* buffer, int32_t count);
  int32_t ReadPlain(void* buffer, int32_t count) { return Read(buffer, count); }
  // Raises rtl::EReadError when fewer than 4 bytes are left.
  void ReadHeader(uint16_t& id, uint16_t& length);
  // The id of the record at the current position, which stays where it was; 0 when fewer than
  // 4 bytes are left.
  uint16_t PeekRecordId();

  // Kept storages would be copied here; the compound documents of this system have streams
  // only, and the list holds none.
  void WriteExtraStorages() {}

 private:
  rtl::TStream& Output();
  void WriteSplit(const uint8_t* buffer, int32_t count);
  void PatchLength(int64_t header_position, uint16_t length);

  rtl::TStream* target_stream_ = nullptr;
  const TExtraObjects* extra_objects_ = nullptr;
  std::unique_ptr<storage::TCompoundDocument> document_;
  std::unique_ptr<rtl::TStream> owned_file_;
  std::string document_path_;  // empty when the document goes into the target stream
  rtl::TStream* output_ = nullptr;
  int32_t max_record_data_ = kMaxRecordDataBiff8;
  int32_t record_data_count_ = 0;
  int64_t split_header_position_ = -1;
  int32_t split_limit_ = -1;
  bool preserve_macros_ = false;
};

}  // namespace workbook
