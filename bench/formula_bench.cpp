// Formula encoding and decoding throughput, and a workbook of 10,000 formula cells written with
// our workbook component beside the same formulas written by Python's xlwt (the peer) in the same
// run. The workbook times include encoding every formula, building the workbook and saving it.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bench/python_peer.h"
#include "bench/run_benchmarks.h"
#include "bench/run_files.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/sheets/cells.h"

namespace {

// The workbook holds this many formula cells, laid out kFormulaColumns to a row, so indexes 0 to
// 9999 fill rows 0 to 999. Both counts are also passed to the peer script, so both sides write the
// same grid.
constexpr int kFormulaCells = 10000;
constexpr int kFormulaColumns = 10;

// The formula of a cell, the same text as the peer writes.
std::u16string CellFormula(int row, int col) {
  // The row is zero-based, while the text used in A1 references is one-based. Row 0 gives "1", so
  // column 0 of that row becomes SUM(A1:C1)*2+ROUND(D1/3,2).
  const std::string r = std::to_string(row + 1);
  // The column modulo 4 picks one of four formula shapes. With 10 columns, columns 0, 4 and 8 take
  // the first shape, columns 1, 5 and 9 the second, columns 2 and 6 the third, and columns 3 and 7
  // the last.
  switch (col % 4) {
    case 0:
      return rtl::Utf8ToUtf16("SUM(A" + r + ":C" + r + ")*2+ROUND(D" + r + "/3,2)");
    case 1:
      return rtl::Utf8ToUtf16("IF(A" + r + ">0,B" + r + "-C" + r + ",\"low\")");
    case 2:
      // This shape mixes a fixed absolute range with a range whose end grows with the row.
      return rtl::Utf8ToUtf16("AVERAGE($A$1:$D$10)-MIN(B1:B" + r + ")^2");
    default:
      // This shape combines a leading unary minus, a decimal constant and a string concatenation
      // with &.
      return rtl::Utf8ToUtf16("-A" + r + "*1.5&\" ppm\"");
  }
}

// The list is built once, on the first call, and reused afterwards. Entry i uses row i*7 and
// column i, so each of the four shapes appears four times, with row texts "1", "8", "15" and so on
// up to "106".
const std::vector<std::u16string>& SampleTexts() {
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> all;
    for (int i = 0; i < 16; ++i) all.push_back(CellFormula(i * 7, i));
    return all;
  }();
  return texts;
}

void BM_EncodeFormula(benchmark::State& state) {
  workbook::TFormulaHandler handler;
  // One buffer is reused for every call, and the same size is passed to EncodeFormula as its
  // limit.
  std::vector<uint8_t> buffer(8224);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::u16string& text : SampleTexts()) {
      // The value each call returns is summed and reported as bytes processed, so the benchmark's
      // byte rate rests on what EncodeFormula returns.
      bytes += handler.EncodeFormula(text, 0, buffer.data(), 8224);
    }
  }
  // Items are formulas encoded: 16 per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SampleTexts().size()));
  state.SetBytesProcessed(bytes);
}

void BM_DecodeFormula(benchmark::State& state) {
  workbook::TFormulaHandler handler;
  std::vector<std::vector<uint8_t>> tokens;
  // Every sample is encoded once before the timed loop, with the overload that returns a token
  // vector, so the loop times DecodeFormula alone.
  for (const std::u16string& text : SampleTexts()) tokens.push_back(handler.EncodeFormula(text, 0, 8224));
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& formula : tokens) {
      // DoNotOptimize keeps the decoded result from being discarded along with the call.
      benchmark::DoNotOptimize(handler.DecodeFormula(formula));
      // Bytes count the size of the token streams read, not the text produced.
      bytes += static_cast<int64_t>(formula.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tokens.size()));
  state.SetBytesProcessed(bytes);
}

// A formula cell with a number result; the product itself makes none.
class TBenchFormulaCell : public workbook::TValueCell {
 public:
  // The tokens are taken by value and moved in, and the cell starts with the default cell format.
  TBenchFormulaCell(uint32_t key, workbook::TCellFormats& formats, std::vector<uint8_t> tokens)
      : TValueCell(key, formats, workbook::TCellFormats::kDefaultCellFormat), tokens_(std::move(tokens)) {}
  uint8_t CellType() const override { return 8; }
  // The format is acquired in the shared TCellFormats before the copy is built. The copy gets the
  // same key, the same formats and a copy of the tokens.
  std::unique_ptr<workbook::TCell> Clone() const override {
    Formats().Acquire(Format());
    return std::make_unique<TBenchFormulaCell>(Key(), Formats(), tokens_);
  }
  // The span views tokens_, so it stays valid only while this cell lives.
  std::span<const uint8_t> FormulaTokens() const override { return tokens_; }

 private:
  std::vector<uint8_t> tokens_;
};

void WriteFormulaWorkbook(const std::string& path) {
  workbook::TSheetwright2 book;
  // Every cell goes on the book's first sheet.
  workbook::TSheet& sheet = book.Sheets().Items(0);
  // The book's own handler encodes each formula inside the loop, so encoding is part of the timed
  // workbook cost.
  workbook::TFormulaHandler& handler = book.FormulaHandler();
  for (int i = 0; i < kFormulaCells; ++i) {
    // For example, i = 25 gives row 2 and column 5.
    const int row = i / kFormulaColumns;
    const int col = i % kFormulaColumns;
    // The row sits above bit 8 and the column in the low 8 bits; shift binds tighter than |. Row
    // 2, column 5 gives 2<<8 | 5 = 517.
    const uint32_t key = static_cast<uint32_t>(row) << 8 | static_cast<uint32_t>(col);
    sheet.Cells().SetCell(
        key, std::make_unique<TBenchFormulaCell>(key, book.CellFormats(),
                                                 handler.EncodeFormula(CellFormula(row, col), 0, 8224)));
  }
  // The filename must be set before Write, which saves the book there.
  book.SetFilename(rtl::Utf8ToUtf16(path));
  book.Write();
}

void BM_SheetwrightFormulas(benchmark::State& state) {
  const std::string path = bench::RunFilePath("formulas.xls");
  // Each iteration builds and writes a whole new workbook to the same path, and it is timed in
  // real time because the cost includes saving the file.
  for (auto _ : state) WriteFormulaWorkbook(path);
  state.counters["cells"] = kFormulaCells;
  // The file is deleted once, after all iterations.
  std::remove(path.c_str());
}

void BM_XlwtFormulas(benchmark::State& state) {
  const std::string path = bench::RunFilePath("formulas-xlwt.xls");
  // The script directory macro is a string literal joined to its neighbours at compile time. The
  // output path is single-quoted, and the cell and column counts match our workbook.
  const std::string command = "/usr/bin/python3 '" KORVEX_BENCH_DIR "/formula_xlwt_peer.py' '" + path + "' " +
                              std::to_string(kFormulaCells) + " " + std::to_string(kFormulaColumns);
  // This function sets no iteration time itself. With UseManualTime, the reported times are the
  // ones the helper gives.
  bench::RunTimedPythonPeer(state, command, "python3-xlwt did not run");
  std::remove(path.c_str());
}

BENCHMARK(BM_EncodeFormula);
BENCHMARK(BM_DecodeFormula);
// Five fixed iterations, reported in milliseconds.
BENCHMARK(BM_SheetwrightFormulas)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Only two iterations, since each one starts a Python process.
BENCHMARK(BM_XlwtFormulas)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBenchmarks(argc, argv, [&](const bench::RecordingReporter& reporter) {
    std::printf("\nWorkbook of %d formula cells:\n", kFormulaCells);
    // These names are the ones Google Benchmark builds from the registration options. If
    // Iterations or the time mode changes, the lookup fails and nothing is printed.
    if (const auto ratio = reporter.TimeRatio("BM_XlwtFormulas/iterations:2/manual_time",
                                              "BM_SheetwrightFormulas/iterations:5/real_time")) {
      // The label reads the ratio as xlwt's time over ours, so values above 1 mean our workbook
      // was faster.
      std::printf("  xlwt time / our time:   %.1fx faster (goal: at least 10x)\n", *ratio);
    }
  });
}
