#pragma once
// TRecordWriter: the one way a BIFF record reaches the workbook stream. Every part of the
// workbook writer encodes its records through the writer it is handed; nothing else writes a
// record header or patches a record length.
//
// A plain record:
//   writer.Begin(kIdColInfo);
//   writer.Word(first).Word(last).Word(width).Word(xf).Word(options).Word(0);
//   writer.Finish();
// Its body holds at most MaxRecordData() bytes; a value that would pass that raises
// rtl::ERangeError and leaves nothing of the record in the output.
//
// A continuable record (SST, MSODRAWINGGROUP, ...) runs on in CONTINUE records:
//   writer.BeginContinuable(kIdSst);
//   ... values; Room() tells what is left of the open piece, Continue() starts the next ...
//   writer.Finish();
// Values written past the end of a piece fill it exactly and go on in a new CONTINUE record;
// Characters() splits texts by the rules of BIFF8 strings instead.
//
// Records collect in a block that goes to the stream in one write when it fills, at Flush, and
// before a patch reaches back into the stream. The owner calls Flush when the last record is
// finished; a writer dropped without Flush leaves the unflushed records out, which is what a
// failed write wants.
//
// A workbook has a record per cell, so the common steps are inline: beginning and finishing a
// record and a value that fits the open piece cost a few stores. Everything else (a value that
// runs past the piece, a record that is not open) takes the out-of-line path with its checks.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/rtl/byte_order.h"

namespace workbook {

class TXLSStream;

class TRecordWriter {
 public:
  // Writes at the stream's current position, with the record size of the stream's version.
  explicit TRecordWriter(TXLSStream& stream);
  TRecordWriter(const TRecordWriter&) = delete;
  TRecordWriter& operator=(const TRecordWriter&) = delete;

  // The largest body of one record: 8224 in BIFF8, 2080 in BIFF5.
  int32_t MaxRecordData() const { return max_record_data_; }

  // Opens a plain record. A record must be finished before the next one begins.
  void Begin(uint16_t id) {
    if (open_) BegunBeforeFinished(id);
    OpenPiece(id);
    id_ = id;
    open_ = true;
    continuable_ = false;
  }
  // Opens a record that continues in CONTINUE records beyond MaxRecordData() body bytes.
  void BeginContinuable(uint16_t id);
  // Ends the open record (and its last CONTINUE piece): the length fields get their values.
  void Finish() {
    if (!open_) CheckOpen("Finish");
    ClosePiece();
    open_ = false;
    continuable_ = false;
  }

  // Values of the open record's body, little-endian.
  TRecordWriter& Byte(uint8_t value) {
    if (uint8_t* at = Fits(1)) {
      *at = value;
      return *this;
    }
    Put(&value, 1);
    return *this;
  }
  TRecordWriter& Word(uint16_t value) { return Value(value); }
  TRecordWriter& DWord(uint32_t value) { return Value(value); }
  TRecordWriter& Double(double value) { return Value(std::bit_cast<uint64_t>(value)); }
  TRecordWriter& Bytes(const void* data, size_t count) {
    if (count == 0) {
      if (!open_) CheckOpen("A record value");
      return *this;
    }
    if (uint8_t* at = Fits(count)) {
      std::memcpy(at, data, count);
      return *this;
    }
    Put(data, count);
    return *this;
  }
  TRecordWriter& Zeros(size_t count);
  // The characters as UTF-16LE, without count or option byte.
  TRecordWriter& Utf16(std::u16string_view text);
  // A BIFF8 string with a 16-bit count: the count; unless text is empty, the option byte 1 and
  // the characters. Raises rtl::ERangeError for more than 65535 characters.
  TRecordWriter& WideStr(std::u16string_view text);
  // A BIFF string held as option byte and characters: the character count as a word, then all
  // of s; an empty s writes the count 0 alone.
  TRecordWriter& BiffStr(std::string_view s);
  // Two 32-bit values as four words: the low and high half of first, then of second.
  TRecordWriter& CellArea(uint32_t first, uint32_t second);

  // Continuable records only: body bytes left in the open piece, and the start of the next
  // CONTINUE piece (the open one ends where it is).
  int32_t Room() const;
  void Continue();
  // Continuable records only: the characters of a text (8-bit, or UTF-16LE when wide). At the
  // end of a piece no UTF-16 character is cut, a surrogate pair included (the bytes left over
  // stay unused), and the next CONTINUE piece starts with the option byte: 1 when wide, else 0.
  TRecordWriter& Characters(std::string_view bytes, bool wide);

  // A whole record: more than MaxRecordData() body bytes continue in CONTINUE records.
  void Record(uint16_t id, std::span<const uint8_t> body);
  void WordRecord(uint16_t id, uint16_t value);

  // Stream position of the next byte written.
  int64_t Position() const { return flushed_position_ + static_cast<int64_t>(used_); }
  // Overwrites four bytes written earlier (a record offset), wherever they are by now.
  void PatchDWord(int64_t position, uint32_t value);
  // Hands every finished record to the stream.
  void Flush();

 private:
  // Where count bytes of the open piece go, already counted as written; nullptr when no record
  // is open or they do not fit, which Put then sorts out.
  uint8_t* Fits(size_t count) {
    if (!open_ || used_ + count > piece_end_) return nullptr;
    uint8_t* at = block_.data() + used_;
    used_ += count;
    return at;
  }
  template <class U>
  static void StoreLE(uint8_t* at, U value) {
    if constexpr (sizeof value == 2) {
      rtl::StoreLE16(at, value);
    } else if constexpr (sizeof value == 4) {
      rtl::StoreLE32(at, value);
    } else {
      rtl::StoreLE64(at, value);
    }
  }
  template <class U>
  TRecordWriter& Value(U value) {
    if (uint8_t* at = Fits(sizeof value)) {
      StoreLE(at, value);
      return *this;
    }
    uint8_t bytes[sizeof value];
    StoreLE(bytes, value);
    Put(bytes, sizeof bytes);
    return *this;
  }
  // The checked way of a value: the open piece runs on in CONTINUE pieces, or the record is
  // dropped when it may not.
  void Put(const void* data, size_t count);
  void OpenPiece(uint16_t id) {
    // Every piece before this one is finished, so the block can go.
    if (used_ > kBlockSize) FlushBlock();
    header_at_ = used_;
    uint8_t* header = block_.data() + used_;
    rtl::StoreLE16(header, id);
    rtl::StoreLE16(header + 2, 0);
    used_ += 4;
    piece_end_ = used_ + static_cast<size_t>(max_record_data_);
  }
  void ClosePiece() {
    rtl::StoreLE16(block_.data() + header_at_ + 2, static_cast<uint16_t>(used_ - header_at_ - 4));
  }
  void FlushBlock();
  void CheckOpen(const char* what) const;
  [[noreturn]] void BegunBeforeFinished(uint16_t id) const;

  // Records collect up to this many bytes before they go to the stream. The block has room for
  // one more record beyond it, so a record never straddles two writes.
  static constexpr size_t kBlockSize = 65536;

  TXLSStream& stream_;
  int32_t max_record_data_;
  std::vector<uint8_t> block_;
  int64_t flushed_position_;
  size_t used_ = 0;
  size_t header_at_ = 0;
  size_t piece_end_ = 0;  // where the open piece's body must end
  uint16_t id_ = 0;
  bool open_ = false;
  bool continuable_ = false;
};

}  // namespace workbook
