#pragma once
// TEscherGroup: the drawing group of a workbook. It hands out drawing ids and blocks of shape
// ids, keeps the drawing-wide default properties and the picture store, and writes all of it as
// the MSODRAWINGGROUP record of the globals. TMSOPictures is the workbook's instance.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "workbook/drawing/mso_picture.h"
#include "workbook/drawing/mso_records.h"
#include "workbook/drawing/opt.h"

namespace workbook {

class TRecordWriter;

// What the group reads of a registered drawing when it writes the drawing list.
class TRegisteredDrawing {
 public:
  virtual int32_t ShapeCount() const = 0;
  virtual uint32_t NextFreeShapeId() const = 0;
  virtual const std::vector<uint32_t>& Blocks() const = 0;

  virtual ~TRegisteredDrawing() = default;
};

// Shape ids come in blocks of this many per drawing.
inline constexpr uint32_t kShapeIdBlock = 1024;

// One registered drawing: its id, the shape-id blocks it holds and how many of each are used.
struct TDGGData {
  uint32_t drawing_id = 0;
  TRegisteredDrawing* drawing = nullptr;
  bool changed = false;
  std::vector<uint32_t> blocks;  // first id of each block the drawing holds
  std::vector<uint32_t> used;    // shape ids used in each block
};

struct TDGG {
  std::vector<std::unique_ptr<TDGGData>> entries;
  uint32_t max_shape_id = 0;
  uint32_t saved_shape_count = 0;
  uint32_t saved_drawing_count = 0;
};

// Random 32-bit words for text ids and comment GUIDs; the default draws from the system's random
// device, tests seed their own.
using TTextIdSource = std::function<uint32_t()>;

class TEscherGroup {
 public:
  TEscherGroup();
  virtual ~TEscherGroup();
  TEscherGroup(const TEscherGroup&) = delete;
  TEscherGroup& operator=(const TEscherGroup&) = delete;

  // Pictures.
  int32_t Count() const { return static_cast<int32_t>(pictures_.size()); }
  TMSOPicture& Items(int32_t index) const { return *pictures_.at(static_cast<size_t>(index)); }
  TMSOPicture& Add();
  void Delete(int32_t index);

  // Registers drawing under the lowest free drawing id and gives it its first block of shape
  // ids (algorithm of registration).
  void RegisterDrawing(TRegisteredDrawing& drawing, uint32_t& drawing_id, uint32_t& first_shape_id);
  // Registers a loaded drawing under the id it was read with.
  void RegisterLoadedDrawing(TRegisteredDrawing& drawing, uint32_t drawing_id);
  // Raises "Can not update FIDCL for DgId #" and the id when no entry has it.
  void MarkDrawingChanged(uint32_t drawing_id);
  // Raises "Can not delete FIDCL for DgId #" and the id when no entry has it.
  void UnregisterDrawing(uint32_t drawing_id);
  // A further block of shape ids for a drawing whose blocks are used up.
  uint32_t AddShapeIdBlock(uint32_t drawing_id);
  // The next block: 1024, 2048, ...
  uint32_t NextShapeIdBlock();

  bool HasDrawings() const { return default_properties_.Count() > 0; }
  const TDGG& DGG() const { return dgg_; }
  TOPT& DefaultProperties() { return default_properties_; }
  std::vector<uint32_t>& SplitMenuColors() { return split_menu_colors_; }
  std::vector<uint32_t>& ColorMRU() { return color_mru_; }
  TMSORecords& KeptRecords() { return kept_; }

  // A text id: a random number below 65535.
  uint32_t NextTextId();
  // A random (version 4) GUID in the 16-byte GUID layout, from the same source as the text ids.
  std::array<uint8_t, 16> NewGuid();
  void SetTextIdSource(TTextIdSource source) { text_ids_ = std::move(source); }

  // Clears the usage mark of every picture (before the drawings mark what they show).
  void ClearUsageMarks();
  // The MSODRAWINGGROUP record, continued in CONTINUE records as needed.
  void WriteRecords(TRecordWriter& writer);

 private:
  TDGGData* Entry(uint32_t drawing_id);
  uint32_t RandomWord();
  void UpdateDGG();

  std::vector<std::unique_ptr<TMSOPicture>> pictures_;
  int32_t next_picture_id_ = 0;
  TDGG dgg_;
  TOPT default_properties_;
  std::vector<uint32_t> split_menu_colors_;
  std::vector<uint32_t> color_mru_;
  TMSORecords kept_;
  uint32_t last_block_ = 0;
  TTextIdSource text_ids_;
};

class TMSOPictures : public TEscherGroup {};

}  // namespace workbook
