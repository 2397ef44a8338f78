// The checks of the two sample pages as one table of cases: each case starts from a valid page,
// changes one field and expects the first failure's message, caption and focus, on the Data
// Entry page and on the Historical Data page alike.

#include "app/main/sample_page_validation.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <functional>
#include <optional>
#include <string>

#include "app/date_picker.h"
#include "app/string_grid.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/test_application.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

using testing::TScriptedPrompts;
using TPageChange = std::function<void(TSamplePageControls&)>;

// A page built as the main window builds it and filled with a sample that passes every check.
class SamplePageFixture {
 public:
  // Builds one of the two pages on page_ and points fields_ at that page's controls; the other
  // page's control struct is left unbuilt. The values below make all 23 checks pass, so each
  // case's single change decides the outcome.
  explicit SamplePageFixture(bool history) : history_(history) {
    if (history) {
      BuildHistoryPage(page_, history_page_);
      fields_ = &history_page_.Fields;
    } else {
      BuildEntryPage(page_, entry_page_);
      fields_ = &entry_page_.Fields;
    }
    TSamplePageControls& c = *fields_;
    // Item 0 is the placeholder on both pages, so choosing item 1 passes the entry page's index
    // test and the history page's text test alike.
    c.EngineCombo->clear();
    c.EngineCombo->addItem("Select One");
    // History items carry a sample date in their text; the trailing 1 is the item's data.
    c.EngineCombo->addItem(history ? "MAIN ENGINE SAMPLE FOR 3/7/2009" : "MAIN ENGINE", 1);
    c.EngineCombo->setCurrentIndex(1);
    // A date the date check accepts under the invariant format settings the test class installs.
    c.DateLanded->SetText("3/9/2009");
    c.EngineRunningHours->setText("12500");
    // Port has no check in the table; it is filled only so the page is complete.
    c.Port->setText("Rotterdam");
    // Optional fields also get valid values, so a case that blanks or breaks one is the only
    // difference; 55.5 lies inside the 0 to 100 humidity range.
    c.Humidity->setText("55.5");
    c.DripDrained->setText("3.2");
    c.WaterDrained->setText("0.4");
    c.ActualSpeed->setText("92");
    c.ActualOutput->setText("85");
    // Any index above 0 satisfies the unit check; index 0 is what the unit cases set to make it
    // fail.
    c.ComboUnitAO->setCurrentIndex(3);
    c.AverageFuelOilConsumption->setText("45");
    c.CylOilFeedConsumption->setText("120");
    c.Temperature->setText("41");
    c.Pressure->setText("2.1");
    c.Viscosity->setText("380");
    // 3.5 lies inside the 0 to 100 range that the sulphur check enforces.
    c.SulphurInFuel->setText("3.5");
    c.SILevel->setText("12");
    c.ALLevel->setText("8");
    c.VLevel->setText("90");
    c.Sodium->setText("20");
    // The feed rate has no range, so only blank or non-numeric text fails it.
    c.CylOilFeedRate->setText("1.2");
    c.ComboUnitCOFR->setCurrentIndex(1);
    // One checked Measured @ button is enough for check 22.
    c.actualLoad->setChecked(true);
    TStringGrid& grid = *c.MeasuredDataGrid;
    // Rows 1 and 2 each carry one unit; row 0 is not written.
    grid.SetRowCount(3);
    // Readings for columns 3 to 6 of rows 1 and 2. Row 2 leaves columns 3 and 5 empty, so the
    // passing page shows that blank readings are accepted.
    const char* const readings[2][4] = {{"45", "38.5", "0.4", "1.2"}, {"", "36", "", "1.2"}};
    for (int row = 1; row <= 2; ++row) {
      grid.SetCell(0, row, std::to_string(row));
      grid.SetCell(1, row, "KORVEX CL 70");
      grid.SetCell(2, row, "1");
      for (int column = 3; column <= 6; ++column) grid.SetCell(column, row, readings[row - 1][column - 3]);
    }
  }

  TSamplePageControls& Fields() { return *fields_; }
  // Gives the rules that match the page built in the constructor.
  const TSamplePageRules& Rules() const { return history_ ? kHistoryPageRules : kEntryPageRules; }
  // The control's name on this page: the history page puts "History" before each, but its
  // engine list is EngineList.
  std::string NameOnPage(const std::string& entry_name) const {
    // Focus names in the case table are written as entry-page names. For example, "Humidity"
    // becomes "HistoryHumidity" on the history page, and "SystemList", the entry page's engine
    // list, becomes "EngineList".
    if (entry_name == "SystemList") return history_ ? "EngineList" : "SystemList";
    return history_ ? "History" + entry_name : entry_name;
  }

 private:
  // Declared first so it is initialized before page_: members are built in declaration order, and
  // a QWidget needs the application to exist.
  QApplication& application_ = testing::TestApplication();
  bool history_;
  QWidget page_;
  // Both control structs are members, but only the one matching history_ is filled by its Build
  // call.
  TEntryPageControls entry_page_;
  THistoryPageControls history_page_;
  // Set in the constructor and not null after it.
  TSamplePageControls* fields_ = nullptr;
};

// One table row: a named one-field change to the passing page and the outcome expected from it.
struct TCheckCase {
  const char* Name;
  TPageChange Change;
  // nullptr: the page passes.
  const char* Message;
  // Empty for passing cases and for the date failure, which the check reports without a caption
  // string.
  std::optional<std::string> Caption;
  // The entry page's name of the control that gets the focus; nullptr: no focus move.
  const char* Focus;
};

// Captures the pointer to member and the text pointer; the table passes string literals, which
// outlive the lambda.
TPageChange SetEdit(QLineEdit* TSamplePageControls::*edit, const char* text) {
  return [edit, text](TSamplePageControls& c) { (c.*edit)->setText(text); };
}

using P = TSamplePageControls;

// One case per branch of every check; a null message means the change passes.
const TCheckCase kCheckCases[] = {
    {"NoEngine", [](P& c) { c.EngineCombo->setCurrentIndex(0); }, "Please select an Engine Designation",
     "Value Missing", "SystemList"},
    {"DateLandedNotADate", [](P& c) { c.DateLanded->SetText("31/31/2009"); }, "Invalid Date!", std::nullopt,
     "DateLanded"},
    {"DateLandedBlank", [](P& c) { c.DateLanded->SetText("  "); }, nullptr, std::nullopt, nullptr},
    {"HoursBlank", SetEdit(&P::EngineRunningHours, " "), "Please enter the Engine Running Hours",
     "Value Missing", "EngineRunningHours"},
    {"HoursText", SetEdit(&P::EngineRunningHours, "12500h"),
     "Please enter a numeric value for Engine Running Hours", "Number required", "EngineRunningHours"},
    {"HoursZero", SetEdit(&P::EngineRunningHours, "0"), "Engine Running Hours must be greater than zero",
     "Number Range", "EngineRunningHours"},
    {"HoursInfinite", SetEdit(&P::EngineRunningHours, "inf"),
     "Please enter a numeric value for Engine Running Hours", "Number required", "EngineRunningHours"},
    {"HoursWithThousands", SetEdit(&P::EngineRunningHours, "12,500"),
     "Please enter a numeric value for Engine Running Hours", "Number required", "EngineRunningHours"},
    {"HumidityBlank", SetEdit(&P::Humidity, ""), nullptr, std::nullopt, nullptr},
    {"HumidityText", SetEdit(&P::Humidity, "wet"), "Please enter a numeric value for Humidity",
     "Number required", "Humidity"},
    {"HumidityHundred", SetEdit(&P::Humidity, "100"), nullptr, std::nullopt, nullptr},
    {"HumidityAboveHundred", SetEdit(&P::Humidity, "100.5"), "Humidity must be between 0 and 100",
     "Number Range", "Humidity"},
    {"HumidityNegative", SetEdit(&P::Humidity, "-1"), "Humidity must be between 0 and 100", "Number Range",
     "Humidity"},
    {"DripText", SetEdit(&P::DripDrained, "n/a"), "Please enter a numeric value for Avg. Drip Oil Volume",
     "Number required", "DripDrained"},
    {"DripNegative", SetEdit(&P::DripDrained, "-0.5"),
     "Avg. Drip Oil Volume must be greater than or equal to zero", "Number Range", "DripDrained"},
    {"WaterText", SetEdit(&P::WaterDrained, "x"),
     "Please enter a numeric value for Scavenge Air Water Drain ", "Number required", "WaterDrained"},
    {"WaterNegative", SetEdit(&P::WaterDrained, "-2"),
     "Scavenge Air Water Drain  must be greater than or equal to zero", "Number Range", "WaterDrained"},
    {"SpeedBlank", SetEdit(&P::ActualSpeed, ""), "Please enter the Actual Speed", "Value Missing",
     "ActualSpeed"},
    {"SpeedText", SetEdit(&P::ActualSpeed, "fast"), "Please enter a numeric value for Actual Speed",
     "Number required", "ActualSpeed"},
    {"SpeedNegative", SetEdit(&P::ActualSpeed, "-1"), "Actual Speed must be greater than or equal to zero",
     "Number Range", "ActualSpeed"},
    {"SpeedZero", SetEdit(&P::ActualSpeed, "0"), nullptr, std::nullopt, nullptr},
    {"OutputBlank", SetEdit(&P::ActualOutput, ""), "Please enter the Actual Output", "Value Missing",
     "ActualOutput"},
    {"OutputText", SetEdit(&P::ActualOutput, "full"), "Please enter a numeric value for Actual Output",
     "Number required", "ActualOutput"},
    {"OutputNegative", SetEdit(&P::ActualOutput, "-85"),
     "Actual Output must be greater than or equal to zero", "Number Range", "ActualOutput"},
    {"OutputUnitMissing", [](P& c) { c.ComboUnitAO->setCurrentIndex(0); },
     "Please enter a the Unit for Actual Output", "Unit required", "ComboUnitAO"},
    {"FuelBlank", SetEdit(&P::AverageFuelOilConsumption, ""),
     "Please enter a value for Average Oil Fuel Consumption", "Value Missing", "AverageFuelOilConsumption"},
    {"FuelText", SetEdit(&P::AverageFuelOilConsumption, "lots"),
     "Please enter a numeric value for Average Oil Fuel Consumption", "Number required",
     "AverageFuelOilConsumption"},
    {"FuelNegative", SetEdit(&P::AverageFuelOilConsumption, "-45"),
     "Average Oil Fuel Consumption must be greater than or equal to zero", "Number Range",
     "AverageFuelOilConsumption"},
    {"CylOilBlank", SetEdit(&P::CylOilFeedConsumption, ""),
     "Please enter a value for Cyl Oil Feed Comsumption", "Value Missing", "CylOilFeedConsumption"},
    {"CylOilText", SetEdit(&P::CylOilFeedConsumption, "some"),
     "Please enter a numeric value for Cyl Oil Feed Consumption", "Number required", "CylOilFeedConsumption"},
    {"CylOilNegative", SetEdit(&P::CylOilFeedConsumption, "-1"),
     "Cyl Oil Feed Consumption must be greater than or equal to zero", "Number Range",
     "CylOilFeedConsumption"},
    {"TemperatureText", SetEdit(&P::Temperature, "warm"),
     "Please enter a numeric value for Scavenge space temperature", "Number required", "Temperature"},
    {"TemperatureNegativeAndPressureBlank",
     [](P& c) {
       // Temperature has no range and Pressure is optional, so a negative value and a blank
       // together still pass.
       c.Temperature->setText("-5");
       c.Pressure->setText("");
     },
     nullptr, std::nullopt, nullptr},
    {"PressureText", SetEdit(&P::Pressure, "0x10"),
     "Please enter a numeric value for Scavenge space pressure", "Number required", "Pressure"},
    {"PressureNegative", SetEdit(&P::Pressure, "-0.3"), nullptr, std::nullopt, nullptr},
    {"ViscosityBlank", SetEdit(&P::Viscosity, ""), "Please enter a value for Viscosity", "Value Missing",
     "Viscosity"},
    {"ViscosityText", SetEdit(&P::Viscosity, "thick"), "Please enter a numeric value for Viscosity",
     "Number required", "Viscosity"},
    {"ViscosityNegative", SetEdit(&P::Viscosity, "-380"), "Viscosity must be greater than or equal to zero",
     "Number Range", "Viscosity"},
    {"SulphurBlank", SetEdit(&P::SulphurInFuel, ""), "Please enter a value for Sulphur In Fuel",
     "Value Missing", "SulphurInFuel"},
    {"SulphurText", SetEdit(&P::SulphurInFuel, "nan"), "Please enter a numeric value for Sulphur In Fuel",
     "Number required", "SulphurInFuel"},
    {"SulphurZero", SetEdit(&P::SulphurInFuel, "0"), nullptr, std::nullopt, nullptr},
    {"SulphurHundred", SetEdit(&P::SulphurInFuel, "100"), nullptr, std::nullopt, nullptr},
    {"SulphurNegative", SetEdit(&P::SulphurInFuel, "-0.1"), "Sulphur In Fuel must be between 0 and 100",
     "Number Range", "SulphurInFuel"},
    {"SulphurAboveHundred", SetEdit(&P::SulphurInFuel, "100.01"), "Sulphur In Fuel must be between 0 and 100",
     "Number Range", "SulphurInFuel"},
    {"SiliconBlank", SetEdit(&P::SILevel, ""), "Please enter a value for Silicon Level", "Value Missing",
     "SILevel"},
    {"SiliconText", SetEdit(&P::SILevel, "?"), "Please enter a numeric value for Silicon Level",
     "Number required", "SILevel"},
    {"SiliconNegative", SetEdit(&P::SILevel, "-12"), "Silicon Level must be greater than or equal to zero",
     "Number Range", "SILevel"},
    {"AluminiumBlank", SetEdit(&P::ALLevel, ""), "Please enter a value for Aluminum Level", "Value Missing",
     "ALLevel"},
    {"AluminiumText", SetEdit(&P::ALLevel, "?"), "Please enter a numeric value for Aluminum Level",
     "Number required", "ALLevel"},
    {"AluminiumNegative", SetEdit(&P::ALLevel, "-8"), "Aluminum Level must be greater than or equal to zero",
     "Number Range", "ALLevel"},
    {"VanadiumBlank", SetEdit(&P::VLevel, ""), "Please enter a value for Vanadium Level", "Value Missing",
     "VLevel"},
    {"VanadiumText", SetEdit(&P::VLevel, "?"), "Please enter a numeric value for Vanadium Level",
     "Number required", "VLevel"},
    {"VanadiumNegative", SetEdit(&P::VLevel, "-90"), "Vanadium Level must be greater than or equal to zero",
     "Number Range", "VLevel"},
    {"SodiumBlank", SetEdit(&P::Sodium, ""), "Please enter a value for Sodium Level", "Value Missing",
     "Sodium"},
    {"SodiumText", SetEdit(&P::Sodium, "?"), "Please enter a numeric value for Sodium Level",
     "Number required", "Sodium"},
    {"SodiumNegative", SetEdit(&P::Sodium, "-20"), "Sodium Level must be greater than or equal to zero",
     "Number Range", "Sodium"},
    {"FeedRateBlank", SetEdit(&P::CylOilFeedRate, "  "), "Please enter a value for Cyl Oil Feedrate",
     "Value Missing", "CylOilFeedRate"},
    {"FeedRateText", SetEdit(&P::CylOilFeedRate, "1.2.3"),
     "Please enter a numeric value for Cyl Oil Feedrate", "Number required", "CylOilFeedRate"},
    {"FeedRateNegative", SetEdit(&P::CylOilFeedRate, "-1.2"), nullptr, std::nullopt, nullptr},
    {"FeedRateUnitMissing", [](P& c) { c.ComboUnitCOFR->setCurrentIndex(0); },
     "Please enter the Unit for Cyl Oil Feedrate", "Unit required", "ComboUnitCOFR"},
    {"ReadingText", [](P& c) { c.MeasuredDataGrid->SetCell(4, 2, "abc"); },
     "Numeric value required for all Units", "Numeric Required", "MeasuredDataGrid"},
    {"ReadingBlanksOnly", [](P& c) { c.MeasuredDataGrid->SetCell(5, 2, "   "); }, nullptr, std::nullopt,
     nullptr},
};

// The parameter chooses the page: false for Data Entry, true for Historical Data.
class SamplePageCheckTest : public ::testing::TestWithParam<bool> {
 protected:
  // Fixes the number and date formats to the invariant settings for each test's lifetime, so the
  // field texts are read the same way on any machine.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
};

TEST_P(SamplePageCheckTest, EachChangeStopsAtItsCheckOrPasses) {
  // A fresh page per case keeps one case's change from leaking into the next; SCOPED_TRACE tags
  // any failure with the case's name.
  for (const TCheckCase& check_case : kCheckCases) {
    SCOPED_TRACE(check_case.Name);
    SamplePageFixture page(GetParam());
    check_case.Change(page.Fields());
    TScriptedPrompts prompts;
    // A message is scripted only for failing cases.
    if (check_case.Message != nullptr) prompts.ExpectMessage(check_case.Message, check_case.Caption);
    // The result must be true exactly when no message is expected.
    EXPECT_EQ(ValidateSamplePage(page.Fields(), page.Rules(), prompts), check_case.Message == nullptr);
    if (check_case.Focus != nullptr) {
      // Expects exactly one focus move, to the control as it is named on this page.
      EXPECT_EQ(prompts.FocusMoves(), std::vector<std::string>{page.NameOnPage(check_case.Focus)});
    } else {
      EXPECT_TRUE(prompts.FocusMoves().empty());
    }
  }
}

TEST_P(SamplePageCheckTest, MeasuredAtUnsetFailsWithThePagesOwnTextAndLeavesTheFocus) {
  SamplePageFixture page(GetParam());
  // A checked auto-exclusive radio button cannot be unchecked with setChecked(false), so
  // exclusivity is switched off first. With actualLoad unchecked, neither Measured @ button is
  // set.
  page.Fields().actualLoad->setAutoExclusive(false);
  page.Fields().actualLoad->setChecked(false);
  TScriptedPrompts prompts;
  // The history text has two spaces before "Measured", so each page must take its message from its
  // own rules.
  prompts.ExpectMessage(GetParam() ? "Please select the  Measured @" : "Please select the Measured @",
                        "Value required");
  EXPECT_FALSE(ValidateSamplePage(page.Fields(), page.Rules(), prompts));
  EXPECT_TRUE(prompts.FocusMoves().empty());
}

TEST_P(SamplePageCheckTest, TheFailingReadingBecomesTheGridsCurrentCell) {
  SamplePageFixture page(GetParam());
  TStringGrid& grid = *page.Fields().MeasuredDataGrid;
  // Two bad cells are set: row 1 column 6 and row 2 column 3. The search reaches row 1 first even
  // though its column is later, so column 6 must become current.
  grid.SetCell(6, 1, "1.2x");
  grid.SetCell(3, 2, "abc");
  TScriptedPrompts prompts;
  prompts.ExpectMessage("Numeric value required for all Units", "Numeric Required");
  EXPECT_FALSE(ValidateSamplePage(page.Fields(), page.Rules(), prompts));
  // Row 1 comes before row 2, whatever the column.
  EXPECT_EQ(grid.currentRow() + 1, 1);
  EXPECT_EQ(grid.currentColumn(), 6);
}

TEST_P(SamplePageCheckTest, AnEmptyPageStopsAtTheEngineAndAChosenEngineAloneAtTheRunningHours) {
  SamplePageFixture page(GetParam());
  TSamplePageControls& c = page.Fields();
  // Clears every edit on the page, required and optional alike; the lines below put the date to
  // blank and every list back on item 0.
  for (QLineEdit* edit :
       {c.EngineRunningHours, c.Port, c.Humidity, c.DripDrained, c.WaterDrained, c.ActualSpeed,
        c.ActualOutput, c.AverageFuelOilConsumption, c.CylOilFeedConsumption, c.Temperature, c.Pressure,
        c.Viscosity, c.SulphurInFuel, c.SILevel, c.ALLevel, c.VLevel, c.Sodium, c.CylOilFeedRate})
    edit->clear();
  c.DateLanded->SetText("");
  c.ComboUnitAO->setCurrentIndex(0);
  c.ComboUnitCOFR->setCurrentIndex(0);
  c.EngineCombo->setCurrentIndex(0);
  {
    TScriptedPrompts prompts;
    prompts.ExpectMessage("Please select an Engine Designation", "Value Missing");
    // With everything empty, the first check, the engine, is the one that fails.
    EXPECT_FALSE(ValidateSamplePage(c, page.Rules(), prompts));
  }
  // Once the engine is chosen, the blank date passes check 2, so the blank running hours of check
  // 3 are the next failure.
  c.EngineCombo->setCurrentIndex(1);
  TScriptedPrompts prompts;
  prompts.ExpectMessage("Please enter the Engine Running Hours", "Value Missing");
  EXPECT_FALSE(ValidateSamplePage(c, page.Rules(), prompts));
}

// Runs every test on both pages, named DataEntry and HistoricalData in the output.
INSTANTIATE_TEST_SUITE_P(EntryAndHistory, SamplePageCheckTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "HistoricalData" : "DataEntry";
                         });

}  // namespace
}  // namespace app
