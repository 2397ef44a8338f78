/*
 * Validates one sample page by walking a fixed table of checks in order and stopping at the first
 * that fails. Each table entry gives a check kind and, for number fields and unit lists, a pointer
 * to member that picks the control out of TSamplePageControls, so the same table runs on whichever
 * page's controls are passed in. RunPageCheck dispatches on the kind, and CheckPageNumber does the
 * trim, blank, numeric and range tests of the number fields. A failure comes back as a
 * TPageFailure, which ValidateSamplePage turns into a message box and a focus move;
 * TSamplePageRules supplies the page-specific engine test and Measured @ text.
 */
#include "app/main/sample_page_validation.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <optional>
#include <string>

#include "app/date_picker.h"
#include "app/measured_grid_checks.h"
#include "app/prompts.h"
#include "app/string_grid.h"
#include "app/text_tests.h"
#include "platform/data/text_values.h"
#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

// Number and Unit checks use the Edit or List member of TPageCheck. The other four kinds read
// fixed controls and need no member, which is why their table entries give only the kind.
enum class TPageCheckKind { Engine, DateLanded, Number, Unit, MeasuredAt, Readings };

// The range a number must keep; the failure message says which.
enum class TPageRange { None, AboveZero, NotNegative, ZeroToHundred };

using TPageEdit = QLineEdit* TSamplePageControls::*;
using TPageList = QComboBox* TSamplePageControls::*;

// One row of the check table. Which fields matter depends on Kind, and fields a kind does not read
// stay at their defaults.
struct TPageCheck {
  TPageCheckKind Kind;
  TPageEdit Edit = nullptr;  // Number
  TPageList List = nullptr;  // Unit
  bool BlankFails = false;   // Number: blank fails (else blank skips the check)
  // Applied only to Number checks, and only after the text has proved numeric.
  TPageRange Range = TPageRange::None;
  // Shown only when BlankFails is set.
  const char* BlankMessage = nullptr;
  const char* NumberMessage = nullptr;
  const char* RangeMessage = nullptr;  // also the message of Unit and Readings
};

// Captions shared by many checks; the message text alone tells the user which field failed.
constexpr const char* kPageCaptionValueMissing = "Value Missing";
constexpr const char* kPageCaptionNumberRequired = "Number required";
constexpr const char* kPageCaptionNumberRange = "Number Range";
constexpr const char* kPageCaptionUnitRequired = "Unit required";

// A Number check in which a blank field fails with the blank message. The optional variant below
// differs only in letting a blank pass untested, so it leaves BlankMessage null.
constexpr TPageCheck RequiredNumber(TPageEdit edit, TPageRange range, const char* blank, const char* number,
                                    const char* range_message) {
  return {TPageCheckKind::Number, edit, nullptr, true, range, blank, number, range_message};
}
// With TPageRange::None the range message may be null, as for the temperature and pressure checks,
// because PageNumberInRange then never fails.
constexpr TPageCheck OptionalNumber(TPageEdit edit, TPageRange range, const char* number,
                                    const char* range_message) {
  return {TPageCheckKind::Number, edit, nullptr, false, range, nullptr, number, range_message};
}

using TPageFields = TSamplePageControls;

// The checks in the order they run; the first failure ends the run.
const TPageCheck kPageChecks[] = {
    /* 1 */ {TPageCheckKind::Engine},
    /* 2 */ {TPageCheckKind::DateLanded},
    /* 3 */
    RequiredNumber(&TPageFields::EngineRunningHours, TPageRange::AboveZero,
                   "Please enter the Engine Running Hours",
                   "Please enter a numeric value for Engine Running Hours",
                   "Engine Running Hours must be greater than zero"),
    /* 4 */
    OptionalNumber(&TPageFields::Humidity, TPageRange::ZeroToHundred,
                   "Please enter a numeric value for Humidity", "Humidity must be between 0 and 100"),
    /* 5 */
    OptionalNumber(&TPageFields::DripDrained, TPageRange::NotNegative,
                   "Please enter a numeric value for Avg. Drip Oil Volume",
                   "Avg. Drip Oil Volume must be greater than or equal to zero"),
    /* 6 */
    OptionalNumber(&TPageFields::WaterDrained, TPageRange::NotNegative,
                   "Please enter a numeric value for Scavenge Air Water Drain ",
                   "Scavenge Air Water Drain  must be greater than or equal to zero"),
    /* 7 */
    RequiredNumber(&TPageFields::ActualSpeed, TPageRange::NotNegative, "Please enter the Actual Speed",
                   "Please enter a numeric value for Actual Speed",
                   "Actual Speed must be greater than or equal to zero"),
    /* 8 */
    RequiredNumber(&TPageFields::ActualOutput, TPageRange::NotNegative, "Please enter the Actual Output",
                   "Please enter a numeric value for Actual Output",
                   "Actual Output must be greater than or equal to zero"),
    /* 9 */
    {TPageCheckKind::Unit, nullptr, &TPageFields::ComboUnitAO, false, TPageRange::None, nullptr, nullptr,
     "Please enter a the Unit for Actual Output"},
    /* 10 */
    RequiredNumber(&TPageFields::AverageFuelOilConsumption, TPageRange::NotNegative,
                   "Please enter a value for Average Oil Fuel Consumption",
                   "Please enter a numeric value for Average Oil Fuel Consumption",
                   "Average Oil Fuel Consumption must be greater than or equal to zero"),
    /* 11 */
    RequiredNumber(&TPageFields::CylOilFeedConsumption, TPageRange::NotNegative,
                   "Please enter a value for Cyl Oil Feed Comsumption",
                   "Please enter a numeric value for Cyl Oil Feed Consumption",
                   "Cyl Oil Feed Consumption must be greater than or equal to zero"),
    /* 12 */
    OptionalNumber(&TPageFields::Temperature, TPageRange::None,
                   "Please enter a numeric value for Scavenge space temperature", nullptr),
    /* 13 */
    OptionalNumber(&TPageFields::Pressure, TPageRange::None,
                   "Please enter a numeric value for Scavenge space pressure", nullptr),
    /* 14 */
    RequiredNumber(&TPageFields::Viscosity, TPageRange::NotNegative, "Please enter a value for Viscosity",
                   "Please enter a numeric value for Viscosity",
                   "Viscosity must be greater than or equal to zero"),
    /* 15 */
    RequiredNumber(
        &TPageFields::SulphurInFuel, TPageRange::ZeroToHundred, "Please enter a value for Sulphur In Fuel",
        "Please enter a numeric value for Sulphur In Fuel", "Sulphur In Fuel must be between 0 and 100"),
    /* 16 */
    RequiredNumber(&TPageFields::SILevel, TPageRange::NotNegative, "Please enter a value for Silicon Level",
                   "Please enter a numeric value for Silicon Level",
                   "Silicon Level must be greater than or equal to zero"),
    /* 17 */
    RequiredNumber(&TPageFields::ALLevel, TPageRange::NotNegative, "Please enter a value for Aluminum Level",
                   "Please enter a numeric value for Aluminum Level",
                   "Aluminum Level must be greater than or equal to zero"),
    /* 18 */
    RequiredNumber(&TPageFields::VLevel, TPageRange::NotNegative, "Please enter a value for Vanadium Level",
                   "Please enter a numeric value for Vanadium Level",
                   "Vanadium Level must be greater than or equal to zero"),
    /* 19 */
    RequiredNumber(&TPageFields::Sodium, TPageRange::NotNegative, "Please enter a value for Sodium Level",
                   "Please enter a numeric value for Sodium Level",
                   "Sodium Level must be greater than or equal to zero"),
    /* 20 */
    RequiredNumber(&TPageFields::CylOilFeedRate, TPageRange::None,
                   "Please enter a value for Cyl Oil Feedrate",
                   "Please enter a numeric value for Cyl Oil Feedrate", nullptr),
    /* 21 */
    {TPageCheckKind::Unit, nullptr, &TPageFields::ComboUnitCOFR, false, TPageRange::None, nullptr, nullptr,
     "Please enter the Unit for Cyl Oil Feedrate"},
    /* 22 */ {TPageCheckKind::MeasuredAt},
    /* 23 */
    {TPageCheckKind::Readings, nullptr, nullptr, false, TPageRange::None, nullptr, nullptr,
     "Numeric value required for all Units"},
};

// Bounds are inclusive except for AboveZero. For example, 0 fails AboveZero but passes
// NotNegative, and 100 passes ZeroToHundred while 100.5 and -1 fail it.
bool PageNumberInRange(double value, TPageRange range) {
  switch (range) {
    case TPageRange::AboveZero:
      return value > 0;
    case TPageRange::NotNegative:
      return value >= 0;
    case TPageRange::ZeroToHundred:
      return value >= 0 && value <= 100;
    case TPageRange::None:
      break;
  }
  // TPageRange::None breaks out to here, so an unranged number accepts any value, negatives
  // included.
  return true;
}

// One failure: the message box, then the focus (none for the radio buttons).
struct TPageFailure {
  std::string Message;
  std::optional<std::string> Caption;
  QWidget* Focus;
};

// Tests the trimmed text in a fixed order: blank, then numeric, then range. So " 12 " passes as
// 12, while "   " counts as blank. StrToFloat runs only on text that IsNumericText has accepted,
// and every failure focuses the edit itself.
std::optional<TPageFailure> CheckPageNumber(const TPageCheck& check, QLineEdit& edit) {
  const std::string text = edit.text().toStdString();
  const std::string_view trimmed = data::TrimText(text);
  // An optional field left blank skips the numeric and range tests entirely.
  if (trimmed.empty()) {
    if (!check.BlankFails) return std::nullopt;
    return TPageFailure{check.BlankMessage, kPageCaptionValueMissing, &edit};
  }
  if (!IsNumericText(trimmed)) return TPageFailure{check.NumberMessage, kPageCaptionNumberRequired, &edit};
  if (!PageNumberInRange(rtl::StrToFloat(trimmed), check.Range))
    return TPageFailure{check.RangeMessage, kPageCaptionNumberRange, &edit};
  return std::nullopt;
}

bool EngineChosenOnPage(const QComboBox& list, const TSamplePageRules& rules) {
  // The history page tests the shown text against the placeholder. The entry page tests the index,
  // where 0 is the placeholder and -1 an empty list, so both of those fail.
  if (rules.EngineChosenByText) return data::TrimText(list.currentText().toStdString()) != "Select One";
  return list.currentIndex() > 0;
}

std::optional<TPageFailure> RunPageCheck(const TPageCheck& check, const TSamplePageControls& page,
                                         const TSamplePageRules& rules) {
  switch (check.Kind) {
    case TPageCheckKind::Engine:
      if (EngineChosenOnPage(*page.EngineCombo, rules)) return std::nullopt;
      return TPageFailure{"Please select an Engine Designation", kPageCaptionValueMissing, page.EngineCombo};
    // A blank date passes; only non-blank text that IsDateText rejects fails.
    case TPageCheckKind::DateLanded: {
      const std::string text = page.DateLanded->Text();
      if (data::TrimText(text).empty() || IsDateText(text)) return std::nullopt;
      return TPageFailure{"Invalid Date!", kNoCaption, page.DateLanded};
    }
    case TPageCheckKind::Number:
      // Dereferences the table's pointer to member on this page's controls; every Number row in
      // the table sets Edit.
      return CheckPageNumber(check, *(page.*check.Edit));
    case TPageCheckKind::Unit: {
      QComboBox* list = page.*check.List;
      // Index 0 counts as no choice, and -1, no selection at all, fails as well.
      if (list->currentIndex() > 0) return std::nullopt;
      return TPageFailure{check.RangeMessage, kPageCaptionUnitRequired, list};
    }
    case TPageCheckKind::MeasuredAt:
      // Either radio button satisfies the check. With neither set there is no single control to
      // focus, so Focus is null and the focus stays where it was.
      if (page.actualLoad->isChecked() || page.MCR->isChecked()) return std::nullopt;
      return TPageFailure{rules.MeasuredAtMessage, "Value required", nullptr};
    case TPageCheckKind::Readings: {
      const std::optional<TGridCell> cell = FirstNonNumericReading(*page.MeasuredDataGrid);
      if (!cell) return std::nullopt;
      // Makes the failing cell current before the message is shown, so the user lands on the bad
      // reading; the grid is also the control that gets the focus.
      page.MeasuredDataGrid->SetCurrentCell(cell->Column, cell->Row);
      return TPageFailure{check.RangeMessage, "Numeric Required", page.MeasuredDataGrid};
    }
  }
  // Reached only for a value outside the enum, since each listed kind returns in its own case.
  return std::nullopt;
}

}  // namespace

// Stops at the first failure, so each call gives at most one message and one focus move; returns
// true only after all 23 table rows pass.
bool ValidateSamplePage(const TSamplePageControls& page, const TSamplePageRules& rules, TPrompts& prompts) {
  for (const TPageCheck& check : kPageChecks) {
    std::optional<TPageFailure> failure = RunPageCheck(check, page, rules);
    if (!failure) continue;
    // The message comes before the focus move; a null Focus skips the move.
    prompts.ShowMessage(failure->Message, failure->Caption);
    if (failure->Focus != nullptr) prompts.MoveFocus(*failure->Focus);
    return false;
  }
  return true;
}

}  // namespace app
