/*
 * Implements the drawing-object views over shapes. The text and note views reach their shape's
 * object data by dynamic cast and raise EXLSError when it is of another kind. The basic and
 * auto-shape views translate between their enums and stored shape-type numbers. Pictures map a
 * 1-based index into the group's picture store onto the shape's properties.
 */
#include "workbook/drawing/drawing_objects.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/biff_strings.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/escher_group.h"

namespace workbook {

namespace {

// Indexed by TAutoShapeType: astSun stores 183, and astQuadArrowCallout, the last entry, stores
// 83.
constexpr uint16_t kAutoShapeTypes[15] = {183, 184, 66, 67, 68, 69, 70, 76, 77, 78, 79, 80, 81, 82, 83};

}  // namespace

TShapeOutsideMsoBaseText& TCustomDrwText::TextObject() const {
  auto* text = dynamic_cast<TShapeOutsideMsoBaseText*>(Shape().ObjectData());
  if (text == nullptr) throw EXLSError("The shape holds no text");
  return *text;
}

std::u16string TCustomDrwText::Text() const {
  return TextObject().Text();
}

void TCustomDrwText::SetText(std::u16string_view text) {
  TextObject().SetText(text);
}

TShapeOutsideMsoNote& TDrwNote::Note() const {
  auto* note = dynamic_cast<TShapeOutsideMsoNote*>(Shape().ObjectData());
  if (note == nullptr) throw EXLSError("The shape holds no comment");
  return *note;
}

void TDrwNote::SetCellCol(int32_t col) {
  // Checked before the note is touched, so a value out of range leaves the comment unchanged.
  if (col < 0 || col > 255) throw rtl::ERangeError("Comment column out of range");
  Note().SetCellCol(col);
}

void TDrwNote::SetCellRow(int32_t row) {
  if (row < 0 || row > 65535) throw rtl::ERangeError("Comment row out of range");
  Note().SetCellRow(row);
}

TBasicShapeType TDrwBasic::ShapeType() const {
  switch (Shape().ShapeType()) {
    case 1:
      return bstRectangle;
    case 3:
      return bstEllipse;
    case 20:
      // Shape type 20 serves both line and arrow, and property 0x01D1 equal to 1 tells them apart.
      // Any other unlisted shape type reads as a line.
      return Shape().Properties().GetPropValue(0x01D1) == 1 ? bstArrow : bstLine;
    default:
      return bstLine;
  }
}

void TDrwBasic::SetShapeType(TBasicShapeType type) {
  TShape& shape = Shape();
  // Ellipse maps to 3, rectangle to 1, and both line and arrow to 20.
  const uint16_t shape_type = type == bstEllipse ? 3 : type == bstRectangle ? 1 : 20;
  shape.SetShapeType(shape_type);
  TOPT& props = shape.Properties();
  // Clearing first drops any earlier colours. The line set holds no 0x0181, so FillColor then
  // reads -1.
  props.Clear();
  if (shape_type != 20) {
    props.AddValue(0x00BF, 0x00080008);
    props.AddValue(0x0181, 0x0800000D);
    props.AddValue(0x01BF, 0x00100010);
    props.AddValue(0x01C0, 0x08000040);
  } else {
    props.AddValue(0x00BF, 0x00080008);
    props.AddValue(0x0144, 4);
    props.AddValue(0x017F, 0x00010000);
    props.AddValue(0x01BF, 0x00100000);
    props.AddValue(0x01C0, 0x08000040);
    props.AddValue(0x01D1, type == bstArrow ? 1 : 0);
    props.AddValue(0x01FF, 0x00100010);
  }
  // Needed after the rebuild, since WrittenCount follows the properties only once UpdateCount
  // runs.
  props.UpdateCount();
}

TAutoShapeType TDrwAutoShape::ShapeType() const {
  // A linear search of the 15 entries; the first match gives the enum value.
  for (uint8_t i = 0; i < 15; ++i) {
    if (kAutoShapeTypes[i] == Shape().ShapeType()) return static_cast<TAutoShapeType>(i);
  }
  return astSun;
}

void TDrwAutoShape::SetShapeType(int32_t type) {
  // Any value outside 1 to 14 stores kAutoShapeTypes[astSun], so 15 stores 183, the same value
  // that 0 gives.
  Shape().SetShapeType(type >= 1 && type <= 14 ? kAutoShapeTypes[type] : kAutoShapeTypes[astSun]);
}

int32_t TDrwPicture::PictureId() const {
  return static_cast<int32_t>(Shape().Properties().GetPropValue(0x0104));
}

void TDrwPicture::SetPictureId(int32_t id) {
  TEscherGroup& store = drawing_.Group();
  TOPT& props = Shape().Properties();
  // The range check and the name update happen only when the store has pictures. With an empty
  // store, any id is stored as given.
  if (store.Count() > 0) {
    if (id < 0 || id > store.Count()) throw rtl::Exception("Picture Id out of range.");
    std::u16string name;
    // Id 0 leaves the name empty. Any other id keeps the file name after its last slash or
    // backslash, so "/ship/stern.jpg" gives "stern.jpg".
    if (id >= 1) {
      name = store.Items(id - 1).Filename();
      const size_t slash = name.find_last_of(u"/\\");
      if (slash != std::u16string::npos) name.erase(0, slash + 1);
    }
    props.SetPropString(0x0105, name);
  }
  props.SetPropValue(0x0104, static_cast<uint32_t>(id));
}

void TDrwPicture::SetPictureName(std::u16string_view name) {
  TEscherGroup& store = drawing_.Group();
  const std::u16string wanted = UpperCaseWideStr(name);
  // Upper-cased names are compared, so the match ignores case. The first match wins and becomes id
  // i + 1.
  for (int32_t i = 0; i < store.Count(); ++i) {
    if (UpperCaseWideStr(store.Items(i).Filename()) == wanted) {
      SetPictureId(i + 1);
      return;
    }
  }
  throw rtl::Exception("Can not find picture: " + rtl::Utf16ToUtf8(name));
}

}  // namespace workbook
