// Writing drawings: a sheet with 2,000 cell comments, and a workbook with 100 pictures of 20 KB
// each shown by 100 picture shapes, each built in memory and saved as a file. No peer writes
// comments or pictures (xlwt has neither), so the time is printed per object: per comment and
// per picture, building and writing included.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/run_files.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"

namespace {

constexpr int kComments = 2000;
constexpr int kPictures = 100;
constexpr size_t kPictureBytes = 20 * 1024;

void BM_Comments(benchmark::State& state) {
  const std::string path = bench::RunFilePath("comments.xls");
  for (auto _ : state) {
    workbook::TSheetwright2 book;
    workbook::TSheet& sheet = book.Sheets().Items(0);
    for (int i = 0; i < kComments; ++i) {
      sheet.SetCellText(0, i, u"Unit");
      workbook::TDrwNote& note = sheet.DrawingObjects().Notes().Add();
      note.SetCellRow(i);
      note.SetCellCol(0);
      note.SetAuthor(u"Chief Engineer");
      note.SetText(rtl::Utf8ToUtf16("Iron " + std::to_string(100 + i % 200) + " ppm, BN low"));
      note.SetRow1(i);
      note.SetRow2(i + 4);
    }
    book.SetFilename(rtl::Utf8ToUtf16(path));
    book.Write();
  }
  std::remove(path.c_str());
  state.counters["per_comment"] = benchmark::Counter(
      kComments, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Comments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pictures(benchmark::State& state) {
  const std::string path = bench::RunFilePath("pictures.xls");
  // Distinct bytes per picture, so that each gets a digest and a BSE of its own.
  std::vector<std::vector<uint8_t>> payloads(kPictures, std::vector<uint8_t>(kPictureBytes));
  for (int p = 0; p < kPictures; ++p) {
    for (size_t i = 0; i < kPictureBytes; ++i)
      payloads[p][i] = static_cast<uint8_t>(i * 131 + p * 7 + i / 253);
  }
  for (auto _ : state) {
    workbook::TSheetwright2 book;
    workbook::TSheet& sheet = book.Sheets().Items(0);
    for (int p = 0; p < kPictures; ++p) {
      rtl::TMemoryStream stream;
      stream.Write(payloads[p].data(), static_cast<int32_t>(kPictureBytes));
      stream.Seek(0, rtl::soBeginning);
      book.MSOPictures().Add().LoadFromStream(stream, rtl::Utf8ToUtf16("engine" + std::to_string(p) + ".jpg"),
                                              workbook::msoblipJPEG);
      workbook::TDrwPicture& picture = sheet.DrawingObjects().Pictures().Add();
      picture.SetPictureId(p + 1);
      picture.SetRow1(p * 8);
      picture.SetRow2(p * 8 + 6);
    }
    book.SetFilename(rtl::Utf8ToUtf16(path));
    book.Write();
  }
  std::remove(path.c_str());
  state.counters["per_picture"] = benchmark::Counter(
      kPictures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
