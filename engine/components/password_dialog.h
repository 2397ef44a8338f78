#pragma once
// The password prompt of a database component ("Database authentication"), shown through the
// engine dialogs: OK puts the typed text into the component's Password; Cancel changes nothing.

#include <string_view>

namespace qvx {

class TQVXDatabase;

// True when the person chose OK.
bool AskDatabasePassword(TQVXDatabase& database, std::string_view name);

}  // namespace qvx
