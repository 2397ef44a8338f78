// The data sheet written as a PDF file and read back with poppler's pdfinfo and pdftotext.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/reports/data_sheet_fill.h"
#include "app/reports/data_sheet_form.h"
#include "app/reports/testing/data_sheet_answers.h"
#include "app/reports/testing/scripted_report_query.h"
#include "app/testing/test_application.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

// Runs the command through the shell with its error output joined to the normal output, so a
// tool's complaint shows up in the failure message; returns an empty string when the pipe cannot
// be opened, and otherwise everything read in 4096-byte chunks up to end of file.
std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> chunk{};
  size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), got);
  pclose(pipe);
  return output;
}

// Each test gets a fresh folder under TMPDIR, or under /tmp when TMPDIR is unset or empty, and the
// destructor removes it with all its files, ignoring errors.
class DataSheetPdfTest : public ::testing::Test {
 protected:
  DataSheetPdfTest() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/KorvexSheetXXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why the pattern's own
    // data is passed.
    folder_ = mkdtemp(pattern.data());
  }
  ~DataSheetPdfTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Fills the sheet like the history page does, lets the test change it, and writes it as a PDF file.
  std::string WriteFilledSheet(const std::function<void(TFormDataSheet&)>& change = nullptr) {
    testing::TScriptedReportQuery query;
    // Sample 7 of engine ME1 without piston clearing rings, its feed rate measured at MCR.
    testing::TScriptedRow sample = testing::MarinerSample();
    sample["SampleID"] = "7";
    sample["PistonClearingRing"] = "NO";
    sample["LubricatorType"] = "LOAD,,RPM,~ALPHA";
    sample["MeasuredAt"] = "MCR";
    testing::AnswerDataSheet(
        query, 7, sample,
        {{{"UnitNo", "1"}, {"ProductID", "3"}, {"ProductName", "TALVENA XT 70"}, {"CylOilFeedRate", "1.2"}},
         {{"UnitNo", "2"}, {"ProductID", "5"}, {"ProductName", "KORVEX CL 80"}, {"CylOilFeedRate", "1.4"}}});
    FillDataSheet(sheet_, query, 7);
    // The change runs after the fill and before painting, so whatever it sets overrides the filled
    // captions and memos.
    if (change) change(sheet_);

    const std::string path = folder_ + "/datasheet.pdf";
    QPdfWriter writer(QString::fromStdString(path));
    // The page layout is set before the first page is painted, so page 1 is already Letter with
    // its margins.
    sheet_.SetUpPage(writer);
    sheet_.PaintPages(writer);
    return path;
  }

  // Members are built in declaration order, so the invariant number format and the application
  // exist before sheet_ is constructed and filled.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  QApplication& application_ = testing::TestApplication();
  TFormDataSheet sheet_;
  std::string folder_;
};

// Inspects the layout only, without painting: every picture must sit in the page header, start
// with the bytes 0xFF 0xD8 (the JPEG start-of-image marker) and have decoded into a non-null
// image, and exactly two pictures are expected.
TEST_F(DataSheetPdfTest, TheHeaderCarriesTwoJpegPictures) {
  int pictures = 0;
  for (const TReportBand& band : sheet_.Layout().Bands) {
    for (const TReportItem& item : band.Items) {
      if (item.Kind != TReportItemKind::Picture) continue;
      ++pictures;
      EXPECT_EQ(band.Name, "PageHeaderBand1");
      ASSERT_GE(item.Jpeg.size(), 4);
      EXPECT_EQ(static_cast<unsigned char>(item.Jpeg[0]), 0xFF);
      EXPECT_EQ(static_cast<unsigned char>(item.Jpeg[1]), 0xD8);
      EXPECT_FALSE(item.Image.isNull());
    }
  }
  EXPECT_EQ(pictures, 2);
}

TEST_F(DataSheetPdfTest, LetterPagesWithTheCaptionsValuesMarksAndRemarks) {
  const std::string path = WriteFilledSheet();
  const std::string info = CommandOutput("pdfinfo '" + path + "'");
  // 612 x 792 points is 8.5 x 11 inches; the remarks band takes a second page.
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +612 x 792 pts \\(letter\\)"))) << info;

  const std::string first = CommandOutput("pdftotext -layout -f 1 -l 1 '" + path + "' -");
  for (const char* text : {"ATTENTION: This data sheet is required for each analysis.",
                           "Vessel/Facility Name:",
                           "NORDIC MARINER",
                           "9321483",
                           "ROTTERDAM",
                           "ME1-MAN-6S60",
                           "Max. Output (100%MCR):",
                           "10000",
                           "8000",
                           "80",
                           "%MCR",
                           "1.20",
                           "0.88",
                           "g/bhph",
                           "Load dependent",
                           "rpm dependent",
                           "Sulphur dependent",
                           "ALPHA",
                           "100%MCR",
                           "Scavenge Air Water Drain :",
                           "°C",
                           "Average Fuel Oil Consumption:",
                           "ppm (=mg/kg)",
                           "Fuel bunker reports"}) {
    EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
  }
  // Ticked: Bhp twice, load and rpm dependent, No, 100%MCR.
  const std::regex mark("(^|\\s)X(?=\\s|$)");
  const auto marks =
      std::distance(std::sregex_iterator(first.begin(), first.end(), mark), std::sregex_iterator());
  EXPECT_EQ(marks, 6) << first;

  const std::string second = CommandOutput("pdftotext -layout -f 2 -l 2 '" + path + "' -");
  for (const char* text : {"Remarks:", "Liner inspection at next port", "Auto-Generated Remarks:",
                           "Unit 2 Cyl Oil Feedrate is 1.4 and Cylinder Oil is KORVEX CL 80"}) {
    EXPECT_NE(second.find(text), std::string::npos) << text << "\n" << second;
  }
  // Page 2 must hold the unit 2 line and no text naming unit 1 at all.
  EXPECT_EQ(second.find("Unit 1"), std::string::npos);

  // The pages as pictures, for a person to look at (KORVEX_SHEET_PNG names the files: <name>-1.png
  // and <name>-2.png).
  if (const char* png = getenv("KORVEX_SHEET_PNG"); png != nullptr && *png != 0) {
    CommandOutput("pdftoppm -png -r 110 '" + path + "' '" + png + "'");
  }
}

// A word on a page as pdftotext places it, in points from the top left corner.
struct TPlacedWord {
  std::string Text;
  // Coordinates as pdftotext -bbox reports them, so Top is less than Bottom and Left is less than
  // Right.
  double Left, Top, Right, Bottom;
};

std::vector<TPlacedWord> WordsOfPage(const std::string& path, int page) {
  const std::string page_text = std::to_string(page);
  const std::string html =
      CommandOutput("pdftotext -bbox -f " + page_text + " -l " + page_text + " '" + path + "' -");
  // Expects the attributes in the order pdftotext writes them; the word text is taken as it stands
  // between the tags, so an entity such as &amp; stays escaped and would not match a plain search.
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::vector<TPlacedWord> words;
  for (auto match = std::sregex_iterator(html.begin(), html.end(), word); match != std::sregex_iterator();
       ++match) {
    words.push_back({(*match)[5].str(), std::stod((*match)[1].str()), std::stod((*match)[2].str()),
                     std::stod((*match)[3].str()), std::stod((*match)[4].str())});
  }
  return words;
}

// Returns the first word with exactly that text, as a pointer into the vector that is valid only
// while the vector lives.
const TPlacedWord* FindWord(const std::vector<TPlacedWord>& words, const std::string& text) {
  for (const TPlacedWord& word : words)
    if (word.Text == text) return &word;
  return nullptr;
}

// Words whose boxes overlap by more than a sliver print over each other.
void ExpectNoWordOverprints(const std::vector<TPlacedWord>& words) {
  constexpr double kSliver = 0.5;
  for (size_t i = 0; i < words.size(); ++i) {
    for (size_t j = i + 1; j < words.size(); ++j) {
      const TPlacedWord& a = words[i];
      const TPlacedWord& b = words[j];
      // The overlap along each axis; for boxes running from 0 to 10 and from 9.8 to 20 across it
      // is 0.2, under the sliver, so touching neighbours pass, and a pair fails only when it
      // overlaps by more than 0.5 points both across and down.
      const double across = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
      const double down = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
      EXPECT_FALSE(across > kSliver && down > kSliver) << "'" << a.Text << "' and '" << b.Text << "'";
    }
  }
}

TEST_F(DataSheetPdfTest, LongTextsKeepToTheirBoxesWrappedOrCutWithAnEllipsis) {
  const std::string remark =
      "Liner inspection at next port: scuffing marks on units 2 and 5, rings of unit 5 sticking.\n"
      "Feed rate raised to 1.4 g/kWh on all units after the inspection at Rotterdam, to be checked on the "
      "next sample with the drain oil of every unit.\nRemarkEnd";
  const std::string path = WriteFilledSheet([&](TFormDataSheet& sheet) {
    // A vessel name of the column's 50 bytes, a port of its 40, the oil's name of its 40.
    sheet.SetCaption("ShipName", "MS NORDIC MARINER OF THE NORTHERN SEAS AND BEYOND");
    sheet.SetCaption("Port", "PORT OF ROTTERDAM MAASVLAKTE TERMINAL 2X");
    sheet.SetCaption("CylinderOil", "KORVEX CYLINDER LUBRICANT EXTRA HT 140BN");
    sheet.SetCaption("LubricatorDetail", "WWWWWWWWWWWWWWWWWWWW");
    sheet.ClearMemo("Remarks1");
    sheet.AddMemoLine("Remarks1", remark);
    for (int unit = 3; unit <= 16; ++unit)
      sheet.AddMemoLine("Remarks2", "Unit " + std::to_string(unit) + " Cylinder Oil is KORVEX CL 80");
  });

  const std::vector<TPlacedWord> first = WordsOfPage(path, 1);
  ASSERT_FALSE(first.empty());
  ExpectNoWordOverprints(first);
  const TPlacedWord* name_start = FindWord(first, "NORDIC");
  ASSERT_NE(name_start, nullptr);
  // The vessel name ends before the caption "Port Samples Landed:" beside it, cut with an ellipsis.
  const TPlacedWord* port_caption = nullptr;
  for (const TPlacedWord& word : first) {
    // A word is on the same text line as the name's first word when their vertical extents
    // overlap.
    if (word.Text == "Port" && word.Top < name_start->Bottom && name_start->Top < word.Bottom)
      port_caption = &word;
  }
  ASSERT_NE(port_caption, nullptr);
  bool cut = false;
  for (const TPlacedWord& word : first) {
    // The words of the vessel name are those on its line, from its first word up to the Port
    // caption.
    const bool in_name = word.Top < name_start->Bottom && name_start->Top < word.Bottom &&
                         word.Left >= name_start->Left && word.Left < port_caption->Left;
    if (!in_name) continue;
    EXPECT_LT(word.Right, port_caption->Left) << word.Text;
    // The UTF-8 form of the ellipsis character that elision appends.
    cut = cut || word.Text.find("\u2026") != std::string::npos;
  }
  EXPECT_TRUE(cut);
  // The oil's name ends before the rule of the unit column (at the left of "Hours" below it).
  const TPlacedWord* oil_caption = FindWord(first, "(Brand");
  const TPlacedWord* unit_column = FindWord(first, "Hours");
  ASSERT_NE(oil_caption, nullptr);
  ASSERT_NE(unit_column, nullptr);
  for (const TPlacedWord& word : first) {
    if (word.Top < oil_caption->Bottom && oil_caption->Top < word.Bottom &&
        word.Left > oil_caption->Right + 40) {
      EXPECT_LT(word.Right, unit_column->Left - 3) << word.Text;
    }
  }
  // Every text stays on the page.
  for (const TPlacedWord& word : first) EXPECT_LE(word.Right, 612 - 36) << word.Text;

  const std::vector<TPlacedWord> second = WordsOfPage(path, 2);
  ExpectNoWordOverprints(second);
  const TPlacedWord* auto_caption = FindWord(second, "Auto-Generated");
  const TPlacedWord* remark_start = FindWord(second, "scuffing");
  ASSERT_NE(auto_caption, nullptr);
  ASSERT_NE(remark_start, nullptr);
  // The remark keeps to the lines above the next caption; its last line ends with an ellipsis.
  EXPECT_EQ(FindWord(second, "RemarkEnd"), nullptr);
  bool ellipsis = false;
  for (const TPlacedWord& word : second) {
    // Only the remark's lines, from the top of its first line down to the next caption.
    if (word.Top >= remark_start->Top && word.Top < auto_caption->Top) {
      EXPECT_LE(word.Bottom, auto_caption->Top) << word.Text;
      ellipsis = ellipsis || word.Text.find("\u2026") != std::string::npos;
    }
  }
  EXPECT_TRUE(ellipsis);
  EXPECT_NE(FindWord(second, "16"), nullptr);

  // The pages as pictures, for a person to look at: <name>-long-1.png and <name>-long-2.png.
  if (const char* png = getenv("KORVEX_SHEET_PNG"); png != nullptr && *png != 0) {
    CommandOutput("pdftoppm -png -r 110 '" + path + "' '" + png + "-long'");
  }
}

}  // namespace
}  // namespace app
