/*
 * Tests TFile and the file-name helpers on real files in a per-test folder. Every expected failure
 * goes through ErrorOf, which also checks that the EOSError text is the system's text for its
 * errno. The tests cover open modes, positional and gathered transfers past 32-bit offsets, the
 * stream position, truncation, moves, identity across links, and path splitting and expansion.
 */
#include "platform/rtl/file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/file_names.h"
#include "platform/rtl/temp_file.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace rtl {
namespace {

// A private folder per test, removed afterwards.
class FileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }
  std::string MakeFile(const std::string& name, const std::string& content) {
    // The handle is closed when f leaves scope. Write starts at position 0, so the file holds
    // exactly content.
    TFile f = TFile::Create(PathOf(name));
    f.Write(content.data(), static_cast<int64_t>(content.size()));
    return PathOf(name);
  }

  testing::TempFolder folder_{"korvex_file_test_"};
  // Declared after folder_, so it is initialised from the folder that already exists.
  const std::string dir_ = folder_.Path();
};

// Returns 0 when nothing is raised; exceptions other than EOSError pass through and fail the test.
int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Message(), SysErrorMessage(e.ErrorCode()));
    return e.ErrorCode();
  }
  return 0;
}

TEST_F(FileTest, OpenModesGrantTheirAccessOnly) {
  const std::string path = MakeFile("modes", "abcdef");
  char buffer[4] = {};
  {
    TFile f = TFile::Open(path, fmOpenRead | fmShareDenyNone);
    EXPECT_FALSE(f.Writable());
    EXPECT_EQ(f.ReadAt(buffer, 3, 2), 3);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    // The sharing bits are ignored, but the read-only descriptor refuses the write with EBADF.
    EXPECT_EQ(ErrorOf([&] { f.WriteAt("x", 1, 0); }), EBADF);
  }
  {
    TFile f = TFile::Open(path, fmOpenWrite | fmShareExclusive);
    f.WriteAt("XY", 2, 0);
    EXPECT_EQ(ErrorOf([&] { f.ReadAt(buffer, 1, 0); }), EBADF);
  }
  {
    TFile f = TFile::Open(path, fmOpenReadWrite | fmShareDenyWrite);
    // The file is "XYcdef" after the write-only block, so this gives "XYcdeZ", and a read of 4
    // bytes at offset 3 gets only "deZ".
    f.WriteAt("Z", 1, 5);
    EXPECT_EQ(f.ReadAt(buffer, 4, 3), 3);  // short only at the end of the file
    EXPECT_EQ(std::string(buffer, 3), "deZ");
    // Reading past the end returns 0 bytes rather than raising.
    EXPECT_EQ(f.ReadAt(buffer, 4, 100), 0);
  }
  // 3 is none of the access values 0, 1 or 2.
  EXPECT_EQ(ErrorOf([&] { TFile::Open(path, 3); }), EINVAL);
}

TEST_F(FileTest, OpenFailuresCarryTheSystemError) {
  EXPECT_EQ(ErrorOf([&] { TFile::Open(PathOf("missing"), fmOpenRead); }), ENOENT);
  // Create makes no missing folders.
  EXPECT_EQ(ErrorOf([&] { TFile::Create(PathOf("no/such/folder/file")); }), ENOENT);
  EXPECT_EQ(ErrorOf([&] { TFile::Open(dir_, fmOpenRead); }), EISDIR);
  try {
    TFile::Open(PathOf("missing"), fmOpenRead);
  } catch (const EOSError& e) {
    // This is the exact text the C library gives for ENOENT.
    EXPECT_EQ(e.Message(), "No such file or directory");
  }
}

TEST_F(FileTest, CreateEmptiesAnExistingFile) {
  const std::string path = MakeFile("again", "old content");
  // fmCreate through Open empties the file just as Create does.
  TFile f = TFile::Open(path, fmCreate);
  EXPECT_TRUE(f.Writable());
  EXPECT_EQ(f.Size(), 0);
}

TEST_F(FileTest, PositionalTransfersAtOffsetsPastFourGigabytes) {
  TFile f = TFile::Create(PathOf("big"));
  // 5·2^30 + 3 = 5368709123, beyond what 32 bits can hold.
  const int64_t offset = (int64_t{5} << 30) + 3;  // sparse: costs no disk space
  f.WriteAt("tail", 4, offset);
  EXPECT_EQ(f.Size(), offset + 4);
  char buffer[8] = {};
  // Reads 2 zero bytes of the gap, then "tail"; the file ends there, so 6 of the 8 bytes come
  // back.
  EXPECT_EQ(f.ReadAt(buffer, 8, offset - 2), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("\0\0tail", 6));  // the gap reads as zeros
  EXPECT_EQ(ErrorOf([&] { f.ReadAt(buffer, 1, -1); }), EINVAL);
  // Two bytes at INT64_MAX - 1 would end past INT64_MAX.
  EXPECT_EQ(ErrorOf([&] { f.WriteAt(buffer, 2, INT64_MAX - 1); }), EINVAL);
}

TEST_F(FileTest, GatheredWriteLaysItsPiecesEndToEnd) {
  // More pieces than one system call takes, of uneven sizes, empty ones among them.
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 150; ++i) {
    texts.push_back(
        std::string(static_cast<size_t>(i % 7 == 0 ? 0 : i % 13 + 1), static_cast<char>('a' + i % 26)));
    expected += texts.back();
  }
  std::vector<std::span<const uint8_t>> pieces;
  for (const std::string& text : texts)
    pieces.emplace_back(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  TFile f = TFile::Create(PathOf("gathered"));
  f.WriteAt("head", 4, 0);
  // Starting at 2 overwrites "ad", so the file reads "he" followed by the pieces, and nothing of
  // "head" is left past them.
  f.WriteGatheredAt(pieces, 2);
  std::string back(expected.size() + 2, '\0');
  EXPECT_EQ(f.ReadAt(back.data(), static_cast<int64_t>(back.size()), 0), static_cast<int64_t>(back.size()));
  EXPECT_EQ(back, "he" + expected);
  EXPECT_EQ(f.Size(), static_cast<int64_t>(back.size()));

  const uint8_t byte = 1;
  const std::span<const uint8_t> past_end[] = {{&byte, 1}, {&byte, 1}};
  // The second byte would land past INT64_MAX, so the whole write is refused.
  EXPECT_EQ(ErrorOf([&] { f.WriteGatheredAt(past_end, INT64_MAX - 1); }), EINVAL);
  TFile reader = TFile::Open(f.Path(), fmOpenRead | fmShareDenyNone);
  // The reader is opened while f is still open; its descriptor is read-only.
  EXPECT_EQ(ErrorOf([&] { reader.WriteGatheredAt(pieces, 0); }), EBADF);
}

TEST_F(FileTest, StreamLikePositionSizeAndTruncation) {
  TFile f = TFile::Create(PathOf("stream"));
  f.Write("0123456789", 10);
  EXPECT_EQ(f.Position(), 10);
  // From size 10, -4 gives 6; Read then gets "6789" and leaves the position at 10, and -7 from
  // there gives 3.
  EXPECT_EQ(f.Seek(-4, soEnd), 6);
  char buffer[8] = {};
  EXPECT_EQ(f.Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(f.Seek(-7, soCurrent), 3);
  // 3 - 4 = -1 is refused.
  EXPECT_EQ(ErrorOf([&] { f.Seek(-4, soCurrent); }), EINVAL);
  EXPECT_EQ(f.Position(), 3);  // a refused seek leaves the position
  // Truncate ends the file at position 3.
  f.Truncate();
  EXPECT_EQ(f.Size(), 3);
  f.SetSize(20);  // grows with zeros; position unchanged
  EXPECT_EQ(f.Size(), 20);
  EXPECT_EQ(f.Position(), 3);
  f.Flush();
  // A negative size is refused.
  EXPECT_EQ(ErrorOf([&] { f.SetSize(-1); }), EINVAL);
}

TEST_F(FileTest, ClosedAndMovedHandles) {
  TFile f = TFile::Create(PathOf("moved"));
  f.Write("abc", 3);
  // The move leaves f closed, so its reads fail with EBADF; the position travels with the handle.
  TFile g = std::move(f);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(g.IsOpen());
  EXPECT_EQ(g.Position(), 3);
  EXPECT_EQ(g.Size(), 3);
  char c;
  EXPECT_EQ(ErrorOf([&] { f.ReadAt(&c, 1, 0); }), EBADF);
  g.Close();
  g.Close();  // closing twice is harmless
  // After Close every call fails with EBADF.
  EXPECT_EQ(ErrorOf([&] { g.Size(); }), EBADF);
  EXPECT_EQ(ErrorOf([&] { g.Flush(); }), EBADF);
}

TEST_F(FileTest, IdentityIsSharedByEveryNameOfAFile) {
  const std::string path = MakeFile("original", "x");
  const std::string link = PathOf("symlink");
  const std::string hard = PathOf("hardlink");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  ASSERT_EQ(::link(path.c_str(), hard.c_str()), 0);
  const auto id = GetFileIdentity(path);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(GetFileIdentity(link), id);
  EXPECT_EQ(GetFileIdentity(hard), id);
  // Open follows the symlink, and the descriptor reports the same device and inode.
  EXPECT_EQ(TFile::Open(link, fmOpenRead).Identity(), *id);
  EXPECT_NE(GetFileIdentity(MakeFile("other", "y")), id);
  EXPECT_FALSE(GetFileIdentity(PathOf("missing")).has_value());
}

TEST_F(FileTest, FileNameHelpers) {
  const std::string path = MakeFile("a.db", "");
  EXPECT_TRUE(FileExists(path));
  EXPECT_FALSE(FileExists(dir_));
  EXPECT_TRUE(DirectoryExists(dir_));
  EXPECT_FALSE(FileIsReadOnly(path));
  // Clearing the owner write bit is enough for FileIsReadOnly, even for a process that could still
  // write the file.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(FileIsReadOnly(path));
  EXPECT_TRUE(RenameFile(path, PathOf("b.db")));
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(DeleteFile(PathOf("b.db")));
  EXPECT_FALSE(DeleteFile(PathOf("b.db")));
  // The second unlink finds no file and leaves ENOENT.
  EXPECT_EQ(errno, ENOENT);

  // A symlinked folder: the canonical name follows it, the expanded one does not.
  const std::string real = PathOf("real");
  std::filesystem::create_directory(real);
  ASSERT_EQ(symlink(real.c_str(), PathOf("alias").c_str()), 0);
  // The test folder may itself lie under a linked folder, so the expected names are built from its
  // canonical spelling.
  const std::string canonical_dir = std::filesystem::canonical(dir_).string();
  EXPECT_EQ(CanonicalFileName(PathOf("alias/x.db")), canonical_dir + "/real/x.db");
  // ExpandFileName already drops "alias/.." as text before any link is followed, leaving
  // ".../real/y.db".
  EXPECT_EQ(CanonicalFileName(PathOf("alias/../real/./y.db")), canonical_dir + "/real/y.db");
  // The doubled slash and "." go, but the alias stays.
  EXPECT_EQ(ExpandFileName(PathOf("alias//./z.db")), dir_ + "/alias/z.db");
}

TEST(FileNamesTest, SplittingAndExpanding) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"/data/base.qvx", "/data/", "base.qvx"},
      {"base.qvx", "", "base.qvx"},
      {"/data/", "/data/", ""},
      {"/", "/", ""},
      {"", "", ""},
      {"a/b/c", "a/b/", "c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
  }
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(ExpandFileName("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(ExpandFileName("/a/b/"), "/a/b");
  EXPECT_EQ(ExpandFileName("/.."), "/");
  // With the root as the current folder, concatenation would give "//x.db", so that case is
  // spelled out.
  EXPECT_EQ(ExpandFileName("x.db"), cwd == "/" ? "/x.db" : cwd + "/x.db");
  EXPECT_EQ(ExpandFileName(""), "");
}

}  // namespace
}  // namespace rtl
