#pragma once
// TKorvexApplication: the Qt application object of the program. Besides the guard of each
// handler, it guards the delivery of every event, so that no exception from a paint, close or
// key event crosses the event loop: it goes to the exception display and the window stays open.

#include <QtWidgets/QApplication>

namespace app {

class TPrompts;

class TKorvexApplication final : public QApplication {
 public:
  TKorvexApplication(int& argc, char** argv, TPrompts& prompts)
      : QApplication(argc, argv), prompts_(prompts) {}

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TPrompts& prompts_;
};

// True when Qt has somewhere to show the windows: a display (DISPLAY, WAYLAND_DISPLAY) or a
// platform chosen by QT_QPA_PLATFORM (offscreen, for the tests).
bool HasDisplay();

}  // namespace app
