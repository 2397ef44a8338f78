/*
 * Tests TempDirectory, CreateTempFile and MakeTempFileName with $TMPDIR pointed at a fresh folder,
 * with a trailing slash added. The tests check the "QVX" names, where the files land, that the
 * unlinked file has no name and no link, and that a missing folder raises EOSError.
 */
#include "platform/rtl/temp_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/rtl/exception.h"
#include "platform/rtl/file_names.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace rtl {
namespace {

// Points $TMPDIR at a private folder for the test (each test runs in its own process).
class TempFileTest : public ::testing::Test {
 protected:
  size_t EntriesInDir() const {
    // Counts the entries of the test folder, which shows whether a name was left behind.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  testing::TempFolder folder_{std::filesystem::temp_directory_path().string(), "korvex_temp_test_"};
  // Members are built in declaration order, so folder_ must come before dir_, and dir_ before
  // tmpdir_, which reads it.
  const std::string dir_ = folder_.Path();
  testing::ScopedEnvironmentVariable tmpdir_{"TMPDIR", dir_ + "/"};  // a trailing slash is dropped
};

TEST_F(TempFileTest, TempDirectoryFollowsTmpdir) {
  EXPECT_EQ(TempDirectory(), dir_);
  // An empty $TMPDIR counts as unset.
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempDirectory(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempDirectory(), "/tmp");
}

TEST_F(TempFileTest, UnlinkedTempFileLeavesNoName) {
  TFile f = CreateTempFile();
  // The file was unlinked at once, so the folder has no entries.
  EXPECT_EQ(EntriesInDir(), 0u);
  EXPECT_EQ(ExtractFileName(f.Path()).substr(0, 3), "QVX");
  EXPECT_EQ(ExtractFilePath(f.Path()), dir_ + "/");
  const std::string data(100000, 'q');
  f.WriteAt(data.data(), static_cast<int64_t>(data.size()), 0);
  std::string back(data.size(), '\0');
  EXPECT_EQ(f.ReadAt(back.data(), static_cast<int64_t>(back.size()), 0), static_cast<int64_t>(data.size()));
  EXPECT_EQ(back, data);
  struct stat info {};
  ASSERT_EQ(fstat(f.Handle(), &info), 0);
  // A link count of 0 confirms that the open file has no name left.
  EXPECT_EQ(info.st_nlink, 0u);
  EXPECT_EQ(info.st_mode & 0077, 0u);  // private to the user
}

TEST_F(TempFileTest, MadeNamesAreUniqueEmptyFiles) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const std::string name = MakeTempFileName();
    EXPECT_EQ(ExtractFilePath(name), dir_ + "/");
    EXPECT_EQ(ExtractFileName(name).substr(0, 3), "QVX");
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    names.insert(name);
  }
  // Twenty distinct names in the set prove that each call made a new file.
  EXPECT_EQ(names.size(), 20u);
  // These files remain after the call, because the caller deletes them.
  EXPECT_EQ(EntriesInDir(), 20u);
}

TEST_F(TempFileTest, MissingFolderRaises) {
  // mkostemp fails in a folder that does not exist, so both calls raise before any unlink is
  // tried.
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  EXPECT_THROW(CreateTempFile(), EOSError);
  EXPECT_THROW(MakeTempFileName(), EOSError);
}

}  // namespace
}  // namespace rtl
