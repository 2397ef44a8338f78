#include "app/prompts.h"

namespace app {

void TPrompts::ShowCaughtException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {  // anything else is shown without a text of its own
    ShowException("Unknown exception");
  }
}

}  // namespace app
