/*
 * Finds the program's data folder from XDG_DATA_HOME, falling back to HOME/.local/share, and
 * creates its database folder below it; both functions report failure with std::runtime_error.
 */
#include "app/data_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace app {
namespace {

std::filesystem::path AbsoluteFromEnvironment(const char* name) {
  const char* value = getenv(name);
  // Unset, empty and relative values all yield an empty path, which the caller takes as not given.
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path KorvexDataFolder() {
  std::filesystem::path base = AbsoluteFromEnvironment("XDG_DATA_HOME");
  if (base.empty()) {
    std::filesystem::path home = AbsoluteFromEnvironment("HOME");
    if (home.empty())
      throw std::runtime_error("Cannot find the data folder: neither XDG_DATA_HOME nor HOME is set");
    // HOME must itself be absolute; a relative HOME counts as unset and raises above.
    base = home / ".local" / "share";
  }
  return base / "korvex";
}

void CreateDataFolders(const std::filesystem::path& data_folder) {
  std::error_code error;
  std::filesystem::path databases = data_folder / kDatabaseFolderName;
  std::filesystem::create_directories(databases, error);
  // is_directory also catches a path that exists without an error being reported but is not a
  // folder; the message adds the system's reason only when error holds one.
  if (error || !std::filesystem::is_directory(databases))
    throw std::runtime_error("Cannot create the folder " + databases.string() +
                             (error ? ": " + error.message() : std::string()));
}

}  // namespace app
