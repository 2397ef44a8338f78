/*
 * Encodes BIFF records into a memory block and hands that block to the stream in large writes.
 * Each record or CONTINUE piece starts with a 4-byte header whose length word is filled when the
 * piece closes; header_at_, used_ and piece_end_ track the open piece inside the block. Put takes
 * values that overflow a piece and splits them over CONTINUE pieces for a continuable record, or
 * drops the record otherwise. FlushBlock enciphers the block when the stream encrypts and advances
 * flushed_position_, which Position and PatchDWord use to map stream offsets into the block.
 */
#include "workbook/records/record_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/xls_stream.h"

namespace workbook {
namespace {

bool IsHighSurrogate(uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
// The UTF-16LE unit at byte offset at of characters.
uint16_t UnitAt(const char* characters, size_t at) {
  return rtl::LoadLE16(reinterpret_cast<const uint8_t*>(characters + at));
}

}  // namespace

TRecordWriter::TRecordWriter(TXLSStream& stream)
    : stream_(stream),
      max_record_data_(stream.MaxRecordData()),
      block_(kBlockSize + 4 + static_cast<size_t>(max_record_data_)),
      flushed_position_(stream.GetPosition()) {}

void TRecordWriter::BegunBeforeFinished(uint16_t id) const {
  throw rtl::Exception(rtl::Format("Record %.4X begun before %.4X was finished",
                                   {static_cast<int>(id), static_cast<int>(id_)}));
}

void TRecordWriter::BeginContinuable(uint16_t id) {
  Begin(id);
  continuable_ = true;
}

void TRecordWriter::CheckOpen(const char* what) const {
  if (!open_) throw rtl::Exception(std::string(what) + " outside a record");
}

void TRecordWriter::Put(const void* data, size_t count) {
  CheckOpen("A record value");
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (used_ + count > piece_end_) {
    if (!continuable_) {
      // The record is dropped whole: nothing of a record that does not fit reaches the file.
      const uint16_t id = id_;
      // Rewinding used_ to the header erases the record's header and body already in the block.
      used_ = header_at_;
      open_ = false;
      throw rtl::ERangeError(
          rtl::Format("Record %.4X longer than %d bytes", {static_cast<int>(id), max_record_data_}));
    }
    // With 3 bytes of room and an 8-byte value, 3 bytes close this piece and the other 5 open the
    // next CONTINUE piece.
    while (used_ + count > piece_end_) {
      const size_t fits = piece_end_ - used_;
      if (fits > 0) std::memcpy(&block_[used_], bytes, fits);
      used_ += fits;
      bytes += fits;
      count -= fits;
      Continue();
    }
  }
  if (count > 0) std::memcpy(&block_[used_], bytes, count);
  used_ += count;
}

TRecordWriter& TRecordWriter::Zeros(size_t count) {
  static constexpr uint8_t kZeros[64] = {};
  while (count > 0) {
    // Zeros go through Put in chunks of at most 64 bytes, so a long run continues or fails like
    // any other value.
    const size_t n = std::min(count, sizeof kZeros);
    Put(kZeros, n);
    count -= n;
  }
  return *this;
}

TRecordWriter& TRecordWriter::Utf16(std::u16string_view text) {
  for (const char16_t ch : text) Word(ch);
  return *this;
}

TRecordWriter& TRecordWriter::WideStr(std::u16string_view text) {
  if (text.size() > 0xFFFF) throw rtl::ERangeError("A BIFF string holds at most 65535 characters");
  Word(static_cast<uint16_t>(text.size()));
  // The option byte 1 marks UTF-16 characters; an empty text gets the count alone.
  if (!text.empty()) Byte(1).Utf16(text);
  return *this;
}

TRecordWriter& TRecordWriter::BiffStr(std::string_view s) {
  if (s.empty()) return Word(0);
  // A leading 1 means two bytes per character after the option byte: {1,'a',0,'b',0} counts (5 -
  // 1) / 2 = 2 characters, and {0,'a','b'} counts 2.
  const size_t characters = s[0] == 1 ? (s.size() - 1) / 2 : s.size() - 1;
  if (characters > 0xFFFF) throw rtl::ERangeError("A BIFF string holds at most 65535 characters");
  Word(static_cast<uint16_t>(characters));
  // All of s is written, option byte included, after the count.
  return Bytes(s.data(), s.size());
}

TRecordWriter& TRecordWriter::CellArea(uint32_t first, uint32_t second) {
  return Word(static_cast<uint16_t>(first))
      .Word(static_cast<uint16_t>(first >> 16))
      .Word(static_cast<uint16_t>(second))
      .Word(static_cast<uint16_t>(second >> 16));
}

int32_t TRecordWriter::Room() const {
  CheckOpen("Room");
  // Room is what is left after the values already written to this piece, so it can be below
  // MaxRecordData.
  return static_cast<int32_t>(piece_end_ - used_);
}

void TRecordWriter::Continue() {
  CheckOpen("Continue");
  if (!continuable_)
    throw rtl::Exception(rtl::Format("Record %.4X does not continue", {static_cast<int>(id_)}));
  ClosePiece();
  // The record stays open under its own id_; only the new piece's header carries the CONTINUE id.
  OpenPiece(kIdContinue);
}

TRecordWriter& TRecordWriter::Characters(std::string_view bytes, bool wide) {
  if (!continuable_)
    throw rtl::Exception(rtl::Format("Record %.4X does not continue", {static_cast<int>(id_)}));
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > piece_end_ - used_) {
    size_t fits = piece_end_ - used_;
    // A character is never cut: an odd byte at the end of the piece stays unused, and so does
    // the room of the first half of a surrogate pair. Readers decode each piece on its own and
    // refuse half a pair.
    if (wide && fits % 2 != 0) --fits;
    // Example: with 5 bytes of room for a wide text, fits drops to 4; if the units at bytes 2 and
    // 4 form a surrogate pair, only 2 bytes go out and 3 stay unused.
    if (wide && fits >= 2 && IsHighSurrogate(UnitAt(data, fits - 2)) && IsLowSurrogate(UnitAt(data, fits))) {
      fits -= 2;
    }
    Put(data, fits);
    data += fits;
    left -= fits;
    Continue();
    // Each new piece repeats the option byte before the remaining characters.
    Byte(wide ? 1 : 0);
  }
  Put(data, left);
  return *this;
}

void TRecordWriter::Record(uint16_t id, std::span<const uint8_t> body) {
  BeginContinuable(id);
  // Record uses the continuable path, so a stored body longer than MaxRecordData splits into
  // CONTINUE pieces instead of raising.
  Put(body.data(), body.size());
  Finish();
}

void TRecordWriter::WordRecord(uint16_t id, uint16_t value) {
  Begin(id);
  Word(value);
  Finish();
}

void TRecordWriter::PatchDWord(int64_t position, uint32_t value) {
  uint8_t bytes[4];
  rtl::StoreLE32(bytes, value);
  // All four bytes must already be written, so position + 4 may not pass Position().
  if (position < 0 || position + 4 > Position()) throw rtl::ERangeError("Patch outside what was written");
  if (position >= flushed_position_) {
    // Bytes still in the block are patched there, before enciphering at flush.
    std::memcpy(&block_[static_cast<size_t>(position - flushed_position_)], bytes, 4);
    return;
  }
  // Bytes on the stream are enciphered already; what is patched there (the sheet offsets of
  // BOUNDSHEET) is what encryption leaves plain.
  if (position + 4 > flushed_position_) Flush();
  stream_.Seek(position, rtl::soBeginning);
  stream_.WriteRaw(bytes, 4);
  // Seeking back to the end lets later flushes append.
  stream_.Seek(0, rtl::soEnd);
}

void TRecordWriter::Flush() {
  // Flush refuses while a record is open, since its length word is not yet set.
  if (open_) throw rtl::Exception(rtl::Format("Record %.4X is not finished", {static_cast<int>(id_)}));
  FlushBlock();
}

void TRecordWriter::FlushBlock() {
  if (used_ == 0) return;
  // The block's starting stream position is passed along with the bytes to be enciphered.
  if (stream_.Encrypting()) stream_.EncipherRecords(block_.data(), used_, flushed_position_);
  stream_.WriteRaw(block_.data(), static_cast<int32_t>(used_));
  flushed_position_ += static_cast<int64_t>(used_);
  used_ = 0;
}

}  // namespace workbook
