#pragma once
// The one QApplication of a widget test program, made on first use. Widget tests run on Qt's
// offscreen platform unless QT_QPA_PLATFORM names another, so they need no display.

class QApplication;

namespace app::testing {

QApplication& TestApplication();

}  // namespace app::testing
