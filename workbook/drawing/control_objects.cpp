/*
 * Casts a view's shape object data to its control class, raising EXLSError when it is another
 * class; combo box data derives from list box data, so it passes Box() too.
 */
#include "workbook/drawing/control_objects.h"

#include "workbook/common/xls_error.h"

namespace workbook {

TShapeControlListBox& TControlListBox::Box() const {
  auto* box = dynamic_cast<TShapeControlListBox*>(Shape().ObjectData());
  if (box == nullptr) throw EXLSError("The shape holds no list box");
  return *box;
}

TShapeControlButton& TControlButton::Button() const {
  auto* button = dynamic_cast<TShapeControlButton*>(Shape().ObjectData());
  if (button == nullptr) throw EXLSError("The shape holds no button");
  return *button;
}

}  // namespace workbook
