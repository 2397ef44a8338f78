/*
 * Default TStream helpers built on Seek, Read and Write: size by seeking, all-or-nothing buffer
 * reads and writes, and copying between streams in blocks.
 */
#include "platform/rtl/stream.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/exception.h"

namespace rtl {

int64_t TStream::GetSize() {
  // The current position is restored after seeking to the end.
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(int64_t /*new_size*/) {}

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 copies the whole source from its start.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (count < 0) throw EReadError("Stream read error");
  // Large enough that per-call overhead does not matter, small enough for any machine.
  constexpr int64_t kMaxBlock = 1 << 20;
  // The block is sized min(count, 1 MiB): 3000 bytes copy in one round, 5 MiB in five rounds of 1
  // MiB.
  std::vector<uint8_t> block(static_cast<size_t>(std::min(count, kMaxBlock)));
  int64_t remaining = count;
  while (remaining > 0) {
    const auto n = static_cast<int32_t>(std::min(remaining, kMaxBlock));
    source.ReadBuffer(block.data(), n);
    WriteBuffer(block.data(), n);
    remaining -= n;
  }
  return count;
}

}  // namespace rtl
