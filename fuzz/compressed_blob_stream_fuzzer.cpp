// The compressed BLOB stream in two ways.
// Writing: a new value takes a sequence of writes, reads, seeks and size changes chosen by the
// input, each checked against a plain byte vector that models what the value must hold; the value
// then reopens from its descriptor and reads back as the model.
// Reading: a stored value made up from the input (descriptor and underlying bytes) either reads
// completely or raises an engine error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/compress/compressed_blob_stream.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "fuzz/fuzz_input.h"

namespace {

using korvex_fuzz::FuzzInput;
using qvx::TQVXBLOBDescriptor;
using qvx::TQVXCompressedBLOBStream;
using Bytes = std::vector<uint8_t>;

// Small blocks, so that short inputs already span several of them; the owner bounds the block
// size of stored values, which keeps a block's claimed size within reach.
constexpr uint32_t kLargestBlockSize = 1 << 16;
constexpr int kMostOperations = 24;

Bytes ReadAll(TQVXCompressedBLOBStream& blob) {
  Bytes out(static_cast<size_t>(std::min<int64_t>(blob.Size(), 1 << 24)));
  blob.SetPosition(0);
  size_t done = 0;
  while (done < out.size()) {
    const auto want = static_cast<int32_t>(std::min<size_t>(out.size() - done, 4093));
    const int32_t got = blob.Read(out.data() + done, want);
    KORVEX_FUZZ_CHECK(got == want);
    done += static_cast<size_t>(got);
  }
  return out;
}

void RunWriter(FuzzInput& input) {
  TQVXBLOBDescriptor descriptor;
  descriptor.Algorithm = static_cast<qvx::TQVXCompressionAlgorithm>(input.TakeBelow(4));
  descriptor.Level = static_cast<uint8_t>(1 + input.TakeByte() % 9);
  // PPM levels above 4 zero-fill 22 to 100 MB of model for every block: slow, and no other code.
  if (descriptor.Algorithm == qvx::caPPM)
    descriptor.Level = static_cast<uint8_t>(1 + (descriptor.Level - 1) % 4);
  // Blocks of 64 bytes and more: tiny blocks only multiply the compressor calls per write.
  descriptor.BlockSize = static_cast<int32_t>(64 + input.TakeBelow(1024));
  // The value may start behind other data of the owner; that data must stay as it is.
  const Bytes prefix = input.TakeBytes(input.TakeBelow(16));
  descriptor.StartPosition = static_cast<int64_t>(prefix.size());

  qvx::TQVXMemoryStream under;
  korvex_fuzz::FillStream(under, prefix.data(), prefix.size());
  Bytes model;
  int64_t position = 0;
  {
    TQVXCompressedBLOBStream blob(under, descriptor, true);
    const bool compressed = descriptor.Algorithm != qvx::caNone;
    for (int op = 0; op < kMostOperations && !input.Empty(); ++op) {
      switch (input.TakeBelow(4)) {
        case 0: {  // write
          const Bytes data = input.TakeBytes(input.TakeBelow(1200));
          if (data.empty()) break;
          const int32_t written = blob.Write(data.data(), static_cast<int32_t>(data.size()));
          const auto at = static_cast<size_t>(position);
          if (compressed && at < model.size()) {
            KORVEX_FUZZ_CHECK(written == 0);  // compressed values only grow at their end
            break;
          }
          KORVEX_FUZZ_CHECK(written == static_cast<int32_t>(data.size()));
          if (model.size() < at + data.size()) model.resize(at + data.size(), 0);
          std::copy(data.begin(), data.end(), model.begin() + static_cast<std::ptrdiff_t>(at));
          position += written;
          break;
        }
        case 1: {  // read
          Bytes out(input.TakeBelow(1500));
          const int32_t got = blob.Read(out.data(), static_cast<int32_t>(out.size()));
          const auto at = static_cast<size_t>(position);
          const size_t expected = at < model.size() ? std::min(out.size(), model.size() - at) : 0;
          KORVEX_FUZZ_CHECK(got == static_cast<int32_t>(expected));
          if (got > 0) {
            KORVEX_FUZZ_CHECK(
                std::equal(out.begin(), out.begin() + got, model.begin() + static_cast<std::ptrdiff_t>(at)));
          }
          position += got;
          break;
        }
        case 2: {  // seek, at most a little past the end
          position = static_cast<int64_t>(input.TakeBelow(static_cast<uint32_t>(model.size()) + 64));
          KORVEX_FUZZ_CHECK(blob.Seek(position, rtl::soBeginning) == position);
          break;
        }
        default: {  // size change; the position stays unless it lies past a shrunk end
          const auto new_size =
              static_cast<int64_t>(input.TakeBelow(static_cast<uint32_t>(model.size()) + 64));
          blob.SetSize(new_size);
          model.resize(static_cast<size_t>(new_size), 0);
          KORVEX_FUZZ_CHECK(blob.Size() == new_size);
          position = blob.Position();
          break;
        }
      }
      KORVEX_FUZZ_CHECK(blob.Size() == static_cast<int64_t>(model.size()));
      KORVEX_FUZZ_CHECK(blob.Position() == position);
    }
    KORVEX_FUZZ_CHECK(ReadAll(blob) == model);
    descriptor = blob.Descriptor();
  }
  KORVEX_FUZZ_CHECK(descriptor.BLOBSize == static_cast<int64_t>(model.size()));
  KORVEX_FUZZ_CHECK(std::equal(prefix.begin(), prefix.end(), under.Memory()));
  TQVXCompressedBLOBStream reopened(under, descriptor, false);
  KORVEX_FUZZ_CHECK(ReadAll(reopened) == model);
}

void RunReader(FuzzInput& input) {
  TQVXBLOBDescriptor descriptor;
  descriptor.Algorithm = static_cast<qvx::TQVXCompressionAlgorithm>(input.TakeBelow(4));
  descriptor.Level = static_cast<uint8_t>(1 + input.TakeByte() % 9);
  descriptor.BlockSize = static_cast<int32_t>(input.TakeBelow(kLargestBlockSize + 1));
  descriptor.BlockCount = static_cast<int16_t>(input.TakeUInt16());
  descriptor.BLOBSize = static_cast<int32_t>(input.TakeUInt32());
  const uint32_t start = input.TakeBelow(64);
  const Bytes stored = input.TakeBytes(input.Remaining());
  descriptor.StartPosition = std::min<int64_t>(start, static_cast<int64_t>(stored.size()));

  qvx::TQVXMemoryStream under;
  korvex_fuzz::FillStream(under, stored.data(), stored.size());
  try {
    TQVXCompressedBLOBStream blob(under, descriptor, false);
    KORVEX_FUZZ_CHECK(blob.Size() == descriptor.BLOBSize);
    ReadAll(blob);
  } catch (const qvx::EQVXException&) {
  }
  // Reading never changes what is stored.
  KORVEX_FUZZ_CHECK(korvex_fuzz::StreamBytes(under) == stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  if (input.TakeBool()) {
    RunWriter(input);
  } else {
    RunReader(input);
  }
  return 0;
}
