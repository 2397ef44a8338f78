#include "app/prompts.h"

namespace app {

void TPrompts::ShowCaughtException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown exception");
  }
}

}  // namespace app
