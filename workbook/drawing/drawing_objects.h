#pragma once
// The drawing objects of a worksheet: text boxes, comments, basic shapes, auto shapes and
// pictures, each a thin view over one shape of the sheet's drawing.

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/drawing/drawing_anchor.h"
#include "workbook/drawing/text_objects.h"

namespace workbook {

class TCustomDrwText : public TDrwAnchor {
 public:
  TCustomDrwText(int32_t id, TShapeClientAnchor* shape, TEscherDrawing&) : TDrwAnchor(id, shape) {}
  std::u16string Text() const;
  // A text of 32768 characters or more is cut to its first 32767.
  void SetText(std::u16string_view text);

 protected:
  TShapeOutsideMsoBaseText& TextObject() const;
};

class TDrwText : public TCustomDrwText {
 public:
  using TCustomDrwText::TCustomDrwText;
  static constexpr const char* kNamePrefix = "Text ";
  static TShapeClientAnchor& MakeShape(TEscherDrawing& drawing) { return drawing.AddText(); }
};

class TDrwNote : public TCustomDrwText {
 public:
  using TCustomDrwText::TCustomDrwText;
  static constexpr const char* kNamePrefix = "Note ";
  static TShapeClientAnchor& MakeShape(TEscherDrawing& drawing) { return drawing.AddNote(); }

  int32_t CellCol() const { return Note().CellCol(); }
  void SetCellCol(int32_t col);
  int32_t CellRow() const { return Note().CellRow(); }
  void SetCellRow(int32_t row);
  std::u16string Author() const { return Note().Author(); }
  void SetAuthor(std::u16string_view author) { Note().SetAuthor(author); }

 private:
  TShapeOutsideMsoNote& Note() const;
};

enum TBasicShapeType : uint8_t { bstLine = 0, bstArrow = 1, bstEllipse = 2, bstRectangle = 3 };

// Line and fill colour of a shape's properties; a property the shape lacks reads -1 and is not set.
class TDrwColoredShape : public TDrwAnchor {
 public:
  using TDrwAnchor::TDrwAnchor;
  int64_t LineColor() const { return Shape().Properties().GetPropValue(0x01C0); }
  void SetLineColor(uint32_t color) { Shape().Properties().SetPropValue(0x01C0, color); }
  int64_t FillColor() const { return Shape().Properties().GetPropValue(0x0181); }
  void SetFillColor(uint32_t color) { Shape().Properties().SetPropValue(0x0181, color); }
};

class TDrwBasic : public TDrwColoredShape {
 public:
  TDrwBasic(int32_t id, TShapeClientAnchor* shape, TEscherDrawing&) : TDrwColoredShape(id, shape) {}
  static constexpr const char* kNamePrefix = "Basic ";
  static TShapeClientAnchor& MakeShape(TEscherDrawing& drawing) { return drawing.AddBasic(); }

  TBasicShapeType ShapeType() const;
  // Sets the shape type and refills the properties of that type.
  void SetShapeType(TBasicShapeType type);
};

enum TAutoShapeType : uint8_t {
  astSun,
  astMoon,
  astLeftArrow,
  astDownArrow,
  astUpArrow,
  astLeftRightArrow,
  astUpDownArrow,
  astQuadArrow,
  astLeftArrowCallout,
  astRightArrowCallout,
  astUpArrowCallout,
  astDownArrowCallout,
  astLeftRightArrowCallout,
  astUpDownArrowCallout,
  astQuadArrowCallout,
};

class TDrwAutoShape : public TDrwColoredShape {
 public:
  TDrwAutoShape(int32_t id, TShapeClientAnchor* shape, TEscherDrawing&) : TDrwColoredShape(id, shape) {}
  static constexpr const char* kNamePrefix = "AutoShape ";
  static TShapeClientAnchor& MakeShape(TEscherDrawing& drawing) { return drawing.AddAutoShape(); }

  // A shape type not in the table reads astSun.
  TAutoShapeType ShapeType() const;
  // A value outside 1..14 stores the sun's shape type.
  void SetShapeType(int32_t type);
};

class TDrwPicture : public TDrwAnchor {
 public:
  TDrwPicture(int32_t id, TShapeClientAnchor* shape, TEscherDrawing& drawing)
      : TDrwAnchor(id, shape), drawing_(drawing) {}
  static constexpr const char* kNamePrefix = "Picture ";
  static TShapeClientAnchor& MakeShape(TEscherDrawing& drawing) { return drawing.AddPicture(); }

  // The position of the picture in the workbook's store, counted from 1; 0 for none.
  int32_t PictureId() const;
  // Raises "Picture Id out of range." for a value below 0 or past the store's pictures.
  void SetPictureId(int32_t id);
  std::u16string PictureName() const { return Shape().Properties().GetPropString(0x0105); }
  // Raises "Can not find picture: " and the name when no picture of the store has it.
  void SetPictureName(std::u16string_view name);

 private:
  TEscherDrawing& drawing_;
};

using TDrwTexts = TDrwCollection<TDrwText>;
using TDrwNotes = TDrwCollection<TDrwNote>;
using TDrwBasics = TDrwCollection<TDrwBasic>;
using TDrwAutoShapes = TDrwCollection<TDrwAutoShape>;
using TDrwPictures = TDrwCollection<TDrwPicture>;

class TDrawingObjects {
 public:
  explicit TDrawingObjects(TEscherDrawing& drawing)
      : texts_(drawing), notes_(drawing), basics_(drawing), auto_shapes_(drawing), pictures_(drawing) {}

  TDrwTexts& Texts() { return texts_; }
  TDrwNotes& Notes() { return notes_; }
  TDrwBasics& Basics() { return basics_; }
  TDrwAutoShapes& AutoShapes() { return auto_shapes_; }
  TDrwPictures& Pictures() { return pictures_; }

 private:
  TDrwTexts texts_;
  TDrwNotes notes_;
  TDrwBasics basics_;
  TDrwAutoShapes auto_shapes_;
  TDrwPictures pictures_;
};

}  // namespace workbook
