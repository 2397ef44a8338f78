#include "app/password_open.h"

#include <string>

#include "app/prompts.h"
#include "engine/components/database_component.h"
#include "engine/components/password_dialog.h"
#include "engine/core/qvx_exception.h"
#include "platform/rtl/scope_guard.h"

namespace app {

bool OpenAskingPassword(qvx::TQVXDatabase& database, TPrompts& prompts) {
  const std::string password_before = database.Password();
  // The engine only reports the refusal; asking, and the message before asking again, are done
  // here, where it is known whether the refused password was one the person typed.
  database.SetOnPassword([](qvx::TQVXDatabase&, bool& try_again) { try_again = false; });
  auto handler_guard = rtl::ScopeExit([&] { database.SetOnPassword(nullptr); });
  bool typed = false;
  while (true) {
    try {
      database.Open();
      return true;
    } catch (const qvx::EQVXException& error) {
      if (error.NativeError() != kWrongPasswordError) throw;
      if (typed) prompts.ShowException(error.what());
    }
    if (!qvx::AskDatabasePassword(database, "")) {
      database.SetPassword(password_before);
      return false;
    }
    typed = true;
  }
}

}  // namespace app
