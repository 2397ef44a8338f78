/*
 * Builds and writes one sheet's drawing: every shape hangs under a root patriarch group, takes its
 * shape id from blocks that the shared TEscherGroup hands out, and takes its object id from a
 * counter kept within the drawing. All factories go through NewShape, which registers the drawing
 * on first use, so a shape never gets an id before its drawing has one. The factories fill each
 * shape's property table and OBJ sub-records. WriteRecords lays out the container headers with
 * lengths summed from the children, then lets each child write itself, then writes the kept solver
 * records and a NOTE for each comment.
 */
#include "workbook/drawing/escher_drawing.h"

#include <algorithm>
#include <array>

#include "platform/rtl/byte_order.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/control_shapes.h"
#include "workbook/drawing/escher_bytes.h"
#include "workbook/drawing/escher_group.h"
#include "workbook/drawing/text_objects.h"
#include "workbook/formats/fonts.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

// The root group exists from construction but gets its flags and shape id only when the drawing
// registers.
TEscherDrawing::TEscherDrawing(TEscherGroup& group, TXFonts& fonts, TFormulaHandler* formulas)
    : group_(group),
      fonts_(fonts),
      formulas_(formulas),
      root_(std::make_unique<TShapeGroupClientAnchor>(this)) {}

// Only a drawing that holds an id has an entry to drop. The group throws for an unknown id, and
// the exception is swallowed because a destructor must not throw.
TEscherDrawing::~TEscherDrawing() {
  if (drawing_id_ == 0) return;
  try {
    group_.UnregisterDrawing(drawing_id_);
  } catch (...) {
    // The group no longer knows the drawing: nothing is left to release.
  }
}

// Replaces the blocks with the one just granted and gives that block's first id to the root group,
// so the first added shape gets first_shape_id + 1.
void TEscherDrawing::SetRegistration(uint32_t drawing_id, uint32_t first_shape_id) {
  drawing_id_ = drawing_id;
  blocks_ = {first_shape_id};
  root_->SetFlags(kShapeGroup | kShapePatriarch);
  root_->SetShapeId(first_shape_id);
  next_shape_id_ = first_shape_id + 1;
}

void TEscherDrawing::SetLoadedRegistration(uint32_t drawing_id) {
  drawing_id_ = drawing_id;
  group_.RegisterLoadedDrawing(*this, drawing_id);
}

void TEscherDrawing::EnsureRegistered() {
  // A registered drawing is only marked changed, also while it has no shape yet: registering it
  // again would leave a second entry behind that points at it after it is gone.
  if (drawing_id_ != 0) {
    group_.MarkDrawingChanged(drawing_id_);
    return;
  }
  uint32_t drawing_id = 0;
  uint32_t first_shape_id = 0;
  // The group picks the lowest free drawing id and a fresh id block, and returns both through the
  // references.
  group_.RegisterDrawing(*this, drawing_id, first_shape_id);
  SetRegistration(drawing_id, first_shape_id);
}

uint32_t TEscherDrawing::NextShapeId() {
  // Ids come only from blocks, so a shape cannot be numbered before registration; NewShape
  // registers first.
  if (blocks_.empty()) throw EXLSError("The drawing is not registered");
  // The current block holds ids blocks_.back() up to blocks_.back() + kShapeIdBlock - 1. Once
  // next_shape_id_ reaches the end, the id handed out is the first of the new block.
  if (next_shape_id_ >= blocks_.back() + kShapeIdBlock) {
    // The block is used up: the drawing takes a further one rather than run into the ids of
    // the drawing after it.
    const uint32_t block = group_.AddShapeIdBlock(drawing_id_);
    blocks_.push_back(block);
    next_shape_id_ = block;
  }
  return next_shape_id_++;
}

uint32_t TEscherDrawing::NextTextId() {
  return group_.NextTextId();
}

uint16_t TEscherDrawing::NextObjId() {
  // Ids run from 1 to 65535: the first call returns 1, and a call after 65535 has been handed out
  // throws instead of wrapping to 0.
  if (last_obj_id_ == 0xFFFF) throw EXLSError("Too many objects in one drawing");
  return ++last_obj_id_;
}

TShapeClientAnchor& TEscherDrawing::NewShape(uint16_t shape_type, uint16_t col1, uint16_t row1, uint16_t col2,
                                             uint16_t row2) {
  // Registration must come before NextShapeId, which throws for a drawing without blocks.
  EnsureRegistered();
  auto shape = std::make_unique<TShapeClientAnchor>();
  shape->SetShapeId(NextShapeId());
  shape->SetFlags(kShapeHasAnchor | kShapeHasType);
  shape->SetShapeType(shape_type);
  TClientAnchor& anchor = shape->Anchor();
  anchor.col1 = col1;
  anchor.row1 = row1;
  anchor.col2 = col2;
  anchor.row2 = row2;
  // Add hands back the stored shape, and the cast back holds because it was made as a
  // TShapeClientAnchor just above.
  return static_cast<TShapeClientAnchor&>(root_->Add(std::move(shape)));
}

void TEscherDrawing::AddCommonData(TShape& shape, uint16_t kind, uint16_t obj_id, uint16_t flags) {
  // The common-data body is 18 bytes: kind, object id and flags in the first three little-endian
  // words, and the rest zero. WriteRecords later reads the object id back from offset 2 of the
  // first sub-record.
  uint8_t common[18] = {};
  rtl::StoreLE16(common, kind);
  rtl::StoreLE16(common + 2, obj_id);
  rtl::StoreLE16(common + 4, flags);
  shape.ObjRecords().AddRecord(kFtCommonData, sizeof common, common);
}

namespace {

void AddEnd(TShape& shape) {
  // Closes a shape's sub-record list with an empty end sub-record, so it has to be added after
  // every other sub-record.
  shape.ObjRecords().AddRecord(kFtEnd, 0, nullptr);
}

// A text object as the factories make it: empty, with two runs of font 0.
template <class T>
std::unique_ptr<T> NewTextObject(uint16_t obj_id) {
  auto text = std::make_unique<T>();
  text->SetObjId(obj_id);
  text->Runs() = {{0, 0}, {0, 0}};
  return text;
}

}  // namespace

TShapeClientAnchor& TEscherDrawing::AddText() {
  TShapeClientAnchor& shape = NewShape(202, 1, 1, 3, 5);
  TOPT& props = shape.Properties();
  // Each text shape draws a fresh random text id from the group.
  props.AddValue(0x0080, group_.NextTextId());
  props.AddValue(0x008B, 2);
  props.AddValue(0x00BF, 0x00080008);
  props.AddValue(0x0181, 0x08000041);
  props.AddValue(0x01C0, 0x08000040);
  props.UpdateCount();
  // The text object's NextObjId runs before the one for the common data, so in a fresh drawing the
  // text object gets id 1 and the common data gets id 2.
  shape.SetObjectData(NewTextObject<TShapeOutsideMsoBaseText>(NextObjId()));
  AddCommonData(shape, kObjKindText, NextObjId(), 0x6011);
  AddEnd(shape);
  return shape;
}

TShapeClientAnchor& TEscherDrawing::AddNote() {
  TShapeClientAnchor& shape = NewShape(202, 1, 1, 3, 5);
  TOPT& props = shape.Properties();
  props.AddValue(0x0080, group_.NextTextId());
  props.AddValue(0x008B, 2);
  props.AddValue(0x00BF, 0x00080008);
  props.AddValue(0x0158, 0);
  props.AddValue(0x0181, 0x08000050);
  props.AddValue(0x0183, 0x08000050);
  props.AddValue(0x01BF, 0x00100010);
  props.AddValue(0x0201, 0);
  props.AddValue(0x023F, 0x00030003);
  props.AddValue(0x03BF, 0x00020002);
  props.UpdateCount();
  auto note = NewTextObject<TShapeOutsideMsoNote>(NextObjId());
  TXFont comment_font;
  comment_font.SetSize20(160);
  // Only the first run takes the comment font's index; the second run keeps font 0.
  note->Runs()[0].font_index = static_cast<uint16_t>(fonts_.FindOrAdd(comment_font).Index());
  shape.SetObjectData(std::move(note));
  // The note's text object took the id just before this one; WriteRecords later passes this
  // common-data id to WriteNote.
  AddCommonData(shape, kObjKindComment, NextObjId(), 0x4011);
  // The note data: the comment's own GUID, the shared-note flag (0: not shared) and 4 unused
  // bytes; readers refuse it shorter.
  uint8_t note_data[kFtNoteLength] = {};
  // The GUID fills the first 16 bytes, and the rest of note_data stays zero.
  const std::array<uint8_t, 16> guid = group_.NewGuid();
  std::copy(guid.begin(), guid.end(), note_data);
  shape.ObjRecords().AddRecord(kFtNote, kFtNoteLength, note_data);
  AddEnd(shape);
  return shape;
}

TShapeClientAnchor& TEscherDrawing::AddBasic() {
  TShapeClientAnchor& shape = NewShape(20, 1, 1, 3, 5);
  TOPT& props = shape.Properties();
  props.AddValue(0x00BF, 0x00080008);
  props.AddValue(0x0144, 4);
  props.AddValue(0x017F, 0x00010000);
  props.AddValue(0x01BF, 0x00100000);
  props.AddValue(0x01C0, 0x08000040);
  props.AddValue(0x01FF, 0x00100010);
  props.UpdateCount();
  AddCommonData(shape, 1, NextObjId(), 0x6011);
  AddEnd(shape);
  return shape;
}

TShapeClientAnchor& TEscherDrawing::AddAutoShape() {
  TShapeClientAnchor& shape = NewShape(183, 1, 1, 2, 5);
  TOPT& props = shape.Properties();
  props.AddValue(0x00BF, 0x00080008);
  props.AddValue(0x0181, 0x08000041);
  props.AddValue(0x01C0, 0x08000040);
  props.UpdateCount();
  AddCommonData(shape, 30, NextObjId(), 0x6011);
  AddEnd(shape);
  return shape;
}

TShapeClientAnchor& TEscherDrawing::AddPicture() {
  TShapeClientAnchor& shape = NewShape(75, 1, 1, 3, 7);
  TOPT& props = shape.Properties();
  // MarkPictures reads this value as a 1-based store index. It starts at 0, which means no picture
  // yet, and MarkPictures skips it.
  props.AddValue(0x0104, 0, true);
  props.AddString(0x0105, u"[???]");
  props.UpdateCount();
  AddCommonData(shape, kObjKindPicture, NextObjId(), 0x6011);
  const uint8_t clipboard[2] = {0xFF, 0xFF};
  shape.ObjRecords().AddRecord(kFtClipboardFormat, 2, clipboard);
  const uint8_t options[2] = {0, 0};
  shape.ObjRecords().AddRecord(kFtPictureOptions, 2, options);
  AddEnd(shape);
  return shape;
}

TShapeClientAnchor& TEscherDrawing::MakeControl(std::unique_ptr<TShapeOutsideMso> data, uint16_t col2,
                                                uint16_t row2) {
  // Controls are anchored from column 3, row 1 to the given corner; no common-data or end
  // sub-record is added here.
  TShapeClientAnchor& shape = NewShape(201, 3, 1, col2, row2);
  data->SetObjId(NextObjId());
  shape.SetObjectData(std::move(data));
  return shape;
}

TShapeClientAnchor& TEscherDrawing::AddListBox() {
  TShapeClientAnchor& shape = MakeControl(std::make_unique<TShapeControlListBox>(), 5, 5);
  TOPT& props = shape.Properties();
  props.AddValue(0x007F, 0x01040104);
  props.AddValue(0x00BF, 0x00080008);
  props.AddValue(0x01C0, 0x08000040);
  props.AddValue(0x01FF, 0x00100010);
  props.UpdateCount();
  return shape;
}

TShapeClientAnchor& TEscherDrawing::AddComboBox() {
  TShapeClientAnchor& shape = AddListBox();
  // AddListBox always sets a TShapeControlListBox as the object data, so the cast holds.
  static_cast<TShapeControlListBox*>(shape.ObjectData())->SetCombo(true);
  // Makes the control one row tall: the list box anchor (3,1)-(5,5) becomes (3,1)-(5,2).
  shape.Anchor().row2 = static_cast<uint16_t>(shape.Anchor().row1 + 1);
  return shape;
}

TShapeClientAnchor& TEscherDrawing::AddButton() {
  auto button = std::make_unique<TShapeControlButton>(formulas_);
  // These are the same two runs that NewTextObject gives text shapes.
  button->Runs() = {{0, 0}, {0, 0}};
  TShapeClientAnchor& shape = MakeControl(std::move(button), 4, 2);
  TOPT& props = shape.Properties();
  props.AddValue(0x007F, 0x01040104);
  props.AddValue(0x0080, group_.NextTextId());
  props.AddValue(0x0085, 1);
  props.AddValue(0x008B, 2);
  props.AddValue(0x00BF, 0x001A0008);
  props.AddValue(0x0181, 0x08000043);
  props.AddValue(0x0183, 0x08000043);
  props.AddValue(0x01BF, 0x00110011);
  props.AddValue(0x01C0, 0x08000040);
  props.AddValue(0x03BF, 0x00080008);
  props.UpdateCount();
  return shape;
}

namespace {

void MarkPictures(const TShapeGroup& group, TEscherGroup& store) {
  for (int32_t i = 0; i < group.Count(); ++i) {
    const TShape& shape = group.Child(i);
    // Groups are searched depth first, and a group's own type is then tested like that of any
    // other shape.
    if (shape.IsGroup()) MarkPictures(static_cast<const TShapeGroup&>(shape), store);
    if (shape.ShapeType() != 75) continue;
    // The value is a 1-based store index. A value of 0 or less marks nothing, 2 marks Items(1),
    // and 3 with two pictures stored throws.
    const int64_t index = shape.Properties().GetPropValue(0x0104);
    if (index > store.Count()) throw EXLSError("Unassigned picture in file.");
    if (index > 0) store.Items(static_cast<int32_t>(index - 1)).SetUsageMark(1);
  }
}

}  // namespace

// Marks are only set here; the group's ClearUsageMarks resets them.
void TEscherDrawing::MarkUsedPictures() {
  MarkPictures(*root_, group_);
}

void TEscherDrawing::WriteRecords(TRecordWriter& writer) {
  // A drawing without shapes writes no MSODRAWING at all.
  if (ShapeCount() == 0) return;
  int64_t children = 0;
  for (int32_t i = 0; i < root_->Count(); ++i) children += root_->Child(i).DataSize();
  // The regroup record is an 8-byte header plus 4 bytes per item, and is left out when there are
  // no items.
  const int64_t regroup = regroup_items_.empty() ? 0 : 8 + 4 * static_cast<int64_t>(regroup_items_.size());
  const int64_t solver = solver_ ? solver_->DataSize() : 0;
  const TShape& first = root_->Child(0);
  int64_t first_size =
      first.IsGroup() ? static_cast<const TShapeGroup&>(first).OwnDataSize() : first.DataSize();
  if (first.ObjectData() != nullptr && first.ObjectData()->IsTextObject()) first_size -= 8;
  // The first MSODRAWING carries 80 + regroup bytes of container data plus the first shape's own
  // records, and the sum must fit one record. A group counts only its own data here, and a text
  // object takes 8 bytes off.
  if (80 + regroup + first_size > writer.MaxRecordData()) {
    throw EXLSError("The records of a shape are longer than one record");
  }
  // The container's length field is 32 bits.
  if (72 + regroup + children + solver > static_cast<int64_t>(UINT32_MAX))
    throw EXLSError("Drawing too large");

  std::vector<uint8_t> bytes;
  TByteBuilder out(bytes);
  // The Dg record is 16 bytes (an 8-byte header and an 8-byte body). Add the regroup record, 8 for
  // the group container's header and its 48 + children body, and the solver, and the total is 72 +
  // regroup + children + solver.
  out.Header(0xF, 0, kEscherDgContainer, static_cast<uint32_t>(72 + regroup + children + solver));
  // The instance field carries the drawing id. The body holds the shape count with the root
  // included (ShapeCount() + 1), followed by the next free shape id.
  out.Header(0, static_cast<uint16_t>(drawing_id_), kEscherDg, 8)
      .DWord(static_cast<uint32_t>(ShapeCount()) + 1)
      .DWord(next_shape_id_);
  if (!regroup_items_.empty()) {
    out.Header(0, static_cast<uint16_t>(regroup_items_.size()), kEscherRegroupItems,
               4 * static_cast<uint32_t>(regroup_items_.size()));
    for (const uint32_t item : regroup_items_) out.DWord(item);
  }
  // 48 is the 40-byte root shape container plus its 8-byte header; the children's containers
  // follow inside the group container.
  out.Header(0xF, 0, kEscherSpgrContainer, static_cast<uint32_t>(48 + children));
  // 40 is the Spgr record (8 + 16 bytes) plus the Sp record (8 + 8 bytes).
  out.Header(0xF, 0, kEscherSpContainer, 40);
  const TShapeGroup::TRect& rect = root_->Rect();
  out.Header(1, 0, kEscherSpgr, 16)
      .DWord(static_cast<uint32_t>(rect.left))
      .DWord(static_cast<uint32_t>(rect.top))
      .DWord(static_cast<uint32_t>(rect.right))
      .DWord(static_cast<uint32_t>(rect.bottom));
  // The root's flags and id are the ones SetRegistration set.
  out.Header(2, 0, kEscherSp, 8).DWord(root_->ShapeId()).DWord(root_->Flags());
  writer.Begin(kIdMsoDrawing);
  writer.Bytes(bytes.data(), bytes.size());
  // Children write in order. Only the first gets false, and it is the child whose size the
  // one-record check above measured.
  for (int32_t i = 0; i < root_->Count(); ++i) root_->Child(i).WriteRecords(writer, i > 0);
  if (solver_) {
    std::vector<uint8_t> kept;
    solver_->WriteToBuffer(kept);
    // Solver records kept from loading go back out as one MSODRAWING after the shapes.
    writer.Record(kIdMsoDrawing, kept);
  }
  for (int32_t i = 0; i < root_->Count(); ++i) {
    const TShape& shape = root_->Child(i);
    const auto* note = dynamic_cast<const TShapeOutsideMsoNote*>(shape.ObjectData());
    if (note == nullptr) continue;
    const TBaseRecordStorage& subs = shape.ObjRecords();
    // The object id sits at offset 2 of the first sub-record, where AddCommonData stored it. A
    // shape whose first sub-record is shorter than 4 bytes passes 0.
    const uint16_t obj_id =
        subs.Count() > 0 && subs.Items(0).body.size() >= 4 ? rtl::LoadLE16(subs.Items(0).body.data() + 2) : 0;
    note->WriteNote(writer, obj_id);
  }
}

}  // namespace workbook
