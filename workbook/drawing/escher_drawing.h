#pragma once
// TEscherDrawing: the drawing of one worksheet: a root group shape and its child shapes, written
// as a run of MSODRAWING records, each shape followed by its OBJ record and its text records, and
// a NOTE record for every comment at the end. The factories make the shapes that the drawing
// objects and form controls of the sheet show.

#include <cstdint>
#include <functional>
#include <memory>

#include "workbook/drawing/escher_group.h"
#include "workbook/drawing/shapes.h"

namespace workbook {

class TBiffRecordCursor;
class TFormulaHandler;
class TRecordWriter;
class TXFonts;

// Called with each client-anchored shape that loading has read.
using TShapeReadEvent = std::function<void(TShapeClientAnchor& shape)>;

class TEscherDrawing : public TShapeIdSource, public TRegisteredDrawing {
 public:
  // An unregistered drawing with an empty root group. The formula handler (may be null) gives
  // the defined names that buttons run as macros.
  TEscherDrawing(TEscherGroup& group, TXFonts& fonts, TFormulaHandler* formulas);
  // Unregisters the drawing when it holds an id.
  ~TEscherDrawing();
  TEscherDrawing(const TEscherDrawing&) = delete;
  TEscherDrawing& operator=(const TEscherDrawing&) = delete;

  TEscherGroup& Group() const { return group_; }
  TXFonts& Fonts() const { return fonts_; }
  TFormulaHandler* Formulas() const { return formulas_; }
  TShapeGroupClientAnchor& Root() { return *root_; }
  const TShapeGroupClientAnchor& Root() const { return *root_; }

  // The number of children of the root group.
  int32_t ShapeCount() const override { return root_->Count(); }
  uint32_t DrawingId() const { return drawing_id_; }
  // The shape id the next shape gets.
  uint32_t NextFreeShapeId() const override { return next_shape_id_; }
  // The first shape id of every block the drawing holds.
  const std::vector<uint32_t>& Blocks() const override { return blocks_; }

  // Registers the drawing with the group while it has no id; otherwise marks its entry changed.
  void EnsureRegistered();
  // The next free shape id; a drawing whose block is used up takes a further block.
  uint32_t NextShapeId() override;
  // A random text id from the group.
  uint32_t NextTextId() override;
  // Object ids count from 1 within a drawing.
  uint16_t NextObjId();

  // Factories: a new client-anchored shape appended to the root group.
  TShapeClientAnchor& AddText();
  TShapeClientAnchor& AddNote();
  TShapeClientAnchor& AddBasic();
  TShapeClientAnchor& AddAutoShape();
  TShapeClientAnchor& AddPicture();
  TShapeClientAnchor& AddListBox();
  TShapeClientAnchor& AddComboBox();
  TShapeClientAnchor& AddButton();

  // Sets the usage mark of every picture a picture shape shows; raises "Unassigned picture in
  // file." for an index beyond the store.
  void MarkUsedPictures();
  // The drawing's records; nothing for a drawing without shapes.
  void WriteRecords(TRecordWriter& writer);
  // Reads a drawing from the records at the cursor (the first MSODRAWING of a sheet).
  void ReadRecords(TBiffRecordCursor& records);

  void SetOnShapeRead(TShapeReadEvent handler) { on_shape_read_ = std::move(handler); }
  const TShapeReadEvent& OnShapeRead() const { return on_shape_read_; }

  // Loading: the regroup items and the kept solver records.
  std::vector<uint32_t>& RegroupItems() { return regroup_items_; }
  TMSORecords* SolverRecords() const { return solver_.get(); }

  // The group's bookkeeping for a registered drawing.
  void SetRegistration(uint32_t drawing_id, uint32_t first_shape_id);
  void SetLoadedRegistration(uint32_t drawing_id);

 private:
  friend class TDrawingLoader;

  TShapeClientAnchor& NewShape(uint16_t shape_type, uint16_t col1, uint16_t row1, uint16_t col2,
                               uint16_t row2);
  // Common OBJ data (kind, the next object id, flags) followed by the end sub-record unless
  // more follow.
  static void AddCommonData(TShape& shape, uint16_t kind, uint16_t obj_id, uint16_t flags);
  TShapeClientAnchor& MakeControl(std::unique_ptr<TShapeOutsideMso> data, uint16_t col2, uint16_t row2);

  TEscherGroup& group_;
  TXFonts& fonts_;
  TFormulaHandler* formulas_;
  std::unique_ptr<TShapeGroupClientAnchor> root_;
  uint32_t drawing_id_ = 0;
  uint32_t next_shape_id_ = 0;
  std::vector<uint32_t> blocks_;
  std::vector<uint32_t> regroup_items_;
  std::unique_ptr<TMSORecords> solver_;
  TShapeReadEvent on_shape_read_;
  uint16_t last_obj_id_ = 0;
};

}  // namespace workbook
