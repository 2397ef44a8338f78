/*
 * Rebuilds a TEscherDrawing from a sheet's BIFF records. OfficeArt bytes are pulled through
 * current_ and at_ from one MSODRAWING or CONTINUE record after another, skipping IMDATA records,
 * so a header or body may span record boundaries. Read walks the DGCONTAINER, its DG, an optional
 * REGROUPITEMS and the patriarch group, then hands each child container to ReadChild. ReadChild
 * recurses into nested groups and builds each shape with ReadShapeRecords. At a CLIENTDATA record,
 * ReadObj leaves the byte stream to take the separate OBJ record, and text objects read their own
 * records from the cursor. Each level passes a remaining-length counter by reference, and every
 * take is checked against it before any bytes move.
 */
#include "workbook/drawing/drawing_loader.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/format.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/biff_record_cursor.h"
#include "workbook/drawing/control_shapes.h"
#include "workbook/drawing/escher_drawing.h"
#include "workbook/drawing/escher_group.h"
#include "workbook/drawing/text_objects.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

// Many length checks share these two messages, so a failure names its kind but not the record that
// overran.
constexpr const char* kShapeLength = "Error while reading Shape. Length <> 0";
constexpr const char* kGroupLength = "Error while reading Shape. Group Length <> 0";
// Groups nest no deeper than this: a file that claims more is damaged.
constexpr int kMaxGroupDepth = 16;

// Raises the loader's standard message naming the record kind. Read then prefixes it with the
// number of shapes read so far.
void Expect(bool condition, const char* what) {
  if (!condition) throw EXLSError(std::string("Expected record missing: ") + what);
}

}  // namespace

// A fresh loader starts at the cursor's next record, which must be the MSODRAWING that opens the
// DGCONTAINER.
void TEscherDrawing::ReadRecords(TBiffRecordCursor& records) {
  TDrawingLoader loader(*this, records);
  loader.Read();
}

// Moves to the next record that carries drawing bytes. IMDATA records in between are passed over.
// Any other record, including the end of the records, ends the read with the MSODRAWING message.
void TDrawingLoader::FetchRecord() {
  for (;;) {
    const std::optional<uint16_t> id = records_.PeekId();
    if (id == kIdImData) {
      records_.Next();
      continue;
    }
    if (id != kIdMsoDrawing && id != kIdContinue) throw EXLSError("Expected record missing: MSODRAWING");
    current_ = records_.Next().body;
    at_ = 0;
    return;
  }
}

// Copies count bytes that may straddle several records, fetching a new record each time the
// current one is used up. A zero count fetches nothing.
void TDrawingLoader::Take(uint8_t* out, size_t count) {
  while (count > 0) {
    if (RecordUsedUp()) FetchRecord();
    const size_t here = std::min(count, current_.size() - at_);
    std::copy_n(current_.begin() + static_cast<std::ptrdiff_t>(at_), here, out);
    at_ += here;
    out += here;
    count -= here;
  }
}

// Reads one 8-byte OfficeArt header and charges it to left. With fewer than 8 bytes left, the
// enclosing record is shorter than its contents claim.
TEscherHeader TDrawingLoader::TakeHeader(uint64_t& left) {
  if (left < 8) throw EXLSError(kShapeLength);
  uint8_t bytes[8];
  Take(bytes, sizeof bytes);
  left -= 8;
  return TEscherHeader::Read(bytes);
}

std::vector<uint8_t> TDrawingLoader::TakeBody(uint32_t length, uint64_t& left) {
  // The claimed length is checked against the enclosing container first, so a record can never run
  // past its parent even when more bytes follow.
  if (length > left) throw EXLSError(kShapeLength);
  // Grows with the bytes that are really there, never by the length a header claims.
  std::vector<uint8_t> body;
  uint32_t wanted = length;
  // The body is copied piece by piece, so memory follows real input. A length near 0x7FFFFFF0
  // stops with the MSODRAWING message once the records run out, instead of allocating that much.
  while (wanted > 0) {
    if (RecordUsedUp()) FetchRecord();
    const auto here = static_cast<uint32_t>(std::min<size_t>(wanted, current_.size() - at_));
    body.insert(body.end(), current_.begin() + static_cast<std::ptrdiff_t>(at_),
                current_.begin() + static_cast<std::ptrdiff_t>(at_ + here));
    at_ += here;
    wanted -= here;
  }
  left -= length;
  return body;
}

void TDrawingLoader::Read() {
  try {
    const TBiffRecord first = records_.Next();
    Expect(first.id == kIdMsoDrawing, "DGCONTAINER");
    current_ = first.body;
    at_ = 0;
    // Nothing encloses the DGCONTAINER, so its header is charged to an unbounded counter. Its own
    // length then becomes dg_left for everything inside it.
    uint64_t unlimited = UINT64_MAX;
    const TEscherHeader dg_container = TakeHeader(unlimited);
    Expect(dg_container.type == kEscherDgContainer, "DGCONTAINER");
    // Refuses a second load into one drawing. The check comes after the DGCONTAINER type check, so
    // a wrong first record reports that problem first.
    if (drawing_.drawing_id_ != 0) throw EXLSError("The drawing is loaded already");
    drawing_.last_obj_id_ = 0;
    uint64_t dg_left = dg_container.length;

    TEscherHeader header = TakeHeader(dg_left);
    Expect(header.type == kEscherDg && header.length == 8, "DG");
    const std::vector<uint8_t> dg = TakeBody(8, dg_left);
    drawing_.SetLoadedRegistration(header.instance);
    drawing_.next_shape_id_ = rtl::LoadLE32(&dg[4]);
    drawing_.blocks_.clear();
    // Records the block that holds the next free shape id. With blocks of 1024 ids, a next id of
    // 1030 gives 1030 / 1024 * 1024 = 1024. A next id below one block leaves blocks_ empty.
    if (drawing_.next_shape_id_ >= kShapeIdBlock) {
      drawing_.blocks_.push_back(drawing_.next_shape_id_ / kShapeIdBlock * kShapeIdBlock);
    }

    header = TakeHeader(dg_left);
    // REGROUPITEMS is optional. When present, its body is read as little-endian 32-bit words, a
    // tail shorter than four bytes is dropped, and the next header is taken in its place.
    if (header.type == kEscherRegroupItems) {
      const std::vector<uint8_t> items = TakeBody(header.length, dg_left);
      drawing_.regroup_items_.clear();
      for (size_t at = 0; at + 4 <= items.size(); at += 4)
        drawing_.regroup_items_.push_back(rtl::LoadLE32(&items[at]));
      header = TakeHeader(dg_left);
    }
    Expect(header.type == kEscherSpgrContainer, "SPGRCONTAINER");
    // The patriarch group's length comes out of dg_left at once, so whatever dg_left holds
    // afterwards belongs to the records that follow the group.
    if (header.length > dg_left) throw EXLSError(kGroupLength);
    dg_left -= header.length;
    uint64_t spgr_left = header.length;

    header = TakeHeader(spgr_left);
    Expect(header.type == kEscherSpContainer, "SPCONTAINER");
    if (header.length > spgr_left) throw EXLSError(kGroupLength);
    spgr_left -= header.length;
    uint64_t root_left = header.length;
    // The patriarch group's first SPCONTAINER describes the root itself: a 16-byte SPGR holding
    // its rectangle, then an SP whose flags must mark it as patriarch.
    TShapeGroupClientAnchor& root = drawing_.Root();
    header = TakeHeader(root_left);
    Expect(header.type == kEscherSpgr && header.length == 16, "SPGR");
    const std::vector<uint8_t> rect = TakeBody(16, root_left);
    root.Rect() = {rtl::LoadLEInt32(&rect[0]), rtl::LoadLEInt32(&rect[4]), rtl::LoadLEInt32(&rect[8]),
                   rtl::LoadLEInt32(&rect[12])};
    header = TakeHeader(root_left);
    Expect(header.type == kEscherSp && header.length == 8, "SP");
    const std::vector<uint8_t> sp = TakeBody(8, root_left);
    root.SetShapeId(rtl::LoadLE32(&sp[0]));
    root.SetFlags(rtl::LoadLE32(&sp[4]));
    if ((root.Flags() & kShapePatriarch) == 0) throw EXLSError("SP is not root");
    // Further records in the root's container are kept as raw header and body. A container header
    // is kept without a body, so its children follow as records of their own in this loop.
    while (root_left > 0) {
      header = TakeHeader(root_left);
      std::vector<uint8_t> body;
      if (!header.IsContainer()) body = TakeBody(header.length, root_left);
      uint8_t raw[8];
      // Rebuilds the header word as read, with the version in the low four bits and the instance
      // above it. For example, version 15 with instance 2 gives 0x002F.
      rtl::StoreLE16(raw, static_cast<uint16_t>(header.version | (header.instance << 4)));
      rtl::StoreLE16(raw + 2, header.type);
      rtl::StoreLE32(raw + 4, header.length);
      root.KeptRecords().Add(std::span<const uint8_t, 8>(raw, 8), body);
    }

    // Each child's length is deducted before ReadChild, which must then consume exactly that many
    // bytes. A child longer than what remains of the group is refused.
    while (spgr_left > 0) {
      header = TakeHeader(spgr_left);
      if (header.length > spgr_left) throw EXLSError(kShapeLength);
      spgr_left -= header.length;
      ReadChild(root, header, 0);
    }

    if (dg_left > 0) {
      // A trailing MSODRAWING holds the solver records.
      drawing_.solver_ = std::make_unique<TMSORecords>();
      // These records are kept raw in the same way as the root's extra records, but go into
      // solver_, which exists only when bytes remain after the patriarch group.
      while (dg_left > 0) {
        header = TakeHeader(dg_left);
        std::vector<uint8_t> body;
        if (!header.IsContainer()) body = TakeBody(header.length, dg_left);
        uint8_t raw[8];
        rtl::StoreLE16(raw, static_cast<uint16_t>(header.version | (header.instance << 4)));
        rtl::StoreLE16(raw + 2, header.type);
        rtl::StoreLE32(raw + 4, header.length);
        drawing_.solver_->Add(std::span<const uint8_t, 8>(raw, 8), body);
      }
    }
  } catch (const rtl::Exception& error) {
    // Every failure is rewrapped with shapes_read_, the count of finished shapes, so "shape #2"
    // means two shapes were read before the error. The inner message follows a carriage return.
    throw EXLSError(rtl::Format("Error on reading shape #%d", {shapes_read_}) + "\r" + error.Message());
  }
}

void TDrawingLoader::ReadChild(TShapeGroup& parent, const TEscherHeader& header, int depth) {
  // Depth counts nested groups below the patriarch. Beyond kMaxGroupDepth, the group-length
  // message ends the recursion on damaged input.
  if (depth > kMaxGroupDepth) throw EXLSError(kGroupLength);
  std::unique_ptr<TShape> shape;
  if (header.type == kEscherSpgrContainer) {
    // A group container begins with its own SPCONTAINER, which makes the group shape. The rest of
    // its length is its children, each read recursively one level deeper.
    uint64_t group_left = header.length;
    const TEscherHeader own = TakeHeader(group_left);
    Expect(own.type == kEscherSpContainer, "SPCONTAINER");
    if (own.length > group_left) throw EXLSError(kGroupLength);
    group_left -= own.length;
    ReadShapeRecords(shape, true, own.length);
    // The cast relies on ReadShapeRecords having created a group class, since in_group_container
    // was true.
    auto& group = static_cast<TShapeGroup&>(*shape);
    while (group_left > 0) {
      const TEscherHeader child = TakeHeader(group_left);
      if (child.length > group_left) throw EXLSError(kGroupLength);
      group_left -= child.length;
      ReadChild(group, child, depth + 1);
    }
  } else {
    Expect(header.type == kEscherSpContainer, "SPCONTAINER");
    ReadShapeRecords(shape, false, header.length);
  }
  // The shape is added only after all its records and children are read, so a failure partway
  // through leaves it out of parent.
  TShape& added = parent.Add(std::move(shape));
  ++shapes_read_;
  // Only shapes directly under the root are announced, and only those with a client anchor.
  // Children of groups are not announced.
  if (&parent == &drawing_.Root() && drawing_.OnShapeRead()) {
    if (auto* anchored = dynamic_cast<TShapeClientAnchor*>(&added)) drawing_.OnShapeRead()(*anchored);
  }
}

void TDrawingLoader::ReadShapeRecords(std::unique_ptr<TShape>& shape, bool in_group_container,
                                      uint64_t length) {
  uint64_t left = length;
  // The rectangle is held aside because an SPGR may come before the SP that creates the shape. It
  // is applied at the end if the shape turns out to be a group.
  TShapeGroup::TRect rect;
  while (left > 0) {
    const TEscherHeader header = TakeHeader(left);
    switch (header.type) {
      case kEscherSpgr: {
        const std::vector<uint8_t> body = TakeBody(header.length, left);
        Expect(body.size() == 16, "SPGR");
        rect = {rtl::LoadLEInt32(&body[0]), rtl::LoadLEInt32(&body[4]), rtl::LoadLEInt32(&body[8]),
                rtl::LoadLEInt32(&body[12])};
        break;
      }
      case kEscherSp: {
        const std::vector<uint8_t> body = TakeBody(header.length, left);
        // The SP must come once and be exactly 8 bytes. Its flags choose among four classes: group
        // or plain shape by the container kind, and child or client anchor by kShapeChild.
        Expect(body.size() == 8 && shape == nullptr, "SP");
        const uint32_t flags = rtl::LoadLE32(&body[4]);
        if (in_group_container) {
          if ((flags & kShapeChild) != 0) {
            shape = std::make_unique<TShapeGroupChildAnchor>(&drawing_);
          } else {
            shape = std::make_unique<TShapeGroupClientAnchor>(&drawing_);
          }
        } else if ((flags & kShapeChild) != 0) {
          shape = std::make_unique<TShapeChildAnchor>();
        } else {
          shape = std::make_unique<TShapeClientAnchor>();
        }
        shape->SetShapeId(rtl::LoadLE32(&body[0]));
        shape->SetShapeType(header.instance);
        shape->SetFlags(flags);
        break;
      }
      case kEscherOpt: {
        // The OPT, the anchors and CLIENTDATA all need the shape made already, so each requires an
        // earlier SP.
        Expect(shape != nullptr, "SP");
        const std::vector<uint8_t> body = TakeBody(header.length, left);
        shape->Properties().ReadFromBuffer(body, header.instance);
        break;
      }
      case kEscherChildAnchor: {
        Expect(shape != nullptr, "SP");
        const std::vector<uint8_t> body = TakeBody(header.length, left);
        TChildAnchor* anchor = shape->ChildAnchor();
        // The anchor must match the class the SP chose: a client-anchored shape rejects
        // CHILDANCHOR, and the reverse holds too.
        if (anchor == nullptr) throw EXLSError("CHILDANCHOR when shape not is ChildAnchor");
        Expect(body.size() == 16, "CHILDANCHOR");
        *anchor = {rtl::LoadLEInt32(&body[0]), rtl::LoadLEInt32(&body[4]), rtl::LoadLEInt32(&body[8]),
                   rtl::LoadLEInt32(&body[12])};
        break;
      }
      case kEscherClientAnchor: {
        Expect(shape != nullptr, "SP");
        const std::vector<uint8_t> body = TakeBody(header.length, left);
        TClientAnchor* anchor = shape->ClientAnchor();
        if (anchor == nullptr) throw EXLSError("CLIENTANCHOR when shape not is ClientAnchor");
        Expect(body.size() == 18, "CLIENTANCHOR");
        // Nine little-endian 16-bit words fill the client anchor's fields in order.
        uint16_t words[9];
        for (size_t i = 0; i < 9; ++i) words[i] = rtl::LoadLE16(&body[2 * i]);
        *anchor = {words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8]};
        break;
      }
      case kEscherClientData: {
        Expect(shape != nullptr, "SP");
        // CLIENTDATA carries no bytes of its own. Its data is the OBJ record that follows, which
        // ReadObj reads.
        if (header.length != 0) throw EXLSError("Size of CLIENTDATA > 0");
        ReadObj(*shape);
        TShapeOutsideMso* data = shape->ObjectData();
        if (data != nullptr && data->IsTextObject()) {
          // The CLIENTTEXTBOX of the container comes in a record of its own after the OBJ.
          if (left < 8) throw EXLSError(kShapeLength);
          // Only 8 bytes are charged to this container. data->ReadRecords takes the text records
          // from the cursor directly, not through current_.
          left -= 8;
          data->ReadRecords(records_);
        }
        break;
      }
      default: {
        // Any other record is kept raw in the shape's KeptRecords, with its header rebuilt as for
        // the root's records.
        Expect(shape != nullptr, "SP");
        std::vector<uint8_t> body;
        if (!header.IsContainer()) body = TakeBody(header.length, left);
        uint8_t raw[8];
        rtl::StoreLE16(raw, static_cast<uint16_t>(header.version | (header.instance << 4)));
        rtl::StoreLE16(raw + 2, header.type);
        rtl::StoreLE32(raw + 4, header.length);
        shape->KeptRecords().Add(std::span<const uint8_t, 8>(raw, 8), body);
        break;
      }
    }
  }
  // A container without an SP is refused, so shape is not null on return.
  Expect(shape != nullptr, "SP");
  if (auto* group = dynamic_cast<TShapeGroup*>(shape.get())) group->Rect() = rect;
}

void TDrawingLoader::ReadObj(TShape& shape) {
  // The OBJ record follows the MSODRAWING record that ends with CLIENTDATA.
  Expect(RecordUsedUp(), "OBJ");
  const TBiffRecord obj = records_.Next();
  Expect(obj.id == kIdObj, "OBJ");
  TBaseRecordStorage& storage = shape.ObjRecords();
  storage.Clear();
  size_t at = 0;
  // Each subrecord is a 16-bit type, a 16-bit length and then its data. A tail shorter than 4
  // bytes ends the loop.
  while (at + 4 <= obj.body.size()) {
    const uint16_t type = rtl::LoadLE16(&obj.body[at]);
    uint16_t length = rtl::LoadLE16(&obj.body[at + 2]);
    // Types above 0x15 and types 1 to 3 are refused, and the message shows the type as two hex
    // digits.
    if (type > 0x15 || (type >= 1 && type <= 3)) {
      throw EXLSError(rtl::Format("Unknown OBJ record %.2X", {static_cast<int>(type)}));
    }
    at += 4;
    const size_t rest = obj.body.size() - at;
    // The list data announces a length of its own kind; it runs to the end of the record.
    if (type == kFtListData) length = static_cast<uint16_t>(rest);
    // Checked against the bytes after the subrecord header, so no subrecord can run past the end
    // of the OBJ.
    if (length > rest) throw EXLSError(kShapeLength);
    storage.AddRecord(type, length, obj.body.data() + at);
    at += length;
    if (type == kFtCommonData && length >= 4) {
      // The object id is the word at offset 2 of the common data. For data starting at 4 with
      // length 18, at becomes 22 and the id is read at 22 - 18 + 2 = 6. last_obj_id_ keeps the
      // largest id seen.
      drawing_.last_obj_id_ = std::max(drawing_.last_obj_id_, rtl::LoadLE16(&obj.body[at - length + 2]));
    }
    // Reading stops at the end subrecord, or after the list data, which has already taken the rest
    // of the record.
    if (type == kFtEnd || type == kFtListData) break;
  }
  std::unique_ptr<TShapeOutsideMso> data;
  // The object kind picks the data class. Other kinds get text data only when the properties hold
  // 0x0080; otherwise the shape keeps just the raw subrecords.
  switch (shape.ObjKind()) {
    case kObjKindText:
      data = std::make_unique<TShapeOutsideMsoBaseText>();
      break;
    case kObjKindButton:
      data = std::make_unique<TShapeControlButton>(drawing_.Formulas());
      break;
    case kObjKindListBox:
      data = std::make_unique<TShapeControlListBox>();
      break;
    case kObjKindComboBox:
      data = std::make_unique<TShapeControlComboBox>();
      break;
    case kObjKindComment:
      data = std::make_unique<TShapeOutsideMsoNote>();
      break;
    default:
      if (shape.Properties().IndexOfProp(0x0080) >= 0) data = std::make_unique<TShapeOutsideMsoBaseText>();
      break;
  }
  if (data == nullptr) return;
  // When LoadObjData returns true, the raw subrecords are cleared. Otherwise they stay in storage
  // alongside the data object.
  if (data->LoadObjData(storage)) storage.Clear();
  shape.SetObjectData(std::move(data));
}

}  // namespace workbook
