// The shared string table with a million distinct short texts, the size of a large extract's
// remarks and sample labels: interning them and writing the SST into a workbook stream in
// memory, against the plainest peer, an std::unordered_set of the same texts. The memory figure
// is the growth of the process's resident high-water mark over one run (goal: under 150 MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/run_benchmarks.h"
#include "platform/rtl/memory_stream.h"
#include "workbook/formats/fonts.h"
#include "workbook/records/record_writer.h"
#include "workbook/records/xls_stream.h"
#include "workbook/sheets/shared_strings.h"

namespace {

// Each of the two benchmarks interns this many texts per iteration, and the report prints it as
// the number of distinct texts.
constexpr int kTexts = 1000000;

// "Fe 123456 ppm unit 7": distinct, 16 to 20 characters.
std::u16string TextOf(int n) {
  // The leading number makes every text distinct; for example n = 123456 gives "Fe 123456 ppm unit
  // 1", since 123456 % 12 is 0.
  const std::string text = "Fe " + std::to_string(n) + " ppm unit " + std::to_string(n % 12 + 1);
  // Each byte is widened to one char16_t as it stands, which keeps the text unchanged because it
  // holds only ASCII letters, digits and spaces.
  return {text.begin(), text.end()};
}

void BM_SharedStringTable(benchmark::State& state) {
  long peak = 0;
  long peak_with_output = 0;
  long text_bytes = 0;
  for (auto _ : state) {
    // The high-water mark is reset and a baseline taken, so each figure is only this iteration's
    // growth; the largest over the three iterations is kept.
    bench::ResetPeakResident();
    const long before = bench::CurrentResidentKiB();
    workbook::TXFonts fonts;
    workbook::TSST2 sst(&fonts);
    for (int n = 0; n < kTexts; ++n) sst.AddWideStr(TextOf(n));
    // Taken after interning and before any output exists; this is the figure compared with the
    // unordered_set peer.
    peak = std::max(peak, bench::PeakResidentKiB() - before);
    sst.AssignIndexes();
    rtl::TMemoryStream target;
    workbook::TXLSStream stream;
    stream.SetTargetStream(&target);
    stream.OpenWrite(u"", workbook::xvExcel97);
    workbook::TRecordWriter writer(stream);
    sst.Write(writer);
    writer.Flush();
    // The stream position after Flush is the byte size of the written SST, reported in MiB below.
    text_bytes = static_cast<long>(stream.GetPosition());
    peak_with_output = std::max(peak_with_output, bench::PeakResidentKiB() - before);
    stream.Abandon();
    benchmark::DoNotOptimize(sst.UniqueCount());
  }
  // KiB are turned into MiB; for example 153600 KiB prints as 150.0.
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["with_sst_MiB"] = static_cast<double>(peak_with_output) / 1024.0;
  state.counters["sst_MiB"] = static_cast<double>(text_bytes) / (1024.0 * 1024.0);
}

void BM_UnorderedSetPeer(benchmark::State& state) {
  long peak = 0;
  for (auto _ : state) {
    bench::ResetPeakResident();
    const long before = bench::CurrentResidentKiB();
    std::unordered_set<std::u16string> texts;
    for (int n = 0; n < kTexts; ++n) texts.insert(TextOf(n));
    // The peer only inserts and never writes output, so its peak matches the table's peak_MiB
    // rather than with_sst_MiB.
    peak = std::max(peak, bench::PeakResidentKiB() - before);
    benchmark::DoNotOptimize(texts.size());
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(BM_SharedStringTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UnorderedSetPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    // These keys are the names Google Benchmark gives the two registrations with Iterations(3) and
    // UseRealTime.
    const std::string ours = "BM_SharedStringTable/iterations:3/real_time";
    const std::string peer = "BM_UnorderedSetPeer/iterations:3/real_time";
    const auto peaks = reporter.Counter("peak_MiB");
    std::printf("\n%d distinct short texts:\n", kTexts);
    // Each lookup checks count first, so running one benchmark alone under a filter skips that
    // line instead of throwing from at().
    if (peaks.count(ours) != 0) {
      std::printf("  peak memory of the shared string table: %.1f MiB (goal: under 150 MB)\n",
                  peaks.at(ours));
    }
    for (const auto& [name, value] : reporter.Counter("with_sst_MiB")) {
      std::printf("  ... and with the SST records written into memory: %.1f MiB\n", value);
    }
    // The ratio needs both peaks and a nonzero divisor.
    if (peaks.count(ours) != 0 && peaks.count(peer) != 0 && peaks.at(peer) > 0) {
      std::printf("  our memory / unordered_set memory: %.2f\n", peaks.at(ours) / peaks.at(peer));
    }
    if (const auto ratio = reporter.TimeRatio(peer, ours)) {
      std::printf("  unordered_set time / our time (ours also writes the SST): %.2fx\n", *ratio);
    }
  });
}
