// AskDatabasePassword (declared in password_dialog.h): the password a database asks for through
// the engine's dialogs.

#include <string>

#include "engine/components/database_component.h"
#include "engine/components/engine_dialogs.h"
#include "engine/components/password_dialog.h"

namespace qvx {

bool AskDatabasePassword(TQVXDatabase& database, std::string_view name) {
  std::string password;
  if (!database.Dialogs().AskPassword(name, password)) return false;
  database.SetPassword(std::move(password));
  return true;
}

}  // namespace qvx
