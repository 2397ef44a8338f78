/*
 * Allocates engine value blocks for texts and raw bytes, adding text terminators and checking the
 * size before allocation.
 */
#include "engine/values/typed_value_bytes.h"

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

// Raises 30054 when the block with its terminator would reach the largest block the memory manager
// allows; otherwise returns (units + 1) x unit_size, e.g. 5 wide units give 12.
int32_t CheckedBufferSize(size_t units, size_t unit_size) {
  if (units >= static_cast<size_t>(TQVXMemoryManager::kMaxBlockSize) / unit_size) {
    throw EQVXException(30054, "Cannot copy data into new memory");
  }
  return static_cast<int32_t>((units + 1) * unit_size);
}

}  // namespace

TQVXValueBuffer MakeAnsiTextBuffer(std::string_view text) {
  TQVXValueBuffer buffer(CheckedBufferSize(text.size(), 1));
  std::memcpy(buffer.Data(), text.data(), text.size());
  buffer.Data()[text.size()] = 0;
  return buffer;
}

TQVXValueBuffer MakeWideTextBuffer(std::u16string_view text) {
  TQVXValueBuffer buffer(CheckedBufferSize(text.size(), 2));
  std::memcpy(buffer.Data(), text.data(), text.size() * 2);
  buffer.Data()[text.size() * 2] = 0;
  buffer.Data()[text.size() * 2 + 1] = 0;
  return buffer;
}

TQVXValueBuffer MakeBytesBuffer(const void* bytes, int32_t size) {
  TQVXValueBuffer buffer(size);
  std::memcpy(buffer.Data(), bytes, static_cast<size_t>(size));
  return buffer;
}

TQVXValueBuffer CopyTypedValue(TQVXBaseDataType base_type, const void* source) {
  // The source is read up to its first zero, with no bound.
  if (IsAnsiStringBaseType(base_type)) return MakeAnsiTextBuffer(AnsiTextOf(source, -1));
  if (IsWideStringBaseType(base_type)) {
    const size_t length = WideTextLength(source, -1);
    TQVXValueBuffer buffer(CheckedBufferSize(length, 2));
    // The buffer size already includes the terminator, so the copy takes the source's own zero
    // unit along.
    std::memcpy(buffer.Data(), source, static_cast<size_t>(buffer.Size()));
    return buffer;
  }
  // A length of 0 is passed because fixed-size layouts ignore it.
  return MakeBytesBuffer(source, BaseTypeSize(base_type, 0));
}

}  // namespace qvx
