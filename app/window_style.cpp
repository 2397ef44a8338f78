/*
 * Applies the shared colours through palettes. The form background also needs automatic fill, or
 * the Window colour would not be painted behind the children.
 */
#include "app/window_style.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace app {

void PaintBackground(QWidget& widget) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, kFormBackground);
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

void MarkRequired(QLabel& label) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, kRequiredCaption);
  label.setPalette(palette);
}

}  // namespace app
