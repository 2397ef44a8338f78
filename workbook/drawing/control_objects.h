/*
 * Views over the form-control shapes of a sheet drawing. Each class gives TDrwCollection::Add a
 * name prefix and a shape factory, and forwards its getters and setters to its shape's typed
 * object data; TControlObjects holds one collection per control kind over one drawing.
 */
#pragma once
// The form controls of a worksheet: list boxes, combo boxes and buttons, each a view over one
// shape of the sheet's drawing whose object data writes the control's OBJ record.

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/drawing/control_shapes.h"
#include "workbook/drawing/drawing_anchor.h"

namespace workbook {

class TControlListBox : public TDrwAnchor {
 public:
  // The drawing argument goes unused, but TDrwCollection::Add constructs each item with (id,
  // shape, drawing).
  TControlListBox(int32_t id, TShapeClientAnchor* shape, TEscherDrawing&) : TDrwAnchor(id, shape) {}
  // TDrwCollection::Add names an item with this prefix and its id, so the first list box is
  // "ListBox 0".
  static constexpr const char* kNamePrefix = "ListBox ";
  static TShapeClientAnchor& MakeShape(TEscherDrawing& drawing) { return drawing.AddListBox(); }

  std::string SourceArea() const { return Box().SourceArea(); }
  void SetSourceArea(std::string_view area) { Box().SetSourceArea(area); }
  std::string DestCell() const { return Box().DestCell(); }
  void SetDestCell(std::string_view cell) { Box().SetDestCell(cell); }

 protected:
  TShapeControlListBox& Box() const;
};

// Inherits the list box accessors; Box() casts to the list box data class, which combo box data
// derives from.
class TControlComboBox : public TControlListBox {
 public:
  using TControlListBox::TControlListBox;
  static constexpr const char* kNamePrefix = "ComboBox ";
  static TShapeClientAnchor& MakeShape(TEscherDrawing& drawing) { return drawing.AddComboBox(); }
};

class TControlButton : public TDrwAnchor {
 public:
  TControlButton(int32_t id, TShapeClientAnchor* shape, TEscherDrawing&) : TDrwAnchor(id, shape) {}
  static constexpr const char* kNamePrefix = "Button ";
  static TShapeClientAnchor& MakeShape(TEscherDrawing& drawing) { return drawing.AddButton(); }

  std::u16string Text() const { return Button().Text(); }
  void SetText(std::u16string_view text) { Button().SetText(text); }
  std::u16string MacroName() const { return Button().MacroName(); }
  void SetMacroName(std::u16string_view name) { Button().SetMacroName(name); }

 private:
  TShapeControlButton& Button() const;
};

using TControlListBoxes = TDrwCollection<TControlListBox>;
using TControlComboBoxes = TDrwCollection<TControlComboBox>;
using TControlButtons = TDrwCollection<TControlButton>;

// Each collection numbers its own ids from 0, so the first list box and the first button are both
// id 0.
class TControlObjects {
 public:
  explicit TControlObjects(TEscherDrawing& drawing)
      : list_boxes_(drawing), combo_boxes_(drawing), buttons_(drawing) {}

  TControlListBoxes& ListBoxes() { return list_boxes_; }
  TControlComboBoxes& ComboBoxes() { return combo_boxes_; }
  TControlButtons& Buttons() { return buttons_; }

 private:
  TControlListBoxes list_boxes_;
  TControlComboBoxes combo_boxes_;
  TControlButtons buttons_;
};

}  // namespace workbook
