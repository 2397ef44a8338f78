#pragma once
// Creating a vessel database file: a new database holding the six tables, empty.

#include <filesystem>
#include <string>

namespace app {

// Creates the six tables in the database the component named database_name has open.
void CreateShipTables(const std::string& database_name);

// Builds a vessel database at file: first under a temporary name beside it, then renamed into
// place (durably: see RenameDurably), so that the file either stands complete or not at all. An
// existing file is replaced.
// The engine must be started. Errors of the engine and of the file system pass on; the temporary
// file is removed.
void CreateVesselDatabase(const std::filesystem::path& file);

}  // namespace app
