// Writing a workbook of the export's shape - 20 sheets of 100 rows x 250 columns of short texts,
// bold labels in column 0, column widths 9000 and 4000 - with our workbook component, and the
// same workbook with Python's xlwt (the peer) in the same run. Both times include building the
// workbook in memory and saving the file. The peak memory of our write is the growth of the
// process's resident high-water mark over one build and write. The same workbook written with a
// write password shows what the encryption pass adds.
//
// Our writer saves durably: the file is written beside the target and on the disk (fdatasync)
// before it replaces the target, so that a failure never costs the previous file. xlwt writes
// straight into the target; a second peer run saves the same way as ours, so that the ratio
// also shows the two writers with the same disk work.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/peak_memory.h"
#include "bench/python_peer.h"
#include "bench/run_benchmarks.h"
#include "bench/run_files.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"

namespace {

constexpr int kSheets = 20;
constexpr int kRows = 100;
constexpr int kCols = 250;

// Seconds spent building the workbook in memory and writing the file.
struct Split {
  double build = 0;
  double write = 0;
};

Split BuildAndWrite(const std::string& path, std::u16string_view password = u"") {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  workbook::TSheetwright2 book;
  for (int s = 0; s < kSheets; ++s) {
    workbook::TSheet& sheet = book.Sheets().Add(0);
    sheet.SetName(rtl::Utf8ToUtf16("Engine " + std::to_string(s + 1)));
    sheet.Columns().SetColWidth(0, 0, 9000);
    sheet.Columns().SetColWidth(1, kCols - 1, 4000);
    for (int r = 0; r < kRows; ++r) {
      sheet.SetCellText(0, r, rtl::Utf8ToUtf16("Label " + std::to_string(r)));
      sheet.Cell(0, r)->SetFontStyle(workbook::xfsBold);
      for (int c = 1; c < kCols; ++c) {
        sheet.SetCellText(c, r, rtl::Utf8ToUtf16(std::to_string((r * kCols + c) % 1000)));
      }
    }
  }
  book.Sheets().Delete(0);
  book.SetFilename(rtl::Utf8ToUtf16(path));
  book.SetWritePassword(password);
  const auto built = Clock::now();
  book.Write();
  const auto written = Clock::now();
  return {std::chrono::duration<double>(built - start).count(),
          std::chrono::duration<double>(written - built).count()};
}

void BM_SheetwrightWrite(benchmark::State& state) {
  const std::string path = bench::RunFilePath("ours.xls");
  long peak = 0;
  Split total;
  for (auto _ : state) {
    bench::ResetPeakResident();
    const long before = bench::CurrentResidentKiB();
    const Split split = BuildAndWrite(path);
    total.build += split.build;
    total.write += split.write;
    peak = std::max(peak, bench::PeakResidentKiB() - before);
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["build_ms"] = 1000 * total.build / static_cast<double>(state.iterations());
  state.counters["write_ms"] = 1000 * total.write / static_cast<double>(state.iterations());
  state.counters["cells"] = kSheets * kRows * kCols;
  std::remove(path.c_str());
}

void BM_SheetwrightWriteWithPassword(benchmark::State& state) {
  const std::string path = bench::RunFilePath("locked.xls");
  Split total;
  for (auto _ : state) {
    const Split split = BuildAndWrite(path, u"secret");
    total.write += split.write;
  }
  state.counters["write_ms"] = 1000 * total.write / static_cast<double>(state.iterations());
  std::remove(path.c_str());
}

void RunXlwt(benchmark::State& state, const char* how) {
  const std::string path = bench::RunFilePath("xlwt.xls");
  const std::string command = "/usr/bin/python3 '" KORVEX_BENCH_DIR "/xlwt_peer.py' '" + path + "' " +
                              std::to_string(kSheets) + " " + std::to_string(kRows) + " " +
                              std::to_string(kCols) + " " + how;
  bench::RunTimedPythonPeer(state, command, "python3-xlwt did not run");
  std::remove(path.c_str());
}

void BM_XlwtWrite(benchmark::State& state) {
  RunXlwt(state, "");
}

void BM_XlwtWriteDurable(benchmark::State& state) {
  RunXlwt(state, "durable");
}

BENCHMARK(BM_SheetwrightWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SheetwrightWriteWithPassword)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_XlwtWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_XlwtWriteDurable)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf("\nWorkbook of %d sheets x %d rows x %d columns (%d cells):\n", kSheets, kRows, kCols,
                kSheets * kRows * kCols);
    if (const auto ratio = reporter.TimeRatio("BM_XlwtWrite/iterations:2/manual_time",
                                              "BM_SheetwrightWrite/iterations:5/real_time")) {
      std::printf("  xlwt time / our time:   %.1fx faster (goal: at least 10x)\n", *ratio);
    }
    if (const auto ratio = reporter.TimeRatio("BM_XlwtWriteDurable/iterations:2/manual_time",
                                              "BM_SheetwrightWrite/iterations:5/real_time")) {
      std::printf("  xlwt saving durably as we do / our time: %.1fx faster\n", *ratio);
    }
    if (const auto ratio = reporter.TimeRatio("BM_SheetwrightWriteWithPassword/iterations:5/real_time",
                                              "BM_SheetwrightWrite/iterations:5/real_time")) {
      std::printf("  with password / without, build and write: %.2fx (goal: at most 1.30x)\n", *ratio);
    }
    const auto writes = reporter.Counter("write_ms");
    const auto plain = writes.find("BM_SheetwrightWrite/iterations:5/real_time");
    const auto locked = writes.find("BM_SheetwrightWriteWithPassword/iterations:5/real_time");
    if (plain != writes.end() && locked != writes.end() && plain->second > 0) {
      std::printf("  with password / without, the write alone: %.2fx\n", locked->second / plain->second);
    }
    for (const auto& [name, value] : reporter.Counter("peak_MiB")) {
      std::printf("  peak memory of our build and write: %.1f MiB\n", value);
    }
  });
}
