/*
 * Sizes shapes and writes them as SPCONTAINER bytes in an MSODRAWING record, each followed by its
 * OBJ record and the object data's records; also copies shapes. DataSize must equal the bytes
 * written, because each container header carries it as its length. A group writes only its own
 * containers in its record, and each child then follows in an MSODRAWING of its own. Copying a
 * group rebuilds each child according to its kind and gives it a shape id from the target drawing.
 */
#include "workbook/drawing/shapes.h"

#include "platform/rtl/byte_order.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/escher_bytes.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

// The base object data takes nothing, cannot be copied, and reads and writes no records.
bool TShapeOutsideMso::LoadObjData(TBaseRecordStorage&) {
  return false;
}

void TShapeOutsideMso::AssignTo(TShapeOutsideMso&) const {
  throw EXLSError("Can not assign this interface");
}

std::unique_ptr<TShapeOutsideMso> TShapeOutsideMso::NewCopy() const {
  throw EXLSError("Can not assign this interface");
}

void TShapeOutsideMso::ReadRecords(TBiffRecordCursor&) {}

void TShapeOutsideMso::WriteRecords(TRecordWriter&) const {}

TShape::~TShape() = default;

void TShape::SetShapeType(uint16_t shape_type) {
  shape_type_ = shape_type;
  uint16_t kind = 0;
  switch (shape_type) {
    case 1:
      kind = 2;
      break;
    case 3:
      kind = 3;
      break;
    case 13:
    case 20:
      kind = 1;
      break;
    default:
      return;
  }
  // The kind is written only when the first sub-record has room for its 2 bytes.
  if (obj_records_.Count() > 0 && obj_records_.Items(0).body.size() >= 2) {
    rtl::StoreLE16(obj_records_.Items(0).body.data(), kind);
  }
}

TMSORecords& TShape::KeptRecords() {
  // Made on first use; while it is null the shape neither writes nor counts kept records.
  if (!kept_) kept_ = std::make_unique<TMSORecords>();
  return *kept_;
}

int32_t TShape::ObjKind() const {
  if (obj_records_.Count() == 0) return -1;
  const TRawRecord& first = obj_records_.Items(0);
  if (first.id != kFtCommonData || first.body.size() < 2) return -1;
  return rtl::LoadLE16(first.body.data());
}

int64_t TShape::AnchorRecordSize() const {
  switch (AnchorKind()) {
    case TAnchorKind::Client:
      // The 8-byte header plus the 18-byte client anchor; a child anchor takes 8 + 16.
      return 26;
    case TAnchorKind::Child:
      return 24;
    case TAnchorKind::None:
      break;
  }
  return 0;
}

int64_t TShape::PlainSize() const {
  // 40 covers the SPCONTAINER header (8), the SP record with its shape id and flags (16), the OPT
  // header (8) and the empty CLIENTDATA (8). Example: two simple properties (12 bytes) under a
  // client anchor give 12 + 40 + 26 = 78.
  return properties_.DataSize() + (HasTextObject() ? 48 : 40) + (kept_ ? kept_->DataSize() : 0);
}

int64_t TShape::DataSize() const {
  return PlainSize() + AnchorRecordSize();
}

void TShape::AppendOwnRecords(std::vector<uint8_t>& out) const {
  TByteBuilder bytes(out);
  bytes.Header(2, shape_type_, kEscherSp, 8).DWord(shape_id_).DWord(flags_);
  properties_.WriteToBuffer(out, true);
  if (kept_) kept_->WriteToBuffer(out);
  // ClientAnchor and ChildAnchor are non-const virtuals, hence the cast; a client anchor is
  // checked for before a child anchor.
  auto* self = const_cast<TShape*>(this);
  if (const TClientAnchor* a = self->ClientAnchor()) {
    bytes.Header(0, 0, kEscherClientAnchor, 18)
        .Word(a->flags)
        .Word(a->col1)
        .Word(a->col1_offset)
        .Word(a->row1)
        .Word(a->row1_offset)
        .Word(a->col2)
        .Word(a->col2_offset)
        .Word(a->row2)
        .Word(a->row2_offset);
  } else if (const TChildAnchor* c = self->ChildAnchor()) {
    bytes.Header(0, 0, kEscherChildAnchor, 16)
        .DWord(static_cast<uint32_t>(c->left))
        .DWord(static_cast<uint32_t>(c->top))
        .DWord(static_cast<uint32_t>(c->right))
        .DWord(static_cast<uint32_t>(c->bottom));
  }
  bytes.Header(0, 0, kEscherClientData, 0);
}

void TShape::WriteDrawingRecord(TRecordWriter& writer, const std::vector<uint8_t>& bytes,
                                bool with_drawing_header) {
  if (with_drawing_header) {
    // A record begun here must hold all the bytes; without the drawing header, the bytes are added
    // to the record that is already open.
    if (bytes.size() > static_cast<size_t>(writer.MaxRecordData())) {
      throw EXLSError("The records of a shape are longer than one record");
    }
    writer.Begin(kIdMsoDrawing);
  }
  writer.Bytes(bytes.data(), bytes.size());
  writer.Finish();
}

void TShape::WriteObjAndObjectData(TRecordWriter& writer) const {
  // Object data of this kind writes the OBJ record and everything after it itself.
  if (object_data_ != nullptr && object_data_->OwnObj()) {
    object_data_->WriteRecords(writer);
    return;
  }
  writer.Begin(kIdObj);
  for (int32_t i = 0; i < obj_records_.Count(); ++i) {
    const TRawRecord& sub = obj_records_.Items(i);
    // Each stored sub-record is written as its id, its length and its body.
    writer.Word(sub.id).Word(sub.Length()).Bytes(sub.body.data(), sub.body.size());
  }
  writer.Finish();
  if (object_data_ != nullptr) object_data_->WriteRecords(writer);
}

void TShape::WriteRecords(TRecordWriter& writer, bool with_drawing_header) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(DataSize()));
  // DataSize includes this 8-byte header, so the length is DataSize - 8 (70 in the example above).
  TByteBuilder(bytes).Header(0xF, 0, kEscherSpContainer, static_cast<uint32_t>(DataSize() - 8));
  AppendOwnRecords(bytes);
  WriteDrawingRecord(writer, bytes, with_drawing_header);
  WriteObjAndObjectData(writer);
}

namespace {

void CopyObjectData(const TShapeOutsideMso& source, TShape& dest, TShapeIdSource* drawing) {
  dest.SetObjectData(source.NewCopy());
  // SetPropValue changes nothing when the copy has no 0x0080 property.
  if (drawing != nullptr) dest.Properties().SetPropValue(0x0080, drawing->NextTextId());
}

}  // namespace

void TShape::AssignTo(TShape& dest, TShapeIdSource* drawing) const {
  dest.shape_id_ = shape_id_;
  dest.shape_type_ = shape_type_;
  dest.flags_ = flags_;
  properties_.AssignTo(dest.properties_);
  // When the source has no kept records, any kept records the destination held are dropped.
  if (kept_) {
    kept_->AssignTo(dest.KeptRecords());
  } else {
    dest.kept_.reset();
  }
  obj_records_.CopyTo(dest.obj_records_);
  if (object_data_ != nullptr) {
    CopyObjectData(*object_data_, dest, drawing);
  } else {
    dest.object_data_.reset();
  }
  // Anchors are copied only when source and destination have the same kind; otherwise dest keeps
  // its own.
  if (TClientAnchor* to = dest.ClientAnchor()) {
    if (const TClientAnchor* from = const_cast<TShape*>(this)->ClientAnchor()) *to = *from;
  }
  if (TChildAnchor* to = dest.ChildAnchor()) {
    if (const TChildAnchor* from = const_cast<TShape*>(this)->ChildAnchor()) *to = *from;
  }
}

TShape& TShapeGroup::Add(std::unique_ptr<TShape> shape) {
  children_.push_back(std::move(shape));
  return *children_.back();
}

int64_t TShapeGroup::OwnDataSize() const {
  // 32 adds the SPGRCONTAINER header (8) and the SPGR record (8 + 16) to the group's own shape.
  return PlainSize() + 32 + AnchorRecordSize();
}

int64_t TShapeGroup::DataSize() const {
  int64_t size = OwnDataSize();
  for (const auto& child : children_) size += child->DataSize();
  return size;
}

void TShapeGroup::AppendGroupRecords(std::vector<uint8_t>& out) const {
  TByteBuilder bytes(out);
  // The SPGRCONTAINER length also counts the children, though they are written in later records;
  // the SPCONTAINER length leaves out this header and its own (16).
  bytes.Header(0xF, 0, kEscherSpgrContainer, static_cast<uint32_t>(DataSize() - 8));
  bytes.Header(0xF, 0, kEscherSpContainer, static_cast<uint32_t>(OwnDataSize() - 16));
  bytes.Header(1, 0, kEscherSpgr, 16)
      .DWord(static_cast<uint32_t>(rect_.left))
      .DWord(static_cast<uint32_t>(rect_.top))
      .DWord(static_cast<uint32_t>(rect_.right))
      .DWord(static_cast<uint32_t>(rect_.bottom));
  AppendOwnRecords(out);
}

void TShapeGroup::WriteRecords(TRecordWriter& writer, bool with_drawing_header) const {
  std::vector<uint8_t> bytes;
  AppendGroupRecords(bytes);
  WriteDrawingRecord(writer, bytes, with_drawing_header);
  WriteObjAndObjectData(writer);
  // Each child begins an MSODRAWING of its own, followed by its OBJ.
  for (const auto& child : children_) child->WriteRecords(writer, true);
}

void TShapeGroup::AssignTo(TShape& dest, TShapeIdSource* drawing) const {
  TShape::AssignTo(dest, drawing);
  auto* group = dynamic_cast<TShapeGroup*>(&dest);
  if (group == nullptr) throw EXLSError("Dont know how to Copy this shape");
  group->rect_ = rect_;
  group->children_.clear();
  // The destination group's own drawing is preferred as the source of new ids.
  TShapeIdSource* target = group->drawing_ != nullptr ? group->drawing_ : drawing;
  for (const auto& child : children_) {
    std::unique_ptr<TShape> copy;
    if (dynamic_cast<const TShapeGroupClientAnchor*>(child.get()) != nullptr) {
      copy = std::make_unique<TShapeGroupClientAnchor>(target);
    } else if (dynamic_cast<const TShapeGroupChildAnchor*>(child.get()) != nullptr) {
      copy = std::make_unique<TShapeGroupChildAnchor>(target);
    } else if (dynamic_cast<const TShapeChildAnchor*>(child.get()) != nullptr) {
      copy = std::make_unique<TShapeChildAnchor>();
    } else if (dynamic_cast<const TShapeClientAnchor*>(child.get()) != nullptr) {
      // A client-anchored plain shape is refused inside a group.
      throw EXLSError("ClientAnchor in ShapeGroup");
    } else {
      throw EXLSError("Dont know how to Copy this shape");
    }
    child->AssignTo(*copy, target);
    // Without a drawing, the copy keeps the source's shape id.
    if (target != nullptr) copy->SetShapeId(target->NextShapeId());
    group->children_.push_back(std::move(copy));
  }
}

}  // namespace workbook
