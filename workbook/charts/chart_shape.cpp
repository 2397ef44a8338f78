/*
 * Binds a chart's record tree to an embedded drawing shape. The object data reads and writes the
 * tree through its root record, and it can hold a second drawing of the chart's own, either
 * created on demand or read from the stream. AddChart builds such a shape in a drawing, giving it
 * ids from that drawing, a fixed anchor, a fixed property set and OBJ sub-records that carry the
 * same object id as the object data.
 */
#include "workbook/charts/chart_shape.h"

#include "platform/rtl/byte_order.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/escher_bytes.h"
#include "workbook/drawing/escher_drawing.h"

namespace workbook {

namespace {

// The shape type AddChart writes into a chart shape.
constexpr uint16_t kChartShapeType = 201;

}  // namespace

// The root is created with this object as its TChartTreeOwner, whose overrides here expose the
// fonts and the chart drawing.
TShapeOutsideMsoChart::TShapeOutsideMsoChart(uint16_t obj_id, TEscherGroup& group, TXFonts& fonts)
    : group_(group), fonts_(fonts), root_(TChartRecord::CreateRoot(this)) {
  obj_id_ = obj_id;
}

// The tree goes before the drawing it may name.
TShapeOutsideMsoChart::~TShapeOutsideMsoChart() {
  root_.reset();
}

// Both copy paths raise this error instead of copying the tree.
void TShapeOutsideMsoChart::AssignTo(TShapeOutsideMso&) const {
  throw EXLSError("Chart Assign not implemented");
}

std::unique_ptr<TShapeOutsideMso> TShapeOutsideMsoChart::NewCopy() const {
  throw EXLSError("Chart Assign not implemented");
}

void TShapeOutsideMsoChart::ReadRecords(TBiffRecordCursor& records) {
  root_->ReadRecords(records, fonts_);
}

void TShapeOutsideMsoChart::WriteRecords(TRecordWriter& writer) const {
  root_->WriteRecords(writer);
}

// Returns true only when it made the drawing, and leaves an existing one as it is; the new drawing
// is registered before use.
bool TShapeOutsideMsoChart::EnsureChartDrawing() {
  if (drawing_ != nullptr) return false;
  drawing_ = std::make_unique<TEscherDrawing>(group_, fonts_, nullptr);
  drawing_->EnsureRegistered();
  return true;
}

void TShapeOutsideMsoChart::ReadChartDrawing(TBiffRecordCursor& records) {
  // Any existing chart drawing is replaced by the one read here.
  drawing_ = std::make_unique<TEscherDrawing>(group_, fonts_, nullptr);
  drawing_->ReadRecords(records);
}

TShapeClientAnchor& AddChart(TEscherDrawing& drawing) {
  // The drawing is registered before any shape or object id is taken from it.
  drawing.EnsureRegistered();
  auto shape = std::make_unique<TShapeClientAnchor>();
  shape->SetShapeId(drawing.NextShapeId());
  shape->SetFlags(kShapeHasAnchor | kShapeHasType);
  shape->SetShapeType(kChartShapeType);
  TClientAnchor& anchor = shape->Anchor();
  anchor.col1 = 2;
  anchor.row1 = 1;
  anchor.col2 = 8;
  anchor.row2 = 16;
  TOPT& props = shape->Properties();
  props.AddValue(0x007F, 0x01040104);
  props.AddValue(0x00BF, 0x00080008);
  props.AddValue(0x0181, 0x0800004E);
  props.AddValue(0x0183, 0x0800004D);
  props.AddValue(0x01BF, 0x00100010);
  props.AddValue(0x01C0, 0x0800004D);
  props.AddValue(0x01FF, 0x00100010);
  props.AddValue(0x023F, 0x00020000);
  // Called after all eight additions so the stored count covers them.
  props.UpdateCount();
  // One object id links the object data and the 18-byte common-data sub-record, which holds the
  // kind at offset 0, the id at offset 2 and a fixed value at offset 4.
  const uint16_t obj_id = drawing.NextObjId();
  shape->SetObjectData(std::make_unique<TShapeOutsideMsoChart>(obj_id, drawing.Group(), drawing.Fonts()));
  uint8_t common[18] = {};
  rtl::StoreLE16(common, kObjKindChart);
  rtl::StoreLE16(common + 2, obj_id);
  rtl::StoreLE16(common + 4, 0x6011);
  shape->ObjRecords().AddRecord(kFtCommonData, sizeof common, common);
  // The end sub-record closes the OBJ sub-record list.
  shape->ObjRecords().AddRecord(kFtEnd, 0, nullptr);
  // The root group takes ownership, and the returned reference is the added shape cast back to its
  // own type.
  return static_cast<TShapeClientAnchor&>(drawing.Root().Add(std::move(shape)));
}

}  // namespace workbook
