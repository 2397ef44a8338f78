#include "app/handler_guard.h"

#include <exception>

namespace app {

bool RunGuarded(TPrompts& prompts, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (...) {  // no exception crosses the event loop: each goes to the exception display
    prompts.ShowCaughtException(std::current_exception());
    return false;
  }
}

}  // namespace app
