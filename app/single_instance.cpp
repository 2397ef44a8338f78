/*
 * TryAcquire opens or creates the lock file and takes a non-blocking exclusive flock. The
 * destructor closes the descriptor, which releases the lock.
 */
#include "app/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace app {

std::unique_ptr<TSingleInstanceLock> TSingleInstanceLock::TryAcquire(
    const std::filesystem::path& data_folder) {
  std::filesystem::path path = data_folder / kInstanceLockName;
  int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0)
    throw std::runtime_error("Cannot open the lock file " + path.string() + ": " + strerror(errno));
  int result;
  // An interrupting signal (EINTR) only retries the call.
  do {
    result = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return std::unique_ptr<TSingleInstanceLock>(new TSingleInstanceLock(descriptor));
  // errno is saved before close can change it. EWOULDBLOCK means another open holds the lock, so
  // the result is nullptr rather than an error.
  int error = errno;
  close(descriptor);
  if (error == EWOULDBLOCK) return nullptr;
  throw std::runtime_error("Cannot lock the file " + path.string() + ": " + strerror(error));
}

TSingleInstanceLock::~TSingleInstanceLock() {
  // Closing the only descriptor of this open releases the lock.
  close(descriptor_);
}

}  // namespace app
