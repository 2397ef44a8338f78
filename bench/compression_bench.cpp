// Throughput of the engine's compression dispatch for every algorithm and level, beside zlib
// and bzip2 called directly on the same data, and of reading a compressed BLOB value in small
// pieces against reading it whole. After the runs a table gives each engine figure as a ratio
// of its peer measured in the same run.

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "engine/compress/compressed_blob_stream.h"
#include "engine/compress/compression.h"
#include "engine/core/memory_stream.h"

namespace {

using qvx::TQVXCompressionAlgorithm;
using Bytes = std::vector<uint8_t>;

// Half a megabyte that looks like engine data: repeated record text with varying numbers and a
// share of noise, so that no algorithm meets a trivial or hopeless input.
const Bytes& Corpus() {
  // Built once, on the first call, by a lambda that initialises the static; every benchmark then
  // reads the same bytes, and the fixed seed makes them the same from run to run, so ratios
  // between runs compare like with like.
  static const Bytes corpus = [] {
    std::mt19937 random(42);
    std::string text;
    // Whole records are appended until the text reaches 524288 bytes; the last record usually
    // overshoots, so the resize below trims to exactly 512 * 1024 and may cut that record in the
    // middle.
    while (text.size() < 512 * 1024) {
      text += "SampleID=" + std::to_string(random() % 100000) + ";EngineID=" + std::to_string(random() % 8) +
              ";Iron=" + std::to_string(random() % 400) + ";BN=" + std::to_string(random() % 90) + "." +
              std::to_string(random() % 10) + ";";
      // About one record in four gets 16 random bytes, and these may be any byte value, newline
      // and zero included.
      if (random() % 4 == 0) {
        for (int i = 0; i < 16; ++i) text += static_cast<char>(random());
      }
      text += "\n";
    }
    text.resize(512 * 1024);
    return Bytes(text.begin(), text.end());
  }();
  return corpus;
}

// Bytes processed always counts the uncompressed corpus, for compression and decompression alike,
// so their rates share one scale. The "ratio" counter is packed size over original size: 131072
// packed bytes of 524288 give 0.25.
void SetThroughput(benchmark::State& state, size_t compressed) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Corpus().size()));
  state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(Corpus().size());
}

// Compresses once, outside any timed loop, to give the decompression benchmarks their input; the
// block header is discarded.
Bytes EngineCompressed(TQVXCompressionAlgorithm algorithm, uint8_t level) {
  qvx::TQVXCompressedStreamBlockHeader header;
  Bytes out;
  qvx::CompressBuffer(algorithm, level, Corpus().data(), header, out, static_cast<int32_t>(Corpus().size()));
  return out;
}

// range(0) is the level, 1 to 9 from Levels. header and out are reused by every iteration, and
// out's size after the last one feeds the ratio counter.
void EngineCompress(benchmark::State& state, TQVXCompressionAlgorithm algorithm) {
  const auto level = static_cast<uint8_t>(state.range(0));
  const Bytes& input = Corpus();
  qvx::TQVXCompressedStreamBlockHeader header;
  Bytes out;
  for (auto _ : state) {
    if (!qvx::CompressBuffer(algorithm, level, input.data(), header, out,
                             static_cast<int32_t>(input.size()))) {
      // After SkipWithError the loop must be left, so the break ends the run at once.
      state.SkipWithError("CompressBuffer failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetThroughput(state, out.size());
}

// The packed input is made before the timed loop, so the timed loop contains only decompression.
void EngineDecompress(benchmark::State& state, TQVXCompressionAlgorithm algorithm) {
  const Bytes packed = EngineCompressed(algorithm, static_cast<uint8_t>(state.range(0)));
  Bytes out;
  for (auto _ : state) {
    // Declared inside the loop, so each call starts from the full corpus size even if an earlier
    // call wrote back through it.
    int32_t size = static_cast<int32_t>(Corpus().size());
    if (!qvx::DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(packed.size()), size, out)) {
      state.SkipWithError("DecompressBuffer failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetThroughput(state, packed.size());
}

void ZlibCompressDirect(benchmark::State& state) {
  const Bytes& input = Corpus();
  // compressBound gives room for the worst case, so compress2 is never short of output space at
  // any level.
  Bytes out(compressBound(input.size()));
  uLongf size = 0;
  for (auto _ : state) {
    // destLen is in and out for compress2: it enters as the buffer's capacity and leaves as the
    // packed length, so it must be reset before every call.
    size = out.size();
    compress2(out.data(), &size, input.data(), input.size(), static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(out.data());
  }
  SetThroughput(state, size);
}

void ZlibDecompressDirect(benchmark::State& state) {
  // Decodes the very bytes the engine's zlib decompression reads at the same level, so the two
  // sides are timed on identical input.
  const Bytes packed = EngineCompressed(qvx::caZlib, static_cast<uint8_t>(state.range(0)));
  Bytes out(Corpus().size());
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, packed.data(), packed.size());
    benchmark::DoNotOptimize(out.data());
  }
  SetThroughput(state, packed.size());
}

void BzipCompressDirect(benchmark::State& state) {
  const Bytes& input = Corpus();
  // Room for incompressible input: 524288 + 5242 + 600 = 530130 bytes.
  Bytes out(input.size() + input.size() / 100 + 600);
  unsigned size = 0;
  for (auto _ : state) {
    size = static_cast<unsigned>(out.size());
    // The level becomes bzip2's block size in units of 100 kB; verbosity 0, and workFactor 0
    // selects the library's default.
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                             reinterpret_cast<char*>(const_cast<uint8_t*>(input.data())),
                             static_cast<unsigned>(input.size()), static_cast<int>(state.range(0)), 0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  SetThroughput(state, size);
}

void BzipDecompressDirect(benchmark::State& state) {
  // Not const, because BZ2_bzBuffToBuffDecompress takes its source as a plain char pointer.
  Bytes packed = EngineCompressed(qvx::caBzip, static_cast<uint8_t>(state.range(0)));
  Bytes out(Corpus().size());
  for (auto _ : state) {
    unsigned size = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                               reinterpret_cast<char*>(packed.data()), static_cast<unsigned>(packed.size()),
                               0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  SetThroughput(state, packed.size());
}

// Reads a stored 512 kB value (zlib level 6, 64 kB blocks) in pieces of range(0) bytes.
void BlobRead(benchmark::State& state) {
  qvx::TQVXMemoryStream under;
  qvx::TQVXBLOBDescriptor descriptor;
  descriptor.BlockSize = 65536;
  descriptor.Algorithm = qvx::caZlib;
  descriptor.Level = 6;
  {
    // The writer lives only in this inner scope, so it is destroyed before any reader opens the
    // same stream; the descriptor is copied from it after the writes and is what the readers are
    // given.
    qvx::TQVXCompressedBLOBStream blob(under, descriptor, true);
    blob.WriteBuffer(Corpus().data(), static_cast<int32_t>(Corpus().size()));
    descriptor = blob.Descriptor();
  }
  // Every piece size must divide 524288 for the read loop to land exactly on the end of out; the
  // registered 16, 4096 and 524288 do, 16 giving 32768 reads a pass.
  const auto piece = static_cast<int32_t>(state.range(0));
  Bytes out(Corpus().size());
  for (auto _ : state) {
    // A new reader for every iteration, so each pass starts at position 0 and decodes all eight 64
    // kB blocks.
    qvx::TQVXCompressedBLOBStream blob(under, descriptor, false);
    for (size_t done = 0; done < out.size(); done += static_cast<size_t>(piece)) {
      blob.Read(out.data() + done, piece);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

// The same nine levels for the engine and its peers, so runs are named ".../1" to ".../9" on both
// sides, which is how the ratio table pairs them.
void Levels(benchmark::internal::Benchmark* b) {
  for (int level = 1; level <= 9; ++level) b->Arg(level);
  b->Unit(benchmark::kMillisecond);
}

// BENCHMARK_CAPTURE names these runs "EngineCompress/Zlib/<level>", the names
// PrintCompressionRatios looks up.
BENCHMARK_CAPTURE(EngineCompress, Zlib, qvx::caZlib)->Apply(Levels);
BENCHMARK(ZlibCompressDirect)->Apply(Levels);
BENCHMARK_CAPTURE(EngineDecompress, Zlib, qvx::caZlib)->Apply(Levels);
BENCHMARK(ZlibDecompressDirect)->Apply(Levels);
BENCHMARK_CAPTURE(EngineCompress, Bzip, qvx::caBzip)->Apply(Levels);
BENCHMARK(BzipCompressDirect)->Apply(Levels);
BENCHMARK_CAPTURE(EngineDecompress, Bzip, qvx::caBzip)->Apply(Levels);
BENCHMARK(BzipDecompressDirect)->Apply(Levels);
// PPM is run through the engine only; in the ratio table it is set against bzip2 called directly.
BENCHMARK_CAPTURE(EngineCompress, PPM, qvx::caPPM)->Apply(Levels);
BENCHMARK_CAPTURE(EngineDecompress, PPM, qvx::caPPM)->Apply(Levels);
BENCHMARK(BlobRead)->Arg(16)->Arg(4096)->Arg(512 * 1024)->Unit(benchmark::kMillisecond);

// Prints one row per pair with nine level columns. TimeRatio yields nothing when either run is
// absent, for example filtered out, and the cell then shows a dash.
void PrintCompressionRatios(const bench::RecordingReporter& reporter) {
  std::printf("\nEngine time / peer time (below 1: the engine is faster)\n");
  const struct {
    const char* engine;
    const char* peer;
  } pairs[] = {
      {"EngineCompress/Zlib", "ZlibCompressDirect"}, {"EngineDecompress/Zlib", "ZlibDecompressDirect"},
      {"EngineCompress/Bzip", "BzipCompressDirect"}, {"EngineDecompress/Bzip", "BzipDecompressDirect"},
      {"EngineCompress/PPM", "BzipCompressDirect"},  {"EngineDecompress/PPM", "BzipDecompressDirect"}};
  for (const auto& pair : pairs) {
    std::printf("%-24s vs %-22s", pair.engine, pair.peer);
    for (int level = 1; level <= 9; ++level) {
      const std::string number = std::to_string(level);
      if (const auto ratio = reporter.TimeRatio(std::string(pair.engine) + "/" + number,
                                                std::string(pair.peer) + "/" + number)) {
        std::printf(" %6.2f", *ratio);
      } else {
        std::printf("      -");
      }
    }
    std::printf("\n");
  }
  // 524288 is the whole value read in one piece, so this ratio is the cost of small reads.
  if (const auto ratio = reporter.TimeRatio("BlobRead/16", "BlobRead/524288")) {
    std::printf("BLOB read in 16-byte pieces / read whole: %.2f\n", *ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv, PrintCompressionRatios);
}
