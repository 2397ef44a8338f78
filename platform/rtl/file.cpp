/*
 * Wraps one POSIX file descriptor as a file object that reports every failure by throwing EOSError
 * with the system's text and error code. Positional reads and writes loop over pread, pwrite and
 * pwritev in pieces of at most kMaxTransfer bytes, retrying on EINTR, and the sequential Read and
 * Write move a private position_ forward through them. Open maps the access bits of the mode to
 * open flags, rejects directories and caches the file's device and inode. The object owns the
 * descriptor and its lock state: a move leaves the source closed (fd -1) with its locks forgotten,
 * and Close or the destructor release the descriptor.
 */
#include "platform/rtl/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/rtl/exception.h"

namespace rtl {
namespace {

// Keeps every single system call well inside ssize_t and the kernel's own transfer limit.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

// Rejects negative counts or offsets, an end past INT64_MAX, and a null buffer with bytes to move
// (offset INT64_MAX - 5 with count 10 fails); a null buffer with count 0 passes.
void CheckTransfer(const void* buffer, int64_t count, int64_t offset) {
  if (count < 0 || offset < 0 || offset > std::numeric_limits<int64_t>::max() - count ||
      (count > 0 && buffer == nullptr))
    RaiseOSError(EINVAL);
}

}  // namespace

std::string SysErrorMessage(int error_code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in buffer.
  const char* text = strerror_r(error_code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

// Always throws, keeping the numeric code beside the text so that callers can test for specific
// errors.
void RaiseOSError(int error_code) {
  throw EOSError(SysErrorMessage(error_code), error_code);
}

// Returns nothing when stat fails for any reason; device plus inode identify the same file reached
// through different paths or hard links.
std::optional<FileIdentity> GetFileIdentity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// The lock state is built from the same descriptor and writability, so it acts on this file.
TFile::TFile(int fd, std::string path, bool writable)
    : fd_(fd), path_(std::move(path)), writable_(writable), locks_(fd, writable) {}

// A close error here is ignored, since a destructor cannot report it; call Close to see it.
TFile::~TFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Taking the descriptor with exchange leaves the source at -1, so its destructor and Close do
// nothing, and its locks are forgotten as Close does.
TFile::TFile(TFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      writable_(other.writable_),
      position_(std::exchange(other.position_, 0)),
      identity_(std::exchange(other.identity_, std::nullopt)),
      locks_(std::move(other.locks_)) {
  other.locks_.Forget();
}

// The self-check matters: without it the object would close the descriptor it is about to take
// back.
TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    writable_ = other.writable_;
    position_ = std::exchange(other.position_, 0);
    identity_ = std::exchange(other.identity_, std::nullopt);
    locks_ = std::move(other.locks_);
    other.locks_.Forget();
  }
  return *this;
}

TFile TFile::Open(const std::string& path, uint16_t mode) {
  // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
  int flags = O_CLOEXEC;
  bool writable = true;
  // fmCreate is matched by equality before the access bits are read, and it opens read-write,
  // truncating an existing file.
  if (mode == fmCreate) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    // The sharing bits (mode & 0xF0) are ignored: Linux has no share modes, and processes
    // that use one file together coordinate through byte-range locks.
    switch (mode & 0x3) {
      case fmOpenRead:
        flags |= O_RDONLY;
        writable = false;
        break;
      case fmOpenWrite:
        flags |= O_WRONLY;
        break;
      case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
      // Access value 3 in the low two bits has no meaning and is rejected.
      default:
        RaiseOSError(EINVAL);
    }
  }
  int fd;
  do {
    // The permission bits 0666 are still reduced by the process umask when a file is created.
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RaiseOSError(errno);
  // The object is built before the checks below, so if fstat fails or the path is a directory the
  // thrown error still closes the descriptor through the destructor.
  TFile file(fd, path, writable);
  // open() accepts a directory for reading; as a data file it is useless.
  struct stat info {};
  if (fstat(fd, &info) != 0) RaiseOSError(errno);
  if (S_ISDIR(info.st_mode)) RaiseOSError(EISDIR);
  file.identity_ = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return file;
}

TFile TFile::Create(const std::string& path) {
  return Open(path, fmCreate);
}

// An adopted descriptor has no cached identity, so Identity falls back to fstat.
TFile TFile::Adopt(int fd, std::string path, bool writable) {
  if (fd < 0) RaiseOSError(EBADF);
  return TFile(fd, std::move(path), writable);
}

void TFile::CheckOpen() const {
  if (fd_ < 0) RaiseOSError(EBADF);
}

// Returns fewer bytes than asked only at end of file; a 3 GiB read, for example, is issued as
// three calls of 1 GiB each.
int64_t TFile::ReadAt(void* buffer, int64_t count, int64_t offset) {
  CheckOpen();
  CheckTransfer(buffer, count, offset);
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, bytes + done, static_cast<size_t>(std::min(count - done, kMaxTransfer)),
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno);
    }
    // A short read is not an error; it ends the loop and the count so far is returned.
    if (n == 0) break;  // end of file
    done += n;
  }
  return done;
}

// Either writes all count bytes or throws; a partial write resumes at offset + done.
void TFile::WriteAt(const void* buffer, int64_t count, int64_t offset) {
  CheckOpen();
  CheckTransfer(buffer, count, offset);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, bytes + done, static_cast<size_t>(std::min(count - done, kMaxTransfer)),
                               static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno);
    }
    if (n == 0) RaiseOSError(EIO);  // no progress: do not spin
    done += n;
  }
}

// Writes all pieces back to back from offset as if they were one buffer, in as few pwritev calls
// as the vector and size limits allow, and throws on failure.
void TFile::WriteGatheredAt(std::span<const std::span<const uint8_t>> pieces, int64_t offset) {
  CheckOpen();
  int64_t total = 0;
  for (const std::span<const uint8_t>& piece : pieces) {
    CheckTransfer(piece.data(), static_cast<int64_t>(piece.size()), offset);
    // The running total is checked against the room left above offset, so offset + total cannot
    // overflow even when each piece alone fits.
    if (static_cast<int64_t>(piece.size()) > std::numeric_limits<int64_t>::max() - offset - total)
      RaiseOSError(EINVAL);
    total += static_cast<int64_t>(piece.size());
  }
  // The vectors of one call live on the stack; a longer list goes in several calls.
  constexpr size_t kVectorsPerCall = 64;
  iovec vectors[kVectorsPerCall];
  size_t next = 0;             // the first piece not wholly written
  size_t written_of_next = 0;  // its bytes that are
  int64_t done = 0;
  while (done < total) {
    size_t count = 0;
    int64_t bytes = 0;
    // Builds one call's vectors starting from the unwritten tail of the current piece; empty
    // pieces are skipped and the last vector is cut so that the call stays under kMaxTransfer.
    for (size_t at = next; at < pieces.size() && count < kVectorsPerCall && bytes < kMaxTransfer; ++at) {
      const size_t skip = at == next ? written_of_next : 0;
      const size_t length =
          std::min<size_t>(pieces[at].size() - skip, static_cast<size_t>(kMaxTransfer - bytes));
      if (length == 0) continue;
      vectors[count].iov_base = const_cast<uint8_t*>(pieces[at].data() + skip);
      vectors[count].iov_len = length;
      ++count;
      bytes += static_cast<int64_t>(length);
    }
    const ssize_t n = ::pwritev(fd_, vectors, static_cast<int>(count), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno);
    }
    if (n == 0) RaiseOSError(EIO);  // no progress: do not spin
    done += n;
    // Steps past what this call wrote, piece by piece.
    size_t left = static_cast<size_t>(n);
    // Pieces of 10, 0 and 5 bytes with 12 written: the first piece is finished (left 2), the empty
    // piece is passed, and the third gets written_of_next 2.
    while (left > 0) {
      const size_t rest = pieces[next].size() - written_of_next;
      if (left < rest) {
        written_of_next += left;
        break;
      }
      left -= rest;
      ++next;
      written_of_next = 0;
    }
  }
}

int64_t TFile::Read(void* buffer, int64_t count) {
  // The position advances only by the bytes actually read, so at end of file it stops at the end.
  const int64_t n = ReadAt(buffer, count, position_);
  position_ += n;
  return n;
}

void TFile::Write(const void* buffer, int64_t count) {
  WriteAt(buffer, count, position_);
  // Advancing by count is exact because WriteAt either writes everything or throws.
  position_ += count;
}

int64_t TFile::Seek(int64_t offset, TSeekOrigin origin) {
  CheckOpen();
  // Size is passed as a callable, so fstat runs only if SeekTarget calls it.
  position_ = SeekTarget(position_, offset, origin, [this] { return Size(); });
  return position_;
}

// The size comes from fstat on the descriptor, so it includes writes made through any other
// descriptor.
int64_t TFile::Size() const {
  CheckOpen();
  struct stat info {};
  if (fstat(fd_, &info) != 0) RaiseOSError(errno);
  return static_cast<int64_t>(info.st_size);
}

// ftruncate either extends with zeros or cuts the file; the position is left where it was, even
// past the new end.
void TFile::SetSize(int64_t new_size) {
  CheckOpen();
  if (new_size < 0) RaiseOSError(EINVAL);
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(new_size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) RaiseOSError(errno);
}

void TFile::Flush() {
  CheckOpen();
  int rc;
  do {
    // fdatasync pushes data and the metadata needed to read it back to storage, not timestamps.
    rc = ::fdatasync(fd_);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) RaiseOSError(errno);
}

FileIdentity TFile::Identity() const {
  CheckOpen();
  // The identity cached by Open is used first; otherwise, as after Adopt, fstat is asked each
  // time.
  if (identity_) return *identity_;
  struct stat info {};
  if (fstat(fd_, &info) != 0) RaiseOSError(errno);
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

void TFile::Close() {
  // Closing twice is harmless: a closed object returns at once.
  if (fd_ < 0) return;
  // fd_ is cleared before close, so even when close throws the object stays closed and its
  // destructor will not close the number again.
  const int fd = std::exchange(fd_, -1);
  locks_.Forget();
  position_ = 0;
  // On Linux the descriptor is released even when close reports an error (EINTR included),
  // so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) RaiseOSError(errno);
}

}  // namespace rtl
