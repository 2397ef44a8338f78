#pragma once
// Colours and fonts that the forms share.

#include <QtGui/QColor>

class QWidget;
class QLabel;

namespace app {

// The forms' background colour, RGB(212, 239, 252) (16576468 as a colour constant).
inline const QColor kFormBackground(212, 239, 252);
// The caption colour of a label that marks a required field (maroon).
inline const QColor kRequiredCaption(128, 0, 0);

// Fills the widget's background with kFormBackground.
void PaintBackground(QWidget& widget);
// Gives a label the required-field colour.
void MarkRequired(QLabel& label);

}  // namespace app
