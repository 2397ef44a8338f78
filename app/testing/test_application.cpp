#include "app/testing/test_application.h"

#include <stdlib.h>

#include <QtWidgets/QApplication>

// The system libraries under Qt keep caches that LeakSanitizer reports at exit: the font
// configuration and the session bus connection. They are not the program's leaks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace app::testing {

QApplication& TestApplication() {
  static QApplication* application = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "korvex_test";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: Qt's objects must not outlive it, and the tests' widgets end first.
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace app::testing
