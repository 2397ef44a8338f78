/*
 * Runs a Python script over a written workbook and parses its line-based output into streams and
 * sheets. Each line starts with a kind word: STREAM and SHEET take the rest of the line as text,
 * while WIDTH, CELL and OTHER attach to the most recent SHEET and are ignored before the first
 * one. The whole output and the exit status are kept so a failing test can show why reading went
 * wrong.
 */
#pragma once
// Reads a written sample extract back with the outside readers (olefile and xlrd, through
// testdata/read_sample_workbook.py) into the sheets' names, column widths and text cells.

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace app::testing {

struct TReadCell {
  std::string Text;
  bool Bold = false;
};

struct TReadSheet {
  std::string Name;
  std::map<int, int> Widths;
  std::map<std::pair<int, int>, TReadCell> Cells;  // by (row, column)
  // Counts the OTHER lines of this sheet, which carry no text to keep.
  int OtherCells = 0;

  std::string Text(int row, int col) const {
    const auto found = Cells.find({row, col});
    return found == Cells.end() ? std::string() : found->second.Text;
  }
  bool Has(int row, int col) const { return Cells.count({row, col}) != 0; }
};

struct TReadWorkbook {
  // Stays -1 when the pipe could not be opened or the script did not exit normally; otherwise the
  // script's exit code.
  int Status = -1;
  std::string Output;
  std::vector<std::string> Streams;
  std::vector<TReadSheet> Sheets;
};

inline TReadWorkbook ReadSampleWorkbook(const std::string& path) {
  TReadWorkbook book;
  // KORVEX_TESTDATA_DIR is a string literal joined to its neighbours at compile time; 2>&1 sends
  // the script's error text into Output too.
  const std::string command =
      "/usr/bin/python3 '" KORVEX_TESTDATA_DIR "/read_sample_workbook.py' '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return book;
  std::array<char, 65536> chunk{};
  size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) book.Output.append(chunk.data(), got);
  const int status = pclose(pipe);
  book.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(book.Output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "STREAM") {
      // substr(7) drops "STREAM " (the kind and one space), as substr(6) drops "SHEET " below.
      book.Streams.push_back(line.substr(7));
    } else if (kind == "SHEET") {
      book.Sheets.push_back({});
      book.Sheets.back().Name = line.substr(6);
    } else if (kind == "WIDTH" && !book.Sheets.empty()) {
      int col = 0;
      int width = 0;
      fields >> col >> width;
      book.Sheets.back().Widths[col] = width;
    } else if (kind == "CELL" && !book.Sheets.empty()) {
      int row = 0;
      int col = 0;
      std::string weight;
      fields >> row >> col >> weight;
      std::string text;
      // The rest of the line is the cell text after one separating space, which substr(1) removes;
      // an empty rest stays empty, and a weight of "bold" marks the cell bold.
      std::getline(fields, text);
      book.Sheets.back().Cells[{row, col}] = {text.empty() ? text : text.substr(1), weight == "bold"};
    } else if (kind == "OTHER" && !book.Sheets.empty()) {
      ++book.Sheets.back().OtherCells;
    }
  }
  return book;
}

}  // namespace app::testing
