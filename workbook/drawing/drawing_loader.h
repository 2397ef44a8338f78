#pragma once
// TDrawingLoader: reads a sheet's drawing back from its records (MSODRAWING runs, OBJ, the text
// records of text objects) into a TEscherDrawing. Every length, count and type read is checked
// against the bytes that remain.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "workbook/drawing/escher_bytes.h"

namespace workbook {

class TBiffRecordCursor;
class TEscherDrawing;
class TShape;
class TShapeGroup;

class TDrawingLoader {
 public:
  TDrawingLoader(TEscherDrawing& drawing, TBiffRecordCursor& records)
      : drawing_(drawing), records_(records) {}

  void Read();
  int32_t ShapesRead() const { return shapes_read_; }

 private:
  // OfficeArt bytes across the MSODRAWING records that carry them.
  void Take(uint8_t* out, size_t count);
  std::vector<uint8_t> TakeBody(uint32_t length, uint64_t& left);
  TEscherHeader TakeHeader(uint64_t& left);
  void FetchRecord();
  bool RecordUsedUp() const { return at_ >= current_.size(); }

  // One shape (SPCONTAINER) or group (SPGRCONTAINER) whose header has been read.
  void ReadChild(TShapeGroup& parent, const TEscherHeader& header, int depth);
  // The records of one SPCONTAINER; the SP decides the shape's class.
  void ReadShapeRecords(std::unique_ptr<TShape>& shape, bool in_group_container, uint64_t length);
  void ReadObj(TShape& shape);

  TEscherDrawing& drawing_;
  TBiffRecordCursor& records_;
  std::span<const uint8_t> current_;
  size_t at_ = 0;
  int32_t shapes_read_ = 0;
};

}  // namespace workbook
