#pragma once
// The shapes of a drawing (OfficeArt SPCONTAINER records): TShape with its property table, kept
// records, OBJ sub-records and optional object data, and its client-anchored, child-anchored and
// group kinds. TShapeOutsideMso is the object data that adds text, a comment or a control to a
// shape and writes the records that follow the shape's OBJ.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/drawing/mso_records.h"
#include "workbook/drawing/opt.h"
#include "workbook/records/record_storage.h"

namespace workbook {

class TBiffRecordCursor;
class TRecordWriter;

// OBJ sub-record types.
inline constexpr uint16_t kFtEnd = 0x00;
inline constexpr uint16_t kFtMacro = 0x04;
inline constexpr uint16_t kFtClipboardFormat = 0x07;
inline constexpr uint16_t kFtPictureOptions = 0x08;
inline constexpr uint16_t kFtScrollData = 0x0C;
inline constexpr uint16_t kFtNote = 0x0D;
inline constexpr uint16_t kFtScrollFormula = 0x0E;
inline constexpr uint16_t kFtListData = 0x13;
inline constexpr uint16_t kFtCommonData = 0x15;
// The note data of a comment: GUID (16), shared-note flag (2), unused (4).
inline constexpr uint16_t kFtNoteLength = 22;

// Object kinds of the common data.
inline constexpr uint16_t kObjKindChart = 5;
inline constexpr uint16_t kObjKindText = 6;
inline constexpr uint16_t kObjKindButton = 7;
inline constexpr uint16_t kObjKindPicture = 8;
inline constexpr uint16_t kObjKindListBox = 18;
inline constexpr uint16_t kObjKindComboBox = 20;
inline constexpr uint16_t kObjKindComment = 25;

class TShapeOutsideMso {
 public:
  virtual ~TShapeOutsideMso() = default;

  uint16_t ObjId() const { return obj_id_; }
  void SetObjId(uint16_t id) { obj_id_ = id; }
  // Set when the object writes the shape's OBJ record itself.
  bool OwnObj() const { return own_obj_; }

  // Takes what it needs of the shape's loaded OBJ sub-records; False when it takes nothing.
  virtual bool LoadObjData(TBaseRecordStorage& storage);
  // Raises "Can not assign this interface" unless a kind copies itself.
  virtual void AssignTo(TShapeOutsideMso& dest) const;
  // A copy for a copied shape: comments as comments, other texts as plain texts; raises "Can not
  // assign this interface" for any other object.
  virtual std::unique_ptr<TShapeOutsideMso> NewCopy() const;
  // Reads the records that follow the shape's OBJ record when loading.
  virtual void ReadRecords(TBiffRecordCursor& records);
  // Writes the records that follow the shape's OBJ record (or the OBJ itself when OwnObj).
  virtual void WriteRecords(TRecordWriter& writer) const;
  // A text object: its shape holds a CLIENTTEXTBOX written after the OBJ.
  virtual bool IsTextObject() const { return false; }

 protected:
  uint16_t obj_id_ = 0;
  bool own_obj_ = false;
};

// The 18-byte client anchor: a cell and an offset in it for each corner.
struct TClientAnchor {
  uint16_t flags = 0;
  uint16_t col1 = 0, col1_offset = 0, row1 = 0, row1_offset = 0;
  uint16_t col2 = 0, col2_offset = 0, row2 = 0, row2_offset = 0;
};

struct TChildAnchor {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum class TAnchorKind { None, Client, Child };

// Where copied shapes take their new shape ids and text ids from: the drawing they go into.
class TShapeIdSource {
 public:
  virtual uint32_t NextShapeId() = 0;
  virtual uint32_t NextTextId() = 0;

  virtual ~TShapeIdSource() = default;
};

class TShape {
 public:
  TShape() = default;
  virtual ~TShape();
  TShape(const TShape&) = delete;
  TShape& operator=(const TShape&) = delete;

  uint32_t ShapeId() const { return shape_id_; }
  void SetShapeId(uint32_t id) { shape_id_ = id; }
  uint16_t ShapeType() const { return shape_type_; }
  // Types 1, 3, 13 and 20 also set the object kind of the OBJ data (2, 3, 1 and 1).
  void SetShapeType(uint16_t shape_type);
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

  TOPT& Properties() { return properties_; }
  const TOPT& Properties() const { return properties_; }
  // Kept OfficeArt records, made on first use.
  TMSORecords& KeptRecords();
  const TMSORecords* KeptRecordsOrNull() const { return kept_.get(); }
  TBaseRecordStorage& ObjRecords() { return obj_records_; }
  const TBaseRecordStorage& ObjRecords() const { return obj_records_; }
  TShapeOutsideMso* ObjectData() const { return object_data_.get(); }
  void SetObjectData(std::unique_ptr<TShapeOutsideMso> data) { object_data_ = std::move(data); }
  // The object kind of the first stored OBJ sub-record, or -1.
  int32_t ObjKind() const;

  virtual TAnchorKind AnchorKind() const { return TAnchorKind::None; }
  virtual TClientAnchor* ClientAnchor() { return nullptr; }
  virtual TChildAnchor* ChildAnchor() { return nullptr; }
  virtual bool IsGroup() const { return false; }

  // The byte size of the SPCONTAINER with its header.
  virtual int64_t DataSize() const;
  // The MSODRAWING record (begun here when with_drawing_header, else already open and holding
  // the drawing's header), the OBJ record and the object data's records.
  virtual void WriteRecords(TRecordWriter& writer, bool with_drawing_header) const;
  // Copies the shape into dest; a new text id comes from drawing when it is given.
  virtual void AssignTo(TShape& dest, TShapeIdSource* drawing) const;

 protected:
  bool HasTextObject() const { return object_data_ != nullptr && object_data_->IsTextObject(); }
  int64_t AnchorRecordSize() const;
  // OPT body + 40 (+8 for a text object) + kept records, without anchor.
  int64_t PlainSize() const;
  // SP, OPT, kept records, anchor and CLIENTDATA.
  void AppendOwnRecords(std::vector<uint8_t>& out) const;
  void WriteObjAndObjectData(TRecordWriter& writer) const;
  // Writes bytes into the MSODRAWING record, begun here when with_drawing_header, and ends it.
  static void WriteDrawingRecord(TRecordWriter& writer, const std::vector<uint8_t>& bytes,
                                 bool with_drawing_header);

 private:
  uint32_t shape_id_ = 0;
  uint16_t shape_type_ = 0;
  uint32_t flags_ = 0;
  TOPT properties_;
  std::unique_ptr<TMSORecords> kept_;
  TBaseRecordStorage obj_records_;
  std::unique_ptr<TShapeOutsideMso> object_data_;
};

class TShapeClientAnchor : public TShape {
 public:
  TAnchorKind AnchorKind() const override { return TAnchorKind::Client; }
  TClientAnchor* ClientAnchor() override { return &anchor_; }
  const TClientAnchor& Anchor() const { return anchor_; }
  TClientAnchor& Anchor() { return anchor_; }

 private:
  TClientAnchor anchor_;
};

class TShapeChildAnchor : public TShape {
 public:
  TAnchorKind AnchorKind() const override { return TAnchorKind::Child; }
  TChildAnchor* ChildAnchor() override { return &anchor_; }

 private:
  TChildAnchor anchor_;
};

class TShapeGroup : public TShape {
 public:
  explicit TShapeGroup(TShapeIdSource* drawing) : drawing_(drawing) {}

  bool IsGroup() const override { return true; }
  int32_t Count() const { return static_cast<int32_t>(children_.size()); }
  TShape& Child(int32_t index) const { return *children_.at(static_cast<size_t>(index)); }
  TShape& Add(std::unique_ptr<TShape> shape);
  TShapeIdSource* Drawing() const { return drawing_; }

  struct TRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
  };
  TRect& Rect() { return rect_; }
  const TRect& Rect() const { return rect_; }

  // The group's own SPGRCONTAINER and SPCONTAINER without its children.
  virtual int64_t OwnDataSize() const;
  int64_t DataSize() const override;
  void WriteRecords(TRecordWriter& writer, bool with_drawing_header) const override;
  void AssignTo(TShape& dest, TShapeIdSource* drawing) const override;

  // The group's own records: SPGRCONTAINER and SPCONTAINER headers, SPGR and the shape's records.
  void AppendGroupRecords(std::vector<uint8_t>& out) const;

 private:
  TShapeIdSource* drawing_;
  std::vector<std::unique_ptr<TShape>> children_;
  TRect rect_;
};

class TShapeGroupClientAnchor : public TShapeGroup {
 public:
  using TShapeGroup::TShapeGroup;
  TAnchorKind AnchorKind() const override { return TAnchorKind::Client; }
  TClientAnchor* ClientAnchor() override { return &anchor_; }

 private:
  TClientAnchor anchor_;
};

class TShapeGroupChildAnchor : public TShapeGroup {
 public:
  using TShapeGroup::TShapeGroup;
  TAnchorKind AnchorKind() const override { return TAnchorKind::Child; }
  TChildAnchor* ChildAnchor() override { return &anchor_; }

 private:
  TChildAnchor anchor_;
};

}  // namespace workbook
