#pragma once
// Where the program keeps its files: $XDG_DATA_HOME/korvex, or ~/.local/share/korvex when
// XDG_DATA_HOME is unset, empty or not an absolute path. The single-instance lock lies there and
// the vessel databases in its "Data" folder.

#include <filesystem>
#include <string_view>

namespace app {

// The default vessel database, relative to the data folder.
inline constexpr std::string_view DefaultDatabasePath = "Data/ShipData.qvx";
// The folder of the vessel databases and backups, relative to the data folder.
inline constexpr std::string_view kDatabaseFolderName = "Data";

// The data folder as the environment names it; std::runtime_error when neither
// XDG_DATA_HOME nor HOME gives an absolute path.
std::filesystem::path KorvexDataFolder();
// Creates the data folder and its "Data" folder where they are missing; std::runtime_error with
// the folder's path when it cannot.
void CreateDataFolders(const std::filesystem::path& data_folder);

}  // namespace app
