#pragma once
// Where a window opens: centred on the available area of its screen (the screen less its panels
// and task bars). A window larger than that area keeps its top left corner on it, so that its
// title bar and close button stay within reach.

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

class QWidget;

namespace app {

// The top left corner of a frame of that size centred on the available area.
QPoint CentredTopLeft(QSize frame, QRect available);
// Moves the window so that its frame stands centred on the screen it opens on.
void CentreOnScreen(QWidget& window);

}  // namespace app
