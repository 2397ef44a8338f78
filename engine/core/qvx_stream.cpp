/*
 * Copies between streams in chunks of the block size, using checked reads and writes that raise
 * with the caller's code on a short transfer. Both streams' positions are saved first and restored
 * at the end.
 */
#include "engine/core/qvx_stream.h"

#include <memory>

#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"

namespace qvx {

void TQVXStream::SaveToStream(rtl::TStream& dest) {
  if (block_size_ <= 0) throw EQVXException(10418, "Stream block size = 0 is not allowed");
  const int64_t own_position = Position();
  const int64_t dest_position = dest.Position();
  SetPosition(0);
  const int64_t size = Size();
  auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(block_size_));
  for (int64_t done = 0; done < size;) {
    // The last chunk is whatever remains: a size of 250 with block size 64 copies 64, 64, 64 and
    // 58.
    const int32_t n = size - done < block_size_ ? static_cast<int32_t>(size - done) : block_size_;
    StreamReadChecked(buffer.get(), n, *this, 10146);
    StreamWriteChecked(buffer.get(), n, dest, 10147);
    done += n;
  }
  SetPosition(own_position);
  dest.SetPosition(dest_position);
}

void TQVXStream::LoadFromStream(rtl::TStream& source) {
  LoadFromStreamRange(source, 0, source.Size());
}

void TQVXStream::LoadFromStreamRange(rtl::TStream& source, int64_t start, int64_t count) {
  if (block_size_ <= 0) throw EQVXException(10419, "Stream block size = 0 is not allowed");
  const int64_t own_position = Position();
  const int64_t source_position = source.Position();
  // A range reaching past what a position can express could never be read whole anyway.
  const int64_t end = count > INT64_MAX - start ? INT64_MAX : start + count;
  source.SetPosition(start);
  // The old content is discarded before copying. The position restored afterwards may lie past the
  // new size.
  SetSize(0);
  SetPosition(0);
  auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(block_size_));
  // The loop advances by rereading the source position, so a range starting at or past end copies
  // nothing.
  for (int64_t at = source.Position(); at < end; at = source.Position()) {
    const int32_t n = end - at < block_size_ ? static_cast<int32_t>(end - at) : block_size_;
    StreamReadChecked(buffer.get(), n, source, 10148);
    StreamWriteChecked(buffer.get(), n, *this, 10149);
  }
  SetPosition(own_position);
  source.SetPosition(source_position);
}

}  // namespace qvx
