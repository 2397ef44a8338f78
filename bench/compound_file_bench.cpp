// Saving a compound document: an 8 MiB workbook stream and a document of many small streams,
// each beside a plain copy of the same bytes into memory, which is the least any writer of the
// document must do. The ratio shows what the format's sector tables cost on top of the copy.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/run_benchmarks.h"
#include "platform/compound_file/compound_document.h"
#include "platform/rtl/memory_stream.h"

namespace {

std::vector<uint8_t> PatternBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 977);
  return bytes;
}

struct Document {
  compound_file::TCompoundDocument document;
  size_t total = 0;
  explicit Document(int streams, size_t size) {
    const std::vector<uint8_t> bytes = PatternBytes(size);
    for (int i = 0; i < streams; ++i) {
      std::u16string name = u"Stream";
      for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
      document.CreateStream(name).WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      total += size;
    }
  }
};

void Save(benchmark::State& state, const Document& doc) {
  for (auto _ : state) {
    rtl::TMemoryStream out;
    doc.document.SaveToStream(out);
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.total));
}

void Copy(benchmark::State& state, size_t total) {
  const std::vector<uint8_t> bytes = PatternBytes(total);
  for (auto _ : state) {
    rtl::TMemoryStream out;
    out.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void SaveLarge(benchmark::State& state) {
  static const Document doc(1, 8u << 20);
  Save(state, doc);
}
void CopyLarge(benchmark::State& state) {
  Copy(state, 8u << 20);
}
void SaveSmall(benchmark::State& state) {
  static const Document doc(400, 3000);
  Save(state, doc);
}
void CopySmall(benchmark::State& state) {
  Copy(state, 400 * 3000);
}

BENCHMARK(SaveLarge);
BENCHMARK(CopyLarge);
BENCHMARK(SaveSmall);
BENCHMARK(CopySmall);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf("\nSave / plain copy of the same bytes (time ratio):\n");
    if (const auto ratio = reporter.TimeRatio("SaveLarge", "CopyLarge")) {
      std::printf("  one 8 MiB stream:           %.2f\n", *ratio);
    }
    if (const auto ratio = reporter.TimeRatio("SaveSmall", "CopySmall")) {
      std::printf("  400 streams of 3000 bytes:  %.2f\n", *ratio);
    }
  });
}
