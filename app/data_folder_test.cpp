/*
 * Tests the data folder lookup under fixed environment values, and folder creation both where it
 * succeeds, including a repeated call on existing folders, and where a file blocks the path.
 */
#include "app/data_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

using rtl::testing::ScopedEnvironmentVariable;

TEST(DataFolderTest, FollowsXdgDataHomeElseTheHomeFolder) {
  struct FolderCase {
    const char* xdg_data_home;
    const char* expected;
  };
  // HOME stays fixed while XDG_DATA_HOME varies over absolute, empty and relative values.
  const FolderCase cases[] = {
      {"/srv/vessel/share", "/srv/vessel/share/korvex"},
      {"", "/home/chief/.local/share/korvex"},
      // A relative XDG_DATA_HOME is not a base directory; it is ignored.
      {"share", "/home/chief/.local/share/korvex"},
  };
  ScopedEnvironmentVariable home("HOME", "/home/chief");
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.xdg_data_home);
    ScopedEnvironmentVariable xdg("XDG_DATA_HOME", c.xdg_data_home);
    EXPECT_EQ(KorvexDataFolder(), c.expected);
  }
}

TEST(DataFolderTest, CreatesTheDatabaseFolderOrRaises) {
  rtl::testing::TempFolder folder("korvex-data-");
  CreateDataFolders(folder.PathOf("korvex"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.PathOf("korvex/Data")));
  // A second call on existing folders must not throw.
  CreateDataFolders(folder.PathOf("korvex"));  // already there

  std::ofstream(folder.PathOf("engine-log")) << "a file, not a folder";
  // engine-log is a regular file, so no folder can be made beneath it and CreateDataFolders
  // throws.
  EXPECT_THROW(CreateDataFolders(folder.PathOf("engine-log/korvex")), std::runtime_error);
}

}  // namespace
}  // namespace app
