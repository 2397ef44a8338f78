// The data sheet written as a PDF file and read back with poppler's pdfinfo and pdftotext.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <array>
#include <filesystem>
#include <regex>
#include <string>

#include "app/reports/data_sheet_fill.h"
#include "app/reports/data_sheet_form.h"
#include "app/reports/testing/data_sheet_answers.h"
#include "app/reports/testing/scripted_report_query.h"
#include "app/testing/test_application.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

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

class DataSheetPdfTest : public ::testing::Test {
 protected:
  DataSheetPdfTest() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/KorvexSheetXXXXXX";
    folder_ = mkdtemp(pattern.data());
  }
  ~DataSheetPdfTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Fills the sheet like the history page does and writes it as a PDF file.
  std::string WriteFilledSheet() {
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

    const std::string path = folder_ + "/datasheet.pdf";
    QPdfWriter writer(QString::fromStdString(path));
    sheet_.SetUpPage(writer);
    sheet_.PaintPages(writer);
    return path;
  }

  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  QApplication& application_ = testing::TestApplication();
  TFormDataSheet sheet_;
  std::string folder_;
};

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
  EXPECT_EQ(second.find("Unit 1"), std::string::npos);

  // The pages as pictures, for a person to look at (KORVEX_SHEET_PNG names the files: <name>-1.png
  // and <name>-2.png).
  if (const char* png = getenv("KORVEX_SHEET_PNG"); png != nullptr && *png != 0) {
    CommandOutput("pdftoppm -png -r 110 '" + path + "' '" + png + "'");
  }
}

}  // namespace
}  // namespace app
