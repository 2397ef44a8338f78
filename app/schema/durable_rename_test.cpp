// The rename of a finished file onto its target: the target holds the new bytes under its name,
// the work name is gone, and a file the target named before is released on every path, a
// refused rename's included, with no descriptor of it left open in the process.

#include "app/schema/durable_rename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

TEST(DurableRenameTest, TheTargetTakesTheNewFileAndWhatItNamedBeforeIsReleased) {
  enum class TTarget { None, EarlierFile, Folder };
  struct TCase {
    const char* name;
    TTarget target;
    bool renamed;
  };
  for (const TCase& c :
       {TCase{"onto no file", TTarget::None, true}, TCase{"onto an earlier file", TTarget::EarlierFile, true},
        TCase{"onto a folder that holds a file (refused)", TTarget::Folder, false}}) {
    SCOPED_TRACE(c.name);
    rtl::testing::TempFolder folder("QVXrename");
    const std::filesystem::path from = folder.PathOf("work");
    const std::filesystem::path to = folder.PathOf("backup.qvx");
    { std::ofstream(from) << "the new backup"; }
    if (c.target == TTarget::EarlierFile) std::ofstream(to) << "an earlier backup";
    if (c.target == TTarget::Folder) {
      std::filesystem::create_directory(to);
      std::ofstream(to / "kept") << "kept";
    }
    const size_t descriptors = OpenDescriptors();
    if (c.renamed) {
      RenameDurably(from, to);
      EXPECT_EQ(Contents(to), "the new backup");
      EXPECT_FALSE(std::filesystem::exists(from));
    } else {
      EXPECT_THROW(RenameDurably(from, to), std::filesystem::filesystem_error);
      EXPECT_EQ(Contents(from), "the new backup");
      EXPECT_EQ(Contents(to / "kept"), "kept");
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

}  // namespace
}  // namespace app
