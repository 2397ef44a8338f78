#pragma once
// One running copy of the program: an exclusive flock on "Korvex.0.lock" in the data folder.
// The kernel drops the lock when the process ends, however it ends, so a crashed copy never
// blocks the next start.

#include <filesystem>
#include <memory>
#include <string_view>

namespace app {

inline constexpr std::string_view kInstanceLockName = "Korvex.0.lock";

class TSingleInstanceLock {
 public:
  // The lock held by this process, or nullptr when another open of the lock file holds it (a
  // running copy of the program). std::runtime_error when the lock file cannot be opened.
  static std::unique_ptr<TSingleInstanceLock> TryAcquire(const std::filesystem::path& data_folder);

  ~TSingleInstanceLock();
  TSingleInstanceLock(const TSingleInstanceLock&) = delete;
  TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

 private:
  explicit TSingleInstanceLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace app
