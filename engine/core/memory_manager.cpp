#include "engine/core/memory_manager.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/memory_status.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

constexpr uint32_t kHeadMarker = 0xACCACCACu;
constexpr uint32_t kTailMarker = 0xACCEACCEu;
constexpr uint8_t kMethodHeap = 0;

// The data starts one alignment unit into the block; the header fields sit right in front of
// it, leaving the first bytes of the block unused.
constexpr size_t kDataAlignment = 16;
constexpr size_t kDataOffset = 16;
constexpr size_t kSizeOffset = 9;  // bytes in front of the data
constexpr size_t kMethodOffset = 5;
constexpr size_t kMarkerOffset = 4;
constexpr size_t kTailBytes = 4;
static_assert(kDataOffset + kTailBytes == TQVXMemoryManager::kBlockOverhead);

// What the header of a data pointer says, once its head marker has been seen.
struct BlockHeader {
  int32_t size;
  uint8_t method;
};

// A block is ours when its head marker is in place and its recorded size and method are ones
// this manager writes; anything else is treated as a foreign pointer, so that a stray size
// never sends the tail check or a copy outside the block.
bool ReadHeader(const void* p, BlockHeader& header) {
  const auto* data = static_cast<const uint8_t*>(p);
  if (rtl::LoadLE32(data - kMarkerOffset) != kHeadMarker) return false;
  header.size = rtl::LoadLEInt32(data - kSizeOffset);
  header.method = data[-static_cast<ptrdiff_t>(kMethodOffset)];
  return header.size > 0 && header.size <= TQVXMemoryManager::kMaxBlockSize && header.method == kMethodHeap;
}

bool TailIntact(const void* p, int32_t size) {
  return rtl::LoadLE32(static_cast<const uint8_t*>(p) + size) == kTailMarker;
}

void ReleaseBlock(void* p) {
  std::free(static_cast<uint8_t*>(p) - kDataOffset);
}

[[noreturn]] void AbortOnDamagedBlock(const void* p, const char* what) noexcept {
  std::fprintf(stderr, "Engine memory manager: %s at %p while an object was destroyed\n", what, p);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void* TQVXMemoryManager::GetMem(int64_t size) const {
  if (size == 0) throw EQVXException(30286, "Cannot allocate 0 bytes");
  if (size < 0 || size > kMaxBlockSize) {
    throw EQVXException(30015, "GetMem error: %s", {rtl::Format("Block size %d is out of range", {size})});
  }
  const size_t total = kDataOffset + static_cast<size_t>(size) + kTailBytes;
  const size_t rounded = (total + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
  auto* block = static_cast<uint8_t*>(std::aligned_alloc(kDataAlignment, rounded));
  if (block == nullptr) throw EQVXException(30015, "GetMem error: %s", {"Out of memory"});

  uint8_t* data = block + kDataOffset;
  const uint32_t stored_size = static_cast<uint32_t>(size);
  rtl::StoreLE32(data - kSizeOffset, stored_size);
  data[-static_cast<ptrdiff_t>(kMethodOffset)] = kMethodHeap;
  rtl::StoreLE32(data - kMarkerOffset, kHeadMarker);
  rtl::StoreLE32(data + size, kTailMarker);
  return data;
}

void* TQVXMemoryManager::AllocMem(int64_t size) const {
  void* p = GetMem(size);
  std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

void TQVXMemoryManager::FreeAndNillMem(void*& p) const {
  // There is no header in front of nullptr to read; this is the one failure here that is not
  // about a block of ours.
  if (p == nullptr) throw EQVXException(30138, "FreeAndNillMem error: %s", {"Nil pointer"});
  BlockHeader header{};
  if (!ReadHeader(p, header)) throw EQVXException(30001, "Invalid pointer");
  const bool overrun = !TailIntact(p, header.size);
  ReleaseBlock(p);
  p = nullptr;
  if (overrun) throw EQVXException(30137, "Memory overrun detected");
}

void TQVXMemoryManager::FreeAndNillMemOrAbort(void*& p) const noexcept {
  if (p == nullptr) return;
  BlockHeader header{};
  if (!ReadHeader(p, header)) AbortOnDamagedBlock(p, "invalid pointer");
  if (!TailIntact(p, header.size)) AbortOnDamagedBlock(p, "memory overrun detected");
  ReleaseBlock(p);
  p = nullptr;
}

void TQVXMemoryManager::ReallocMem(void*& p, int64_t new_size, bool zero_new_tail) const {
  try {
    BlockHeader header{};
    if (p == nullptr || !ReadHeader(p, header)) throw EQVXException(30002, "Invalid pointer");
    void* fresh = GetMem(new_size);
    const int64_t old_size = header.size;
    std::memcpy(fresh, p, static_cast<size_t>(old_size < new_size ? old_size : new_size));
    if (zero_new_tail && old_size < new_size) {
      std::memset(static_cast<uint8_t*>(fresh) + old_size, 0, static_cast<size_t>(new_size - old_size));
    }
    // The old block is gone either way; the new one would have no owner.
    rtl::ScopeGuard release_fresh([&] { ReleaseBlock(fresh); });
    FreeAndNillMem(p);
    release_fresh.Dismiss();
    p = fresh;
  } catch (const std::exception& error) {
    throw EQVXException(30014, "ReallocMem error: %s", {error.what()});
  }
}

int64_t TQVXMemoryManager::GetMemSize(const void* p) const {
  if (p == nullptr) return 0;
  BlockHeader header{};
  if (!ReadHeader(p, header)) throw EQVXException(30005, "Invalid pointer");
  return header.size;
}

int64_t TQVXMemoryManager::GetAvailableMemory() const {
  constexpr int64_t kMeasurementLifetimeMs = 1000;
  // One past the clock's start, so that 0 always means "not measured yet".
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count() +
                      1;
  const int64_t measured_at = available_memory_measured_at_.load(std::memory_order_acquire);
  if (measured_at != 0 && now - measured_at < kMeasurementLifetimeMs)
    return available_memory_.load(std::memory_order_relaxed);
  const int64_t available = rtl::GetAvailablePhysicalMemory();
  available_memory_.store(available, std::memory_order_relaxed);
  available_memory_measured_at_.store(now, std::memory_order_release);
  return available;
}

TQVXMemoryManager& EngineMemoryManager() {
  static TQVXMemoryManager manager;
  return manager;
}

}  // namespace qvx
