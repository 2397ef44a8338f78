#include "app/window_placement.h"

#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <algorithm>

namespace app {

QPoint CentredTopLeft(QSize frame, QRect available) {
  const int x = available.left() + (available.width() - frame.width()) / 2;
  const int y = available.top() + (available.height() - frame.height()) / 2;
  return QPoint(std::max(x, available.left()), std::max(y, available.top()));
}

void CentreOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  // The frame's border is known once the window system has made the window; before, the window's
  // own size stands for the frame's.
  window.move(CentredTopLeft(window.frameGeometry().size(), screen->availableGeometry()));
}

}  // namespace app
