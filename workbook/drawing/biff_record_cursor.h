#pragma once
// TBiffRecordCursor: walks the BIFF records of a sheet substream held in memory, as the drawing
// loaders read them. Every header is checked against the bytes that remain.

#include <cstdint>
#include <optional>
#include <span>

namespace workbook {

struct TBiffRecord {
  uint16_t id = 0;
  std::span<const uint8_t> body;
};

class TBiffRecordCursor {
 public:
  explicit TBiffRecordCursor(std::span<const uint8_t> stream) : stream_(stream) {}

  bool AtEnd() const { return at_ >= stream_.size(); }
  // The id of the next record; empty at the end.
  std::optional<uint16_t> PeekId() const;
  // The next record. Raises EXLSError "Unexpected end of records" at the end or when the
  // record's length runs past the bytes.
  TBiffRecord Next();
  size_t Position() const { return at_; }

 private:
  std::span<const uint8_t> stream_;
  size_t at_ = 0;
};

}  // namespace workbook
