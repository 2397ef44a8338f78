#pragma once
// TStream: the abstract byte stream of the run-time layer. Positions and sizes are 64-bit;
// a single transfer moves at most INT32_MAX bytes.

#include <cstdint>

namespace rtl {

enum TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  // Transfers up to count bytes and returns how many moved; 0 at the end or on failure.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Returns the new position. Positions past the end are allowed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  // The base works by seeking to the end and back; descendants answer directly.
  virtual int64_t GetSize();
  // The base does nothing, as a stream that cannot change its size.
  virtual void SetSize(int64_t new_size);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  int64_t Size() { return GetSize(); }

  // Raise EReadError / EWriteError when fewer than count bytes move.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from the source's position; count 0 copies the whole source from its start.
  // Returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

}  // namespace rtl
