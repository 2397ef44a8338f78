/*
 * Builds the fixed layout of the engine data sheet: three bands of items placed in layout pixels,
 * at 96 per inch, within a 720 × 960 printable page. A small builder appends captions, named value
 * labels, check boxes, memos, frames, rules, bullets and pictures to one band. Take then sizes
 * each label's width and each memo's height from its neighbours and hands the band over. The
 * header band holds the pictures and instructions, DripOil the identification, engine, scavenge
 * air and oil-and-fuel boxes, and the last band the two remark memos.
 */
#include "app/reports/data_sheet_layout.h"

#include <algorithm>
#include <utility>

#include "app/reports/data_sheet_artwork.h"

namespace app {
namespace {

// Letter paper less 12.7 mm margins, at 96 pixels per inch.
constexpr int kPrintableWidth = 720;
constexpr int kPrintableHeight = 960;
// The right edge of the DripOil band's boxes.
constexpr int kBoxRight = 718;
// The value and unit columns start just right of the column rules that Grid draws at 282 and 537.
constexpr int kValueX = 292;
constexpr int kUnitX = 544;
constexpr int kCaptionX = 10;
constexpr int kCheckBoxSize = 11;
constexpr double kCaptionPoints = 9;
constexpr double kValuePoints = 10;
constexpr double kSmallPoints = 8;
// The room a text leaves before its neighbour.
constexpr int kTextGap = 1;

// The height of a text's letters (one em) in layout pixels.
int TextHeight(const TReportItem& item) {
  // Points become pixels at 96/72, and the cast truncates after adding 0.5. 10 pt gives 13.33 +
  // 0.5, shown as 13; 9 pt gives 12.5, shown as 12; 8 pt gives 11.17, shown as 11.
  return static_cast<int>(item.FontPoints * 96 / 72 + 0.5);
}

// Where an item stands from top to bottom: a text over its letters, a shape over its height.
std::pair<int, int> Rows(const TReportItem& item) {
  const bool text = item.Kind == TReportItemKind::Label || item.Kind == TReportItemKind::Memo;
  const int height = text ? TextHeight(item) : item.Height;
  // An item of zero height, such as a rule, still takes one row so that Overlap can find it.
  return {item.Y, item.Y + std::max(height, 1)};
}

bool Overlap(std::pair<int, int> a, std::pair<int, int> b) {
  // The ranges are half-open: rows [10, 20) and [20, 30) touch but do not overlap, so a text that
  // ends where a rule starts is not cut by it.
  return a.first < b.second && b.first < a.second;
}

// Gives every label the width up to the first thing to its right on its rows (a text, a box, a
// rule or the edge of the frame around it, else the page's edge), and every memo the height
// down to the first thing below it (else the band's bottom), so that no text runs into its
// neighbour however long it is.
void FitTextsToTheirNeighbours(TReportBand& band) {
  std::vector<TReportItem>& items = band.Items;
  // Items are fitted in order, so a memo sees the texts before it already fitted and the later
  // ones not yet fitted.
  for (TReportItem& text : items) {
    if (text.Kind == TReportItemKind::Label) {
      const std::pair<int, int> rows = Rows(text);
      int right = kPrintableWidth;
      for (const TReportItem& other : items) {
        if (&other == &text) continue;
        if (other.Kind == TReportItemKind::Frame) {
          // A frame starts left of the text it surrounds. It therefore bounds the text by its
          // right edge, and only when the text's x lies inside it.
          const bool inside = other.X <= text.X && text.X < other.X + other.Width;
          if (inside && Overlap(rows, Rows(other))) right = std::min(right, other.X + other.Width);
        } else if (other.X > text.X && Overlap(rows, Rows(other))) {
          right = std::min(right, other.X);
        }
      }
      // For example, MaxOutputkW at x 544, on rows 180 to 193, meets its own box at 572 before the
      // frame's edge at 718, so its width is 572 − 1 − 544 = 27.
      text.Width = right - kTextGap - text.X;
    } else if (text.Kind == TReportItemKind::Memo) {
      int bottom = band.Height;
      for (const TReportItem& other : items) {
        // An item with no width, such as a vertical rule or a text not fitted yet, counts as
        // reaching the page's right edge.
        const int other_right = other.Width > 0 ? other.X + other.Width : kPrintableWidth;
        if (&other != &text && other.Y > text.Y && other.X < text.X + text.Width && other_right > text.X)
          bottom = std::min(bottom, other.Y);
      }
      text.Height = bottom - kTextGap - text.Y;
    }
  }
}

// Collects the items of one band. Each method appends an item and returns the builder, so calls
// chain.
class TBandBuilder {
 public:
  TBandBuilder(std::string name, int height) {
    band_.Name = std::move(name);
    band_.Height = height;
  }

  // A caption is fixed text with no name, so the form keeps no caption entry that a fill could
  // change.
  TBandBuilder& Caption(int x, int y, std::string text, double points = kCaptionPoints, bool bold = false) {
    TReportItem item;
    item.Text = std::move(text);
    item.X = x;
    item.Y = y;
    item.FontPoints = points;
    item.Bold = bold;
    band_.Items.push_back(std::move(item));
    return *this;
  }
  // A label whose text the report keeps under its name.
  TBandBuilder& Label(int x, int y, std::string name, double points = kValuePoints) {
    TReportItem item;
    item.Name = std::move(name);
    item.X = x;
    item.Y = y;
    item.FontPoints = points;
    band_.Items.push_back(std::move(item));
    return *this;
  }
  TBandBuilder& CheckedLabel(int x, int y, const std::string& name, int box_x, double points = kValuePoints) {
    Label(x, y, name, points);
    TReportItem box;
    box.Kind = TReportItemKind::CheckBox;
    box.Name = name;
    box.X = box_x;
    // The box sits 3 pixels below the top of a 10-point label and 2 below the top of a smaller
    // one.
    box.Y = y + (points >= kValuePoints ? 3 : 2);
    box.Width = kCheckBoxSize;
    box.Height = kCheckBoxSize;
    band_.Items.push_back(std::move(box));
    return *this;
  }
  // Lines of text within the width, down to whatever stands below them.
  TBandBuilder& Memo(int x, int y, std::string name, int width) {
    TReportItem item;
    item.Kind = TReportItemKind::Memo;
    item.Name = std::move(name);
    item.X = x;
    item.Y = y;
    item.Width = width;
    item.FontPoints = kValuePoints;
    band_.Items.push_back(std::move(item));
    return *this;
  }
  TBandBuilder& Frame(int top, int bottom) {
    TReportItem item;
    item.Kind = TReportItemKind::Frame;
    // Every frame spans from x 1 to kBoxRight, 717 pixels wide, drawn with a 2-pixel pen.
    item.X = 1;
    item.Y = top;
    item.Width = kBoxRight - 1;
    item.Height = bottom - top;
    item.PenWidth = 2;
    band_.Items.push_back(std::move(item));
    return *this;
  }
  TBandBuilder& HorizontalRule(int y, int left = 1, int right = kBoxRight) {
    TReportItem item;
    item.Kind = TReportItemKind::Rule;
    item.X = left;
    item.Y = y;
    item.Width = right - left;
    band_.Items.push_back(std::move(item));
    return *this;
  }
  TBandBuilder& VerticalRule(int x, int top, int bottom) {
    TReportItem item;
    item.Kind = TReportItemKind::Rule;
    item.X = x;
    item.Y = top;
    item.Height = bottom - top;
    band_.Items.push_back(std::move(item));
    return *this;
  }
  TBandBuilder& Bullet(int x, int y) {
    TReportItem item;
    item.Kind = TReportItemKind::Bullet;
    item.X = x;
    item.Y = y;
    item.Width = 4;
    item.Height = 4;
    band_.Items.push_back(std::move(item));
    return *this;
  }
  TBandBuilder& Picture(int x, int y, int width, int height, QByteArray jpeg) {
    TReportItem item;
    item.Kind = TReportItemKind::Picture;
    item.X = x;
    item.Y = y;
    item.Width = width;
    item.Height = height;
    // The item keeps both the decoded image and the original bytes.
    item.Image = QImage::fromData(jpeg, "JPEG");
    item.Jpeg = std::move(jpeg);
    band_.Items.push_back(std::move(item));
    return *this;
  }
  // One row of a box: the caption at the left (none where it is empty: the fuel rows have theirs at
  // x 20), the value label and the unit.
  TBandBuilder& Row(int y, std::string caption, std::string value, std::string unit = {}) {
    if (!caption.empty()) Caption(kCaptionX, y + 1, std::move(caption));
    Label(kValueX, y, std::move(value));
    if (!unit.empty()) Caption(kUnitX, y, std::move(unit), kValuePoints);
    return *this;
  }
  // The rules of a box whose rows start at the given y: one above each row but the first, and
  // the two column rules.
  TBandBuilder& Grid(int top, int bottom, std::initializer_list<int> row_tops) {
    bool first = true;
    for (int y : row_tops) {
      // The first row takes no rule, since the box's frame runs along its top. For example, rows
      // {140, 160, 180, 200, 220} give rules at 157, 177, 197 and 217.
      if (!first) HorizontalRule(y - 3);
      first = false;
    }
    // 282 and 537 split each box into caption, value and unit columns, just left of kValueX and
    // kUnitX.
    VerticalRule(282, top, bottom);
    VerticalRule(537, top, bottom);
    return *this;
  }

  TReportBand Take() {
    // Fitting waits until every item is in, because a text's room depends on items added after it.
    // band_ is left moved-from afterwards.
    FitTextsToTheirNeighbours(band_);
    return std::move(band_);
  }

 private:
  TReportBand band_;
};

TReportBand PageHeader() {
  TBandBuilder band("PageHeaderBand1", 305);
  band.Picture(0, 32, 471, 113, DataSheetTitleJpeg(471, 113))
      .Picture(572, 20, 121, 137, DataSheetLogoJpeg(121, 137))
      .Caption(0, 176, "ATTENTION: This data sheet is required for each analysis.", kCaptionPoints, true)
      .Caption(376, 176, "Batches of drip oil sent with an")
      .Caption(0, 192,
               "incomplete or missing Engine Data Sheet will NOT be analyzed.  You must clearly identify the "
               "sample")
      .Caption(0, 208, "bottles with a number of the corresponding cylinder unit.")
      .Caption(0, 232, "If availiable, send additional information such as:");
  const std::pair<int, const char*> bullets[] = {
      {248, "Piston and liner overhaul data, running hours and wear measurements"},
      {263, "Differences in oil feed rate settings per unit"},
      {278, "Fuel bunker reports"},
  };
  // Each 4-pixel bullet sits 10 pixels left of its line and 6 below its top, inside the 12-pixel
  // height of a 9-point caption.
  for (const auto& [y, text] : bullets) band.Bullet(78, y + 6).Caption(88, y, text);
  return band.Take();
}

TReportBand DripOil() {
  TBandBuilder band("DripOil", 688);
  // Identification.
  band.Frame(0, 105)
      .HorizontalRule(27)
      .HorizontalRule(52)
      .HorizontalRule(78)
      .Caption(kCaptionX, 9, "Vessel/Facility Name:")
      .Label(144, 8, "ShipName")
      .Caption(392, 9, "Port Samples Landed:")
      .Caption(kCaptionX, 32, "Lloyds/IMO No:")
      .Label(104, 31, "LloydsNo")
      .Label(416, 31, "Port")
      .Caption(kCaptionX, 58, "Date Sampled:")
      .Label(104, 57, "DateSampled")
      .Caption(392, 58, "Date Landed:")
      .Label(480, 57, "DateLanded")
      .Caption(kCaptionX, 84, "Engine Type:")
      .Label(96, 83, "System")
      .Caption(380, 84, "No. of Cylinders:")
      .Label(480, 83, "NoOfCylinders")
      .Caption(536, 84, "No. of Samples Taken:")
      .Label(664, 83, "NoOfSamples");
  // Engine.
  band.Frame(120, 241)
      .Grid(120, 241, {140, 160, 180, 200, 220})
      .Row(140, "Engine Running Hours:", "EngineRunHrs", "Hours")
      .Row(160, "Actual Speed:", "ActualSpeed", "rpm")
      .Row(180, "Max. Output (100%MCR):", "MaxOutput")
      .CheckedLabel(kUnitX, 180, "MaxOutputkW", 572)
      .CheckedLabel(600, 180, "MaxOutputBhp", 630)
      .Row(200, "Actual Output:", "ActualOutput")
      .CheckedLabel(kUnitX, 200, "ActualOutputkW", 572)
      .CheckedLabel(600, 200, "ActualOutputBhp", 630)
      .Row(220, "Load:", "ActualOutputMCR", "%MCR");
  // Lubricator and piston rings, between the boxes.
  band.Caption(kCaptionX, 244, "Lubricator Type:")
      .CheckedLabel(287, 243, "LoadDependent", 374, kSmallPoints)
      .CheckedLabel(416, 243, "RPMDependent", 496, kSmallPoints)
      .Caption(kUnitX, 243, "Detail:", kValuePoints)
      .CheckedLabel(287, 259, "SulphurDependent", 382, kSmallPoints)
      .CheckedLabel(416, 259, "MEPDependent", 496, kSmallPoints)
      .Label(kUnitX, 259, "LubricatorDetail")
      .Caption(kCaptionX, 275, "Piston Cleaning/Anti-bore")
      .Caption(kCaptionX, 288, "Polishing Rings:")
      .CheckedLabel(296, 280, "PistonRingsYes", 325)
      .CheckedLabel(366, 280, "PistonRingsNo", 387);
  // Scavenge air.
  band.Frame(304, 388)
      .Grid(304, 388, {308, 328, 348, 368})
      .Row(308, "Scavenge Space Pressure:", "Pressure", "Bar")
      .Row(328, "Scavenge Space Temperature:", "Temperature", "°C")
      .Row(348, "Inlet Air Humidity:", "Humidity", "%")
      .Row(368, "Scavenge Air Water Drain :", "WaterDrain", "Ton/24h");
  // Oil and fuel.
  band.Frame(400, 681)
      .Grid(400, 681, {405, 425, 445, 465, 487, 522, 539, 559, 579, 599, 619, 639, 661})
      .Row(405, "Total Drip Oil Volume Drain:", "DripOilDrained", "l/24h")
      .Row(425, "Cylinder Oil Consumption:", "CylOilConsumption", "l/24h")
      .Row(445, "Cylinder Oil (Brand + Type):", "CylinderOil")
      .Row(465, "Cylinder Oil Feed Rate:", "CylOilFeedRateKw", "g/kWh")
      .Caption(kCaptionX, 487, "Measured @:", kSmallPoints)
      .CheckedLabel(120, 487, "actualLoad", 185, kSmallPoints)
      .CheckedLabel(200, 487, "MCR", 267, kSmallPoints)
      .Label(kValueX, 490, "CylOilFeedRateBph")
      .Caption(kUnitX, 490, "g/bhph", kValuePoints)
      .Caption(kCaptionX, 523, "Fuel data")
      .Row(539, "", "Viscosity", "cSt")
      .Caption(20, 540, "- Viscosity @ 50°C")
      .Row(559, "", "SulphurContent", "%wt")
      .Caption(20, 560, "- Sulphur (S)")
      .Row(579, "", "ALContent", "ppm (=mg/kg)")
      .Caption(20, 580, "- Aluminum (Al)")
      .Row(599, "", "SIContent", "ppm (=mg/kg)")
      .Caption(20, 600, "- Silicon (Si) ")
      .Row(619, "", "VContent", "ppm (=mg/kg)")
      .Caption(20, 620, "- Vanadium (V)")
      .Row(639, "", "Sodium", "ppm (=mg/kg)")
      .Caption(20, 640, "- Sodium (Na)")
      .Row(661, "Average Fuel Oil Consumption:", "AvgFuelOilConsumption", "MT/24h");
  // The labels are fitted here. For example, ShipName at 144 gets room up to the Port Samples
  // Landed caption at 392: 392 − 1 − 144 = 247.
  return band.Take();
}

TReportBand Remarks() {
  TBandBuilder band("QRSubDetail1", 600);
  band.Caption(88, 8, "Remarks:", kValuePoints, true)
      .Memo(96, 32, "Remarks1", kPrintableWidth - 96)
      .Caption(88, 64, "Auto-Generated Remarks:", kValuePoints, true)
      .Memo(96, 88, "Remarks2", kPrintableWidth - 96);
  return band.Take();
}

}  // namespace

// Each name here appears as a Label in DripOil. The form gives each one a caption equal to its
// name, and ResetReport empties all of them except ShipName, LloydsNo and NoOfSamples.
const std::vector<std::string>& DataSheetValueLabels() {
  static const std::vector<std::string> names = {
      "ShipName",
      "LloydsNo",
      "Port",
      "DateSampled",
      "DateLanded",
      "System",
      "NoOfCylinders",
      "NoOfSamples",
      "EngineRunHrs",
      "ActualSpeed",
      "MaxOutput",
      "ActualOutput",
      "ActualOutputMCR",
      "Pressure",
      "Temperature",
      "Humidity",
      "WaterDrain",
      "DripOilDrained",
      "CylOilConsumption",
      "CylinderOil",
      "CylOilFeedRateKw",
      "CylOilFeedRateBph",
      "Viscosity",
      "SulphurContent",
      "ALContent",
      "SIContent",
      "VContent",
      "Sodium",
      "AvgFuelOilConsumption",
  };
  return names;
}

// These labels show fixed words, with or without a tick, rather than values. All of them except
// LubricatorDetail have a check box in DripOil.
const std::vector<std::string>& DataSheetMarkLabels() {
  static const std::vector<std::string> names = {
      "MaxOutputkW",
      "MaxOutputBhp",
      "ActualOutputkW",
      "ActualOutputBhp",
      "LoadDependent",
      "RPMDependent",
      "SulphurDependent",
      "MEPDependent",
      "LubricatorDetail",
      "PistonRingsYes",
      "PistonRingsNo",
      "actualLoad",
      "MCR",
  };
  return names;
}

// Each call returns a fresh layout with the bands in order: header, DripOil, remarks.
TReportLayout BuildDataSheetLayout() {
  TReportLayout layout;
  layout.PageWidth = kPrintableWidth;
  layout.PageHeight = kPrintableHeight;
  layout.Bands.push_back(PageHeader());
  layout.Bands.push_back(DripOil());
  layout.Bands.push_back(Remarks());
  return layout;
}

}  // namespace app
