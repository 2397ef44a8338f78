/*
 * Guards the delivery of every event with the handler guard, and tells from the environment
 * whether Qt has a display or a platform to show windows on.
 */
#include "app/main/korvex_application.h"

#include <stdlib.h>

#include "app/handler_guard.h"

namespace app {

bool TKorvexApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  // If delivery throws, handled stays false, so the event is reported as not handled.
  RunGuarded(prompts_, [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace app
