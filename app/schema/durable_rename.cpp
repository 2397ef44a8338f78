#include "app/schema/durable_rename.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/rtl/file_names.h"

namespace app {
namespace {

// The file a rename replaces, held by a descriptor of its own across the rename: the rename then
// only takes its name, and its blocks are freed when the hold ends. Freeing them waits for the
// disk about as long as the sync of the folder does; ended beside that sync, the hold lets both
// waits pass at once, where the rename would free the blocks first and the sync wait after.
class TReplacedFileHold {
 public:
  // No file at path (or none that can be held) is held as nothing.
  explicit TReplacedFileHold(const std::filesystem::path& path)
      : descriptor_(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {}
  ~TReplacedFileHold() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  TReplacedFileHold(const TReplacedFileHold&) = delete;
  TReplacedFileHold& operator=(const TReplacedFileHold&) = delete;

  // Ends the hold on a thread of its own, which the caller joins by letting it go; where no thread
  // can start, at once.
  std::jthread ReleaseAside() {
    const int descriptor = std::exchange(descriptor_, -1);
    if (descriptor < 0) return {};
    try {
      return std::jthread([descriptor] { close(descriptor); });
    } catch (const std::system_error&) {
      close(descriptor);
      return {};
    }
  }

 private:
  int descriptor_;
};

}  // namespace

void RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
  TReplacedFileHold replaced(to);
  std::filesystem::rename(from, to);
  const std::jthread release = replaced.ReleaseAside();
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  if (!rtl::SyncDirectory(folder.string()))
    throw std::system_error(errno, std::generic_category(),
                            "Cannot make the name of " + to.string() + " durable");
}

}  // namespace app
