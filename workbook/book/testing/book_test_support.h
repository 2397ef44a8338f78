#pragma once
// Test helpers of the workbook component: a private directory, the outside reader script
// (olefile in strict mode and xlrd), the expectation it compares with, and a cell class for the
// cell kinds this system does not create itself.

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "workbook/book/sheetwright.h"
#include "workbook/common/testing/command_outcome.h"
#include "workbook/sheets/cells.h"

namespace workbook::testing {

class ScratchDir {
 public:
  ScratchDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/QVXbookXXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline Outcome RunReader(const std::string& arguments) {
  return RunCommand("/usr/bin/python3 '" KORVEX_TESTDATA_DIR "/read_workbook.py' " + arguments + " 2>&1");
}

// The "Workbook" stream of a written file, as olefile reads it in strict mode.
inline std::vector<uint8_t> WorkbookStreamOf(const std::string& path) {
  const Outcome outcome = RunReader("stream '" + path + "'");
  if (outcome.status != 0) return {};
  return {outcome.output.begin(), outcome.output.end()};
}

struct WalkedRecord {
  uint16_t id;
  size_t position;  // of the header in the stream
  std::vector<uint8_t> body;
};

// Every record of a workbook stream, in order.
inline std::vector<WalkedRecord> WalkRecords(const std::vector<uint8_t>& bytes) {
  std::vector<WalkedRecord> records;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const uint16_t id = rtl::LoadLE16(&bytes[at]);
    const uint16_t length = rtl::LoadLE16(&bytes[at + 2]);
    if (at + 4 + length > bytes.size()) break;
    records.push_back({id, at, {bytes.begin() + at + 4, bytes.begin() + at + 4 + length}});
    at += 4 + length;
  }
  return records;
}

// What the reader must find in a sheet.
struct ExpectedSheet {
  std::u16string name;
  // (row, col) -> kind ("text", "number", "bool", "error", "blank"), value as JSON, bold.
  std::map<std::pair<int, int>, std::tuple<std::string, std::string, bool>> cells;
  std::vector<std::pair<int, int>> col_widths;
  std::vector<std::array<int, 4>> merged;  // first row, last row + 1, first col, last col + 1
  // Page breaks as the records hold them, (row, first col, last col) and (col, first row, last
  // row); not compared when empty.
  std::vector<std::array<int, 3>> hbreaks;
  std::vector<std::array<int, 3>> vbreaks;
  // (row, col, number format text); compared where given.
  std::vector<std::tuple<int, int, std::u16string>> formats;
};

inline std::string JsonText(std::u16string_view text) {
  std::string out = "\"";
  char escape[8];
  for (char16_t ch : text) {
    if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
      out += static_cast<char>(ch);
    } else {
      snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(ch));
      out += escape;
    }
  }
  return out + "\"";
}

inline std::string JsonNumber(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}

// book_members: further members of the expectation, as JSON text ("\"biff_version\": 50, ").
inline void WriteExpectation(const std::string& path, const std::vector<ExpectedSheet>& sheets,
                             const std::string& book_members = "") {
  std::ofstream out(path);
  out << "{" << book_members << "\"sheets\": [";
  for (size_t s = 0; s < sheets.size(); ++s) {
    const ExpectedSheet& sheet = sheets[s];
    out << (s > 0 ? ",\n" : "\n") << "{\"name\": " << JsonText(sheet.name) << ", \"cells\": [";
    bool first = true;
    for (const auto& [at, cell] : sheet.cells) {
      out << (first ? "" : ",") << "[" << at.first << "," << at.second << ",\"" << std::get<0>(cell) << "\","
          << std::get<1>(cell) << "," << (std::get<2>(cell) ? "true" : "false") << "]";
      first = false;
    }
    out << "], \"colwidths\": [";
    for (size_t i = 0; i < sheet.col_widths.size(); ++i) {
      out << (i > 0 ? "," : "") << "[" << sheet.col_widths[i].first << "," << sheet.col_widths[i].second
          << "]";
    }
    out << "], \"merged\": [";
    for (size_t i = 0; i < sheet.merged.size(); ++i) {
      const auto& m = sheet.merged[i];
      out << (i > 0 ? "," : "") << "[" << m[0] << "," << m[1] << "," << m[2] << "," << m[3] << "]";
    }
    out << "]";
    for (const auto& [key, breaks] :
         {std::pair{"hbreaks", &sheet.hbreaks}, std::pair{"vbreaks", &sheet.vbreaks}}) {
      if (breaks->empty()) continue;
      out << ", \"" << key << "\": [";
      for (size_t i = 0; i < breaks->size(); ++i) {
        const auto& b = (*breaks)[i];
        out << (i > 0 ? "," : "") << "[" << b[0] << "," << b[1] << "," << b[2] << "]";
      }
      out << "]";
    }
    if (!sheet.formats.empty()) {
      out << ", \"formats\": [";
      for (size_t i = 0; i < sheet.formats.size(); ++i) {
        const auto& [row, col, text] = sheet.formats[i];
        out << (i > 0 ? "," : "") << "[" << row << "," << col << "," << JsonText(text) << "]";
      }
      out << "]";
    }
    out << "}";
  }
  out << "]}\n";
}

// A number, Boolean, error or formula cell for the cell block writer.
class TTestValueCell : public TValueCell {
 public:
  TTestValueCell(uint32_t key, TCellFormats& formats, uint8_t kind, double number = 0, uint8_t byte = 0)
      : TValueCell(key, formats, TCellFormats::kDefaultCellFormat),
        kind_(kind),
        number_(number),
        byte_(byte) {}

  uint8_t CellType() const override { return kind_; }
  std::unique_ptr<TCell> Clone() const override {
    auto copy = std::make_unique<TTestValueCell>(Key(), Formats(), kind_, number_, byte_);
    copy->tokens = tokens;
    copy->text = text;
    return copy;
  }
  double NumberValue() const override { return number_; }
  uint8_t ByteValue() const override { return byte_; }
  std::u16string_view TextResult() const override { return text; }
  std::span<const uint8_t> FormulaTokens() const override { return tokens; }

  std::vector<uint8_t> tokens;
  std::u16string text;

 private:
  uint8_t kind_;
  double number_;
  uint8_t byte_;
};

inline TTestValueCell& PutValue(TCellFormats& formats, TSheet& sheet, int col, int row, uint8_t kind,
                                double number = 0, uint8_t byte = 0) {
  const uint32_t key = static_cast<uint32_t>(row) << 8 | static_cast<uint32_t>(col);
  auto cell = std::make_unique<TTestValueCell>(key, formats, kind, number, byte);
  TTestValueCell& placed = *cell;
  sheet.Cells().SetCell(key, std::move(cell));
  return placed;
}

}  // namespace workbook::testing
