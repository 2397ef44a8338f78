/*
 * An in-memory file system for crash tests: each inode keeps the bytes reads see (current) and the
 * bytes a crash gives back (durable), and each write or size change made since that inode's last
 * sync is logged in issue order. Renames act at once but stay pending until the folders of both
 * names are synced. SimulateCrash undoes pending renames, puts every named file back to its
 * durable bytes, replays a chosen prefix of the log (maybe tearing the next write) and bumps the
 * epoch, so handles opened before it fail with EIO. Each counted call first goes through
 * State::Count, which may hand back an injected fault. The file system and its handles share one
 * State under one mutex.
 */
#include "platform/rtl/testing/test_file_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/rtl/temp_file.h"

namespace rtl {
// The parts of the file system's state. A named namespace, not an anonymous one: the state
// struct of the class holds them, and GCC warns about a class with linkage whose fields have none
// when a unity batch includes this file.
namespace test_file_system_parts {

// A file larger than this is refused (EFBIG): the contents live in memory, and a stray offset
// must not cost gigabytes.
constexpr int64_t kMaxFileSize = int64_t{1} << 30;
// The device number every file of a TestFileSystem reports.
constexpr uint64_t kDevice = 0x7E57;

// handle is the id of the TestFileHandle that holds the lock; ranges are half open, so a lock at
// 10 with count 5 covers 10 to 14 and does not overlap one at 15 with count 1 (15 < 15 is false).
struct HeldLock {
  uint64_t handle;
  int64_t position;
  int64_t count;
  bool exclusive;
  bool Overlaps(int64_t other_position, int64_t other_count) const {
    return position < other_position + other_count && other_position < position + count;
  }
};

// Shared by the name map, open handles, pending renames and logged changes, so a file that loses
// its name keeps its bytes for the handles that still have it open.
struct Inode {
  uint64_t number = 0;
  std::string current;
  std::string durable;
  bool read_only = false;
  std::vector<HeldLock> locks;
};

// One write or size change not yet synced, in the order it was issued; path is only reported back
// through UnsyncedChanges.
struct Change {
  std::shared_ptr<Inode> inode;
  std::string path;
  bool size_change = false;
  int64_t offset = 0;  // or the new size
  std::string data;
};

// A rename that a crash undoes until the folders of both its names are synced.
struct PendingRename {
  std::string old_name;
  std::string new_name;
  std::shared_ptr<Inode> inode;
  std::shared_ptr<Inode> replaced;  // the file new_name held before; null: none
  // Set by SyncDirectory; the rename leaves the pending list once both are true.
  bool old_folder_synced = false;
  bool new_folder_synced = false;
};

// nth counts calls of operation as State::counts does, so it starts from 1 and follows
// ResetCallCounts.
struct ArmedFault {
  FileOperation operation;
  int64_t nth;
  FileFault fault;
  // Fires at the nth call and at every later one, until the faults are cleared.
  bool lasting = false;
};

// A write past the end grows content with zero bytes first: "ab" with "x" at offset 4 becomes
// "ab\0\0x". Callers make sure offset is not negative.
void PutBytes(std::string& content, int64_t offset, std::string_view data) {
  const size_t end = static_cast<size_t>(offset) + data.size();
  if (content.size() < end) content.resize(end, '\0');
  std::copy(data.begin(), data.end(), content.begin() + offset);
}

// Replays a logged change onto current. byte_limit keeps only the first bytes of a write, so a
// 100-byte write with limit 10 puts 10 bytes at its offset; a size change is applied whole.
void ApplyChange(const Change& change, int64_t byte_limit) {
  if (change.size_change) {
    change.inode->current.resize(static_cast<size_t>(change.offset), '\0');
    return;
  }
  const size_t count = std::min(change.data.size(), static_cast<size_t>(byte_limit));
  PutBytes(change.inode->current, change.offset, std::string_view(change.data).substr(0, count));
}

// Refuses negative positions, empty ranges and ranges whose end overflows: count = INT64_MAX at
// position 1 fails because 1 <= 0 is false.
bool ValidLockRange(int64_t position, int64_t count) {
  return position >= 0 && count > 0 && position <= std::numeric_limits<int64_t>::max() - count;
}

// "a//b/./c/../d" -> "/a/b/d": relative names count from the root, there being no working folder.
std::string NormalisePath(const std::string& path) {
  // Runs while start <= size, so the part after a final slash is seen too. "a//b/./c/../d" gives
  // parts a, "", b, ".", c, "..", d, which leave [a, b, c], then [a, b] and then [a, b, d]. ".."
  // at the root stays at the root, and an empty path gives "/".
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

// The folder of a normalised name: "/a/b" -> "/a", "/b" -> "/".
std::string FolderOf(const std::string& name) {
  // Expects a normalised name, which always starts with a slash.
  const size_t slash = name.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : name.substr(0, slash);
}

}  // namespace test_file_system_parts
using namespace test_file_system_parts;

// Held through shared_ptr by the file system and every handle it opened, so handles see crashes,
// power loss and lock changes. The mutex is mutable so the const queries can lock it.
struct TestFileSystem::State {
  mutable std::mutex mutex;
  std::unique_ptr<FakeClock> own_clock;
  // Points at own_clock, or at a caller's clock that the State does not own.
  Clock* clock = nullptr;
  std::map<std::string, std::shared_ptr<Inode>> files;
  std::vector<Change> unsynced;
  std::vector<PendingRename> renames;
  std::array<int64_t, kFileOperationCount> counts{};
  int64_t bytes_read = 0;
  std::vector<ArmedFault> faults;
  bool powered_off = false;
  bool locks_available = true;
  // Bumped by each SimulateCrash. A handle keeps the epoch it was opened in and stops working once
  // the two differ.
  uint64_t epoch = 0;
  uint64_t next_inode = 1;
  uint64_t next_handle = 1;
  uint64_t next_temporary = 1;
  uint64_t random_state = 0x4B4F525645580001ull;

  // Counts a call and hands back the fault armed for it: once, or from then on when lasting.
  std::optional<FileFault> Count(FileOperation operation) {
    // The count goes up before matching, so the first call is n = 1, and calls that then fail
    // still count. With InjectFault(Write, 3, f), the third write gets f and the fault is dropped.
    // A lasting one armed at 3 fires on calls 3, 4, 5 and on. Only the first match in arming order
    // is used.
    const int64_t n = ++counts[static_cast<size_t>(operation)];
    const auto it = std::find_if(faults.begin(), faults.end(), [&](const ArmedFault& armed) {
      return armed.operation == operation && (armed.nth == n || (armed.lasting && n >= armed.nth));
    });
    if (it == faults.end()) return std::nullopt;
    const FileFault fault = it->fault;
    if (!it->lasting) faults.erase(it);
    return fault;
  }

  // powered_off stays set from a PowerLoss fault until SimulateCrash.
  bool Alive(uint64_t handle_epoch) const { return !powered_off && handle_epoch == epoch; }
  void CheckAlive(uint64_t handle_epoch) const {
    if (!Alive(handle_epoch)) RaiseOSError(EIO);
  }

  // Carries out a fault of a call that changes nothing when it fails.
  void Fire(const std::optional<FileFault>& fault) {
    // Kinds other than PowerLoss and Error pass silently here; ShortRead is handled by ReadAt
    // before it calls this.
    if (!fault) return;
    if (fault->kind == FileFault::Kind::PowerLoss) {
      powered_off = true;
      RaiseOSError(EIO);
    }
    if (fault->kind == FileFault::Kind::Error) RaiseOSError(fault->error_code);
  }

  std::shared_ptr<Inode> Find(const std::string& path) const {
    const auto it = files.find(NormalisePath(path));
    return it == files.end() ? nullptr : it->second;
  }
  std::shared_ptr<Inode> Existing(const std::string& path) const {
    auto inode = Find(path);
    if (!inode) RaiseOSError(ENOENT);
    return inode;
  }
  std::shared_ptr<Inode> NewInode() {
    auto inode = std::make_shared<Inode>();
    inode->number = next_inode++;
    return inode;
  }

  void Record(const std::shared_ptr<Inode>& inode, const std::string& path, bool size_change, int64_t offset,
              std::string data) {
    unsynced.push_back(Change{inode, path, size_change, offset, std::move(data)});
  }
};

namespace {

using State = TestFileSystem::State;

// path_ is the normalised name given at open; a later rename does not change it.
class TestFileHandle final : public FileHandle {
 public:
  TestFileHandle(std::shared_ptr<State> state, std::shared_ptr<Inode> inode, std::string path, bool writable)
      : state_(std::move(state)), inode_(std::move(inode)), path_(std::move(path)), writable_(writable) {
    // Built only inside Open, Create and CreateTemporary, which hold the state mutex while
    // next_handle is bumped.
    id_ = state_->next_handle++;
    epoch_ = state_->epoch;
  }

  ~TestFileHandle() override { Close(); }

  // Can be called more than once; it drops every lock this handle holds, and later calls raise
  // EBADF. The destructor calls it, so locks go when the handle is dropped.
  void Close() override {
    std::lock_guard guard(state_->mutex);
    closed_ = true;
    std::erase_if(inode_->locks, [&](const HeldLock& held) { return held.handle == id_; });
  }

  const std::string& Path() const override { return path_; }
  bool Writable() const override { return writable_; }

  int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override {
    std::lock_guard guard(state_->mutex);
    // Counted before the checks, so a read on a closed or dead handle still takes up an armed
    // fault.
    const auto fault = state_->Count(FileOperation::Read);
    CheckUsable();
    if (count < 0 || offset < 0) RaiseOSError(EINVAL);
    int64_t limit = count;
    // A ShortRead caps the bytes returned: count 100 with bytes 30 returns at most 30, and
    // negative bytes return 0.
    if (fault && fault->kind == FileFault::Kind::ShortRead) {
      limit = std::min(count, std::max<int64_t>(fault->bytes, 0));
    } else {
      state_->Fire(fault);
    }
    const auto size = static_cast<int64_t>(inode_->current.size());
    // Reads at or past the end return 0. With size 50, offset 40 and count 100, 10 bytes come
    // back.
    const int64_t available = offset >= size ? 0 : std::min(limit, size - offset);
    if (available > 0) std::memcpy(buffer, inode_->current.data() + offset, static_cast<size_t>(available));
    state_->bytes_read += std::max<int64_t>(available, 0);
    return available;
  }

  void WriteAt(const void* buffer, int64_t count, int64_t offset) override {
    std::lock_guard guard(state_->mutex);
    const auto fault = state_->Count(FileOperation::Write);
    CheckUsable();
    if (!writable_) RaiseOSError(EBADF);
    if (count < 0 || offset < 0) RaiseOSError(EINVAL);
    // Written as a subtraction so that offset + count cannot overflow.
    if (offset > kMaxFileSize - count) RaiseOSError(EFBIG);
    std::string_view data(static_cast<const char*>(buffer), static_cast<size_t>(count));
    // An Error fault with bytes n lets the first n bytes land and be logged before Fire raises its
    // code, which is a partial write. A PowerLoss fault lands and logs the whole write before
    // raising EIO.
    if (fault && fault->kind == FileFault::Kind::Error) {
      data = data.substr(0, static_cast<size_t>(std::clamp<int64_t>(fault->bytes, 0, count)));
    }
    // Empty writes leave no change in the log.
    if (!data.empty()) {
      PutBytes(inode_->current, offset, data);
      state_->Record(inode_, path_, false, offset, std::string(data));
    }
    state_->Fire(fault);
  }

  // One system call, as on the system's files: one write counted, failed, torn or lost.
  void WriteGatheredAt(std::span<const std::span<const uint8_t>> pieces, int64_t offset) override {
    // The pieces are joined into one buffer so the gather counts, faults and tears as a single
    // write.
    std::string joined;
    // Appended as whole blocks: the sanitized test build leaves the library's iterator loops
    // unoptimized, and every page a commit writes comes through here.
    for (const std::span<const uint8_t>& piece : pieces)
      joined.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    WriteAt(joined.data(), static_cast<int64_t>(joined.size()), offset);
  }

  int64_t Size() override {
    std::lock_guard guard(state_->mutex);
    CheckUsable();
    return static_cast<int64_t>(inode_->current.size());
  }

  void SetSize(int64_t new_size) override {
    std::lock_guard guard(state_->mutex);
    const auto fault = state_->Count(FileOperation::SetSize);
    CheckUsable();
    if (!writable_) RaiseOSError(EBADF);
    if (new_size < 0) RaiseOSError(EINVAL);
    if (new_size > kMaxFileSize) RaiseOSError(EFBIG);
    // An Error fault raises before the resize, so the file keeps its size. A PowerLoss fault
    // resizes and logs first, and then Fire raises EIO.
    if (fault && fault->kind == FileFault::Kind::Error) RaiseOSError(fault->error_code);
    inode_->current.resize(static_cast<size_t>(new_size), '\0');
    // Logged even when the size does not change.
    state_->Record(inode_, path_, true, new_size, {});
    state_->Fire(fault);
  }

  void Sync() override {
    std::lock_guard guard(state_->mutex);
    const auto fault = state_->Count(FileOperation::Sync);
    CheckUsable();
    // The fault fires before the durable copy, so a failed sync leaves the inode's changes
    // unsynced.
    state_->Fire(fault);
    inode_->durable = inode_->current;
    // Drops only this inode's changes, so the order of the others' changes stays as it was.
    // Pending renames are settled only by SyncDirectory.
    std::erase_if(state_->unsynced, [&](const Change& change) { return change.inode == inode_; });
  }

  FileIdentity Identity() override {
    std::lock_guard guard(state_->mutex);
    CheckUsable();
    return FileIdentity{kDevice, inode_->number};
  }

  // The lock's mode follows the handle: a writable handle takes an exclusive lock and a read-only
  // handle a shared one. Read-only handles A and B can both lock 0 to 9, while a writable handle
  // asking for 5 to 14 gets EAGAIN. An overlap with this handle's own lock is refused with error
  // 0.
  LockResult Lock(int64_t position, int64_t count) override {
    std::lock_guard guard(state_->mutex);
    const auto fault = state_->Count(FileOperation::Lock);
    if (const auto refusal = Precheck(fault, position, count)) return *refusal;
    if (!state_->locks_available) return {LockStatus::Unavailable, ENOLCK};
    auto& locks = inode_->locks;
    if (std::any_of(locks.begin(), locks.end(), [&](const HeldLock& held) {
          return held.handle == id_ && held.Overlaps(position, count);
        })) {
      return {LockStatus::Refused, 0};
    }
    if (std::any_of(locks.begin(), locks.end(), [&](const HeldLock& held) {
          return held.handle != id_ && held.Overlaps(position, count) && (held.exclusive || writable_);
        })) {
      return {LockStatus::Refused, EAGAIN};
    }
    locks.push_back(HeldLock{id_, position, count, writable_});
    return {LockStatus::Granted, 0};
  }

  // Only a lock with exactly this position and count is released; a range is never split or
  // merged.
  LockResult Unlock(int64_t position, int64_t count) override {
    std::lock_guard guard(state_->mutex);
    const auto fault = state_->Count(FileOperation::Unlock);
    if (const auto refusal = Precheck(fault, position, count)) return *refusal;
    auto& locks = inode_->locks;
    const auto it = std::find_if(locks.begin(), locks.end(), [&](const HeldLock& held) {
      return held.handle == id_ && held.position == position && held.count == count;
    });
    if (it == locks.end()) {
      return state_->locks_available ? LockResult{LockStatus::Refused, 0}
                                     : LockResult{LockStatus::Unavailable, 0};
    }
    locks.erase(it);
    return {LockStatus::Granted, 0};
  }

 private:
  // A closed handle gets EBADF before the epoch is checked for EIO.
  void CheckUsable() const {
    if (closed_) RaiseOSError(EBADF);
    state_->CheckAlive(epoch_);
  }

  // The answers a lock call gets before the lock table is asked: a closed or dead handle, a bad
  // range, an armed fault.
  std::optional<LockResult> Precheck(const std::optional<FileFault>& fault, int64_t position, int64_t count) {
    if (closed_) return LockResult{LockStatus::Failed, EBADF};
    if (!state_->Alive(epoch_)) return LockResult{LockStatus::Failed, EIO};
    if (!ValidLockRange(position, count)) return LockResult{LockStatus::Failed, EINVAL};
    if (fault && fault->kind == FileFault::Kind::PowerLoss) {
      state_->powered_off = true;
      return LockResult{LockStatus::Failed, EIO};
    }
    if (fault && fault->kind == FileFault::Kind::Error)
      return LockResult{LockStatus::Failed, fault->error_code};
    return std::nullopt;
  }

  std::shared_ptr<State> state_;
  std::shared_ptr<Inode> inode_;
  std::string path_;
  bool writable_;
  uint64_t id_ = 0;
  uint64_t epoch_ = 0;
  bool closed_ = false;
};

}  // namespace

TestFileSystem::TestFileSystem() : state_(std::make_shared<State>()) {
  state_->own_clock = std::make_unique<FakeClock>();
  state_->clock = state_->own_clock.get();
}

// Only the address of clock is kept, so it must outlive this file system and its clones.
TestFileSystem::TestFileSystem(Clock& clock) : state_(std::make_shared<State>()) {
  state_->clock = &clock;
}

TestFileSystem::TestFileSystem(std::shared_ptr<State> state) : state_(std::move(state)) {}

TestFileSystem::~TestFileSystem() = default;

std::unique_ptr<FileHandle> TestFileSystem::Open(const std::string& path, FileAccess access) {
  std::lock_guard guard(state_->mutex);
  const auto fault = state_->Count(FileOperation::Open);
  state_->CheckAlive(state_->epoch);
  // The fault fires before the lookup, so an armed Open fault fails even for a missing path.
  state_->Fire(fault);
  auto inode = state_->Existing(path);
  const bool writable = access == FileAccess::ReadWrite;
  if (writable && inode->read_only) RaiseOSError(EACCES);
  return std::make_unique<TestFileHandle>(state_, std::move(inode), NormalisePath(path), writable);
}

std::unique_ptr<FileHandle> TestFileSystem::Create(const std::string& path) {
  std::lock_guard guard(state_->mutex);
  const auto fault = state_->Count(FileOperation::Create);
  state_->CheckAlive(state_->epoch);
  state_->Fire(fault);
  const std::string name = NormalisePath(path);
  auto inode = state_->Find(name);
  // An existing file keeps its inode, so open handles see it emptied. The truncation is logged as
  // a size change to 0, so a crash before a sync gives back the old durable bytes. A file that is
  // already empty logs nothing.
  if (inode) {
    if (inode->read_only) RaiseOSError(EACCES);
    if (!inode->current.empty()) {
      inode->current.clear();
      state_->Record(inode, name, true, 0, {});
    }
  } else {
    inode = state_->NewInode();
    state_->files[name] = inode;
  }
  return std::make_unique<TestFileHandle>(state_, std::move(inode), name, true);
}

// Not checked against powered_off or the epoch; only Error faults act here.
void TestFileSystem::FillRandom(void* buffer, size_t count) {
  std::lock_guard guard(state_->mutex);
  const auto fault = state_->Count(FileOperation::Random);
  if (fault && fault->kind == FileFault::Kind::Error) RaiseOSError(fault->error_code);
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) {
    // splitmix64, one byte of each step.
    uint64_t z = (state_->random_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    bytes[i] = static_cast<uint8_t>(z ^ (z >> 31));
  }
}

// Counted as an Open. The inode never enters files, so FileExists does not find it and a crash
// restores no name for it, yet its writes are still logged.
std::unique_ptr<FileHandle> TestFileSystem::CreateTemporary() {
  std::lock_guard guard(state_->mutex);
  const auto fault = state_->Count(FileOperation::Open);
  state_->CheckAlive(state_->epoch);
  state_->Fire(fault);
  const std::string name = TempDirectory() + "/QVX" + std::to_string(state_->next_temporary++);
  return std::make_unique<TestFileHandle>(state_, state_->NewInode(), name, true);
}

void TestFileSystem::Delete(const std::string& path) {
  std::lock_guard guard(state_->mutex);
  const auto fault = state_->Count(FileOperation::Delete);
  state_->CheckAlive(state_->epoch);
  state_->Fire(fault);
  // Takes effect at once, and a crash does not undo it; open handles keep the inode.
  if (state_->files.erase(NormalisePath(path)) == 0) RaiseOSError(ENOENT);
}

void TestFileSystem::Rename(const std::string& old_path, const std::string& new_path) {
  std::lock_guard guard(state_->mutex);
  const auto fault = state_->Count(FileOperation::Rename);
  state_->CheckAlive(state_->epoch);
  state_->Fire(fault);
  auto inode = state_->Existing(old_path);
  const std::string old_name = NormalisePath(old_path);
  const std::string new_name = NormalisePath(new_path);
  // Renaming a file onto its own name logs nothing.
  if (old_name == new_name) return;
  // replaced is whatever new_name held before (null when nothing), so a crash can put it back.
  state_->renames.push_back(PendingRename{old_name, new_name, inode, state_->Find(new_name)});
  state_->files[new_name] = std::move(inode);
  state_->files.erase(old_name);
}

void TestFileSystem::SyncDirectory(const std::string& folder) {
  std::lock_guard guard(state_->mutex);
  const auto fault = state_->Count(FileOperation::SyncDirectory);
  state_->CheckAlive(state_->epoch);
  state_->Fire(fault);
  const std::string name = NormalisePath(folder);
  for (PendingRename& rename : state_->renames) {
    // A rename within one folder is settled by one call. /d/a to /e/b needs both
    // SyncDirectory("/d") and SyncDirectory("/e").
    if (FolderOf(rename.old_name) == name) rename.old_folder_synced = true;
    if (FolderOf(rename.new_name) == name) rename.new_folder_synced = true;
  }
  std::erase_if(state_->renames, [](const PendingRename& rename) {
    return rename.old_folder_synced && rename.new_folder_synced;
  });
}

bool TestFileSystem::FileExists(const std::string& path) {
  std::lock_guard guard(state_->mutex);
  return state_->Find(path) != nullptr;
}

bool TestFileSystem::CanWrite(const std::string& path) {
  std::lock_guard guard(state_->mutex);
  const auto inode = state_->Find(path);
  return inode && !inode->read_only;
}

std::optional<FileIdentity> TestFileSystem::Identity(const std::string& path) {
  std::lock_guard guard(state_->mutex);
  const auto inode = state_->Find(path);
  if (!inode) return std::nullopt;
  return FileIdentity{kDevice, inode->number};
}

std::string TestFileSystem::CanonicalPath(const std::string& path) {
  return NormalisePath(path);
}

Clock& TestFileSystem::GetClock() {
  return *state_->clock;
}

// Copies the named files, pending renames and logged changes. Each inode is copied once, so names
// and renames that share an inode still share the copy. Locks are dropped because the copy has no
// handles. Counts, faults, bytes read, power state and epoch start fresh. A clock of its own is
// copied at its tick count, and a borrowed clock is shared.
std::unique_ptr<TestFileSystem> TestFileSystem::Clone() const {
  std::lock_guard guard(state_->mutex);
  auto copy = std::make_shared<State>();
  if (state_->own_clock) {
    copy->own_clock = std::make_unique<FakeClock>(state_->own_clock->TickCount());
    copy->clock = copy->own_clock.get();
  } else {
    copy->clock = state_->clock;
  }
  copy->locks_available = state_->locks_available;
  copy->next_inode = state_->next_inode;
  // Keyed by the original inode, so that twin_of returns the same copy each time.
  std::unordered_map<const Inode*, std::shared_ptr<Inode>> copies;
  const auto twin_of = [&](const std::shared_ptr<Inode>& inode) -> std::shared_ptr<Inode> {
    if (!inode) return nullptr;
    auto& twin = copies[inode.get()];
    if (!twin) {
      twin = std::make_shared<Inode>(*inode);
      twin->locks.clear();
    }
    return twin;
  };
  for (const auto& [name, inode] : state_->files) copy->files[name] = twin_of(inode);
  // A file a pending rename replaced has no name, yet a crash gives it back.
  for (const PendingRename& rename : state_->renames) {
    PendingRename twin = rename;
    twin.inode = twin_of(rename.inode);
    twin.replaced = twin_of(rename.replaced);
    copy->renames.push_back(std::move(twin));
  }
  // Changes to files that have no name any more, and that no crash names again, cannot matter.
  for (const Change& change : state_->unsynced) {
    const auto it = copies.find(change.inode.get());
    if (it == copies.end()) continue;
    Change twin = change;
    twin.inode = it->second;
    copy->unsynced.push_back(std::move(twin));
  }
  return std::unique_ptr<TestFileSystem>(new TestFileSystem(std::move(copy)));
}

// Puts a fresh inode under path whose bytes are already durable, with no count, fault or log
// entry.
void TestFileSystem::WriteFile(const std::string& path, std::string_view bytes) {
  std::lock_guard guard(state_->mutex);
  auto inode = state_->NewInode();
  inode->current = inode->durable = std::string(bytes);
  state_->files[NormalisePath(path)] = std::move(inode);
}

std::string TestFileSystem::Contents(const std::string& path) const {
  std::lock_guard guard(state_->mutex);
  return state_->Existing(path)->current;
}

std::string TestFileSystem::DurableContents(const std::string& path) const {
  std::lock_guard guard(state_->mutex);
  return state_->Existing(path)->durable;
}

void TestFileSystem::SetReadOnly(const std::string& path, bool read_only) {
  std::lock_guard guard(state_->mutex);
  state_->Existing(path)->read_only = read_only;
}

void TestFileSystem::SetLocksAvailable(bool available) {
  std::lock_guard guard(state_->mutex);
  state_->locks_available = available;
}

int64_t TestFileSystem::CallCount(FileOperation operation) const {
  std::lock_guard guard(state_->mutex);
  return state_->counts[static_cast<size_t>(operation)];
}

int64_t TestFileSystem::BytesRead() const {
  std::lock_guard guard(state_->mutex);
  return state_->bytes_read;
}

// Armed faults compare nth with these counts, so a reset moves when they fire.
void TestFileSystem::ResetCallCounts() {
  std::lock_guard guard(state_->mutex);
  state_->counts.fill(0);
  state_->bytes_read = 0;
}

void TestFileSystem::InjectFault(FileOperation operation, int64_t nth, FileFault fault) {
  std::lock_guard guard(state_->mutex);
  state_->faults.push_back(ArmedFault{operation, nth, fault});
}

void TestFileSystem::InjectLastingFault(FileOperation operation, int64_t nth, FileFault fault) {
  std::lock_guard guard(state_->mutex);
  state_->faults.push_back(ArmedFault{operation, nth, fault, true});
}

void TestFileSystem::ClearFaults() {
  std::lock_guard guard(state_->mutex);
  state_->faults.clear();
}

bool TestFileSystem::PoweredOff() const {
  std::lock_guard guard(state_->mutex);
  return state_->powered_off;
}

std::vector<UnsyncedChange> TestFileSystem::UnsyncedChanges() const {
  std::lock_guard guard(state_->mutex);
  std::vector<UnsyncedChange> changes;
  for (const Change& change : state_->unsynced) {
    changes.push_back(UnsyncedChange{change.path, change.size_change, change.offset,
                                     static_cast<int64_t>(change.data.size())});
  }
  return changes;
}

int64_t TestFileSystem::UnsyncedChangeCount() const {
  std::lock_guard guard(state_->mutex);
  return static_cast<int64_t>(state_->unsynced.size());
}

int64_t TestFileSystem::UnsyncedRenameCount() const {
  std::lock_guard guard(state_->mutex);
  return static_cast<int64_t>(state_->renames.size());
}

void TestFileSystem::SimulateCrash(CrashPolicy policy) {
  std::lock_guard guard(state_->mutex);
  const auto pending = static_cast<int64_t>(state_->unsynced.size());
  // A negative kept_writes counts from the end: with 5 pending, -2 keeps 3 and 7 keeps 5.
  const int64_t kept = policy.kept_writes < 0 ? std::max<int64_t>(0, pending + policy.kept_writes)
                                              : std::min(policy.kept_writes, pending);
  // Undone newest first, so a chain a to b and then b to c unwinds back to a.
  for (auto rename = state_->renames.rbegin(); rename != state_->renames.rend(); ++rename) {
    if (rename->replaced) {
      state_->files[rename->new_name] = rename->replaced;
    } else {
      state_->files.erase(rename->new_name);
    }
    state_->files[rename->old_name] = rename->inode;
  }
  state_->renames.clear();
  // The names come back before this loop, so the files they hold are reset too.
  for (auto& [name, inode] : state_->files) {
    inode->current = inode->durable;
    inode->locks.clear();
  }
  // The kept prefix replays in issue order across all files, whichever file each change belongs
  // to.
  for (int64_t i = 0; i < kept; ++i) ApplyChange(state_->unsynced[static_cast<size_t>(i)], kMaxFileSize);
  // Only the first lost change can be torn, and only if it is a write: with 4 pending, 2 kept and
  // torn_bytes 100, changes 0 and 1 replay and change 2 puts its first 100 bytes.
  if (kept < pending && policy.torn_bytes > 0) {
    const Change& torn = state_->unsynced[static_cast<size_t>(kept)];
    if (!torn.size_change) ApplyChange(torn, policy.torn_bytes);
  }
  // What reached the disk is all there is after the restart.
  for (auto& [name, inode] : state_->files) inode->durable = inode->current;
  state_->unsynced.clear();
  state_->faults.clear();
  state_->powered_off = false;
  // Handles from before the crash now fail with EIO, as they would after a restart.
  ++state_->epoch;
}

}  // namespace rtl
