#pragma once
// TChartRecord: one node of a chart's record tree. A node is one BIFF8 chart record with its
// data; its children are the records the file encloses between BEGIN and END after it. The
// tree is written as it stands, so the chart views change node data in place and add or delete
// nodes. The root (id 0xFFFA) is never written itself; its owner (an embedded chart's shape
// data or a chart sheet) gives the workbook fonts and the chart's own drawing.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace workbook {

class TBiffRecordCursor;
class TEscherDrawing;
class TRecordWriter;
class TXFont;
class TXFonts;

// What a tree needs of the object that owns its root.
class TChartTreeOwner {
 public:
  virtual ~TChartTreeOwner() = default;

  virtual TXFonts& Fonts() = 0;
  // The drawing an MSODRAWING node writes; null when there is none.
  virtual TEscherDrawing* ChartDrawing() = 0;
  // The chart's own drawing, made and registered when it has none yet (gel frames need one);
  // the answer tells whether it was made now.
  virtual bool EnsureChartDrawing() = 0;
  // Loading: reads the drawing at the cursor (its first MSODRAWING record) into a new drawing.
  virtual void ReadChartDrawing(TBiffRecordCursor& records) = 0;
};

class TChartRecord {
 public:
  virtual ~TChartRecord();
  TChartRecord(const TChartRecord&) = delete;
  TChartRecord& operator=(const TChartRecord&) = delete;

  // A root: id 0xFFFA, no data, owned by owner (which may be null in a tree never written).
  static std::unique_ptr<TChartRecord> CreateRoot(TChartTreeOwner* owner);

  // A new child at the end: Length bytes (zeros) that the caller fills.
  TChartRecord& CreateSized(uint16_t rec_id, size_t length);
  // A new child at the end holding a copy of data.
  TChartRecord& CreateCopy(std::span<const uint8_t> data, uint16_t rec_id);
  // A new child at the end that refers to a workbook font and has no data (FONTX).
  TChartRecord& CreateRef(TXFont* font, uint16_t rec_id);
  // A new child (an update node when is_update) of length bytes at index, or at the end when
  // index is below 0 or past the end.
  TChartRecord& InsertRecord(int32_t index, uint16_t rec_id, size_t length, bool is_update);

  uint16_t RecId() const { return rec_id_; }
  size_t Length() const { return data_.size(); }
  std::span<const uint8_t> Data() const { return data_; }
  std::span<uint8_t> Data() { return data_; }
  std::vector<uint8_t>& Bytes() { return data_; }
  // Adds bytes (may be negative) to the length; new bytes are zero. Raises EXLSError below 0.
  void GrowData(int64_t bytes);

  TChartRecord* Parent() const { return parent_; }
  TChartTreeOwner* Owner() const { return owner_; }
  int32_t Count() const { return static_cast<int32_t>(children_.size()); }
  // Raises rtl::ERangeError outside the children.
  TChartRecord& Items(int32_t index) const;
  TChartRecord* Last() const { return children_.empty() ? nullptr : children_.back().get(); }
  int32_t IndexOf(const TChartRecord& child) const;
  // Index of the first child with that id, or -1.
  int32_t IndexOfRecord(uint16_t rec_id) const;
  TChartRecord* FindRecord(uint16_t rec_id) const;
  // Deletes the first child with that id; False when there is none.
  bool DeleteRecord(uint16_t rec_id);
  void DeleteChild(const TChartRecord& child);
  void Clear() { children_.clear(); }

  // The nearest node, this one included, with id 0xFFFA; null when there is none.
  TChartRecord* GetRoot();
  // Among the root's children, the font of the first FBI node whose font-index word is key.
  TXFont* FindFbiFont(uint16_t key);

  // The workbook font of a FONTX or FBI node.
  TXFont* Font() const { return font_; }
  void SetFont(TXFont* font) { font_ = font; }

  // Update nodes: the event runs with the node just before the node is written.
  bool IsUpdate() const { return is_update_; }
  void SetOnUpdate(std::function<void(TChartRecord&)> handler) { on_update_ = std::move(handler); }
  bool HasOnUpdate() const { return static_cast<bool>(on_update_); }

  // Appends template kind (0 to 10) to the children; any other kind adds nothing.
  void AddDefaultRecords(int32_t kind);
  // Writes the children, each with BEGIN, its own children and END when it has any.
  void WriteRecords(TRecordWriter& writer);
  // Loads children from the records at the cursor up to EOF (appended) or the END of this level.
  void ReadRecords(TBiffRecordCursor& records, TXFonts& fonts);

 protected:
  TChartRecord(TChartRecord* parent, uint16_t rec_id, size_t length, bool is_update);

 private:
  friend class TChartTemplateWalk;

  TChartRecord& Adopt(std::unique_ptr<TChartRecord> child, int32_t index);
  TXFonts& TreeFonts();
  void WriteNode(TRecordWriter& writer, int32_t depth);
  void CheckFont(const TXFont* font);

  TChartRecord* parent_;
  TChartTreeOwner* owner_ = nullptr;
  uint16_t rec_id_;
  bool is_update_;
  std::vector<uint8_t> data_;
  TXFont* font_ = nullptr;
  std::function<void(TChartRecord&)> on_update_;
  std::vector<std::unique_ptr<TChartRecord>> children_;
};

// The deepest nesting of BEGIN and END a loaded tree may have.
inline constexpr int32_t kMaxChartNesting = 64;

}  // namespace workbook
