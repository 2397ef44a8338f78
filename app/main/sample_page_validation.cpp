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

enum class TCheckKind { Engine, DateLanded, Number, Unit, MeasuredAt, Readings };

// The range a number must keep; the failure message says which.
enum class TRange { None, AboveZero, NotNegative, ZeroToHundred };

using TEditOfPage = QLineEdit* TSamplePageControls::*;
using TListOfPage = QComboBox* TSamplePageControls::*;

struct TCheck {
  TCheckKind Kind;
  TEditOfPage Edit = nullptr;  // Number
  TListOfPage List = nullptr;  // Unit
  bool Required = false;       // Number: blank fails (else blank skips the check)
  TRange Range = TRange::None;
  const char* BlankMessage = nullptr;
  const char* NumberMessage = nullptr;
  const char* RangeMessage = nullptr;  // also the message of Unit and Readings
};

constexpr const char* kValueMissing = "Value Missing";
constexpr const char* kNumberRequired = "Number required";
constexpr const char* kNumberRange = "Number Range";
constexpr const char* kUnitRequired = "Unit required";

constexpr TCheck Required(TEditOfPage edit, TRange range, const char* blank, const char* number,
                          const char* range_message) {
  return {TCheckKind::Number, edit, nullptr, true, range, blank, number, range_message};
}
constexpr TCheck Optional(TEditOfPage edit, TRange range, const char* number, const char* range_message) {
  return {TCheckKind::Number, edit, nullptr, false, range, nullptr, number, range_message};
}

using P = TSamplePageControls;

// The checks in the order they run; the first failure ends the run.
const TCheck kChecks[] = {
    /* 1 */ {TCheckKind::Engine},
    /* 2 */ {TCheckKind::DateLanded},
    /* 3 */
    Required(&P::EngineRunningHours, TRange::AboveZero, "Please enter the Engine Running Hours",
             "Please enter a numeric value for Engine Running Hours",
             "Engine Running Hours must be greater than zero"),
    /* 4 */
    Optional(&P::Humidity, TRange::ZeroToHundred, "Please enter a numeric value for Humidity",
             "Humidity must be between 0 and 100"),
    /* 5 */
    Optional(&P::DripDrained, TRange::NotNegative, "Please enter a numeric value for Avg. Drip Oil Volume",
             "Avg. Drip Oil Volume must be greater than or equal to zero"),
    /* 6 */
    Optional(&P::WaterDrained, TRange::NotNegative,
             "Please enter a numeric value for Scavenge Air Water Drain ",
             "Scavenge Air Water Drain  must be greater than or equal to zero"),
    /* 7 */
    Required(&P::ActualSpeed, TRange::NotNegative, "Please enter the Actual Speed",
             "Please enter a numeric value for Actual Speed",
             "Actual Speed must be greater than or equal to zero"),
    /* 8 */
    Required(&P::ActualOutput, TRange::NotNegative, "Please enter the Actual Output",
             "Please enter a numeric value for Actual Output",
             "Actual Output must be greater than or equal to zero"),
    /* 9 */
    {TCheckKind::Unit, nullptr, &P::ComboUnitAO, false, TRange::None, nullptr, nullptr,
     "Please enter a the Unit for Actual Output"},
    /* 10 */
    Required(&P::AverageFuelOilConsumption, TRange::NotNegative,
             "Please enter a value for Average Oil Fuel Consumption",
             "Please enter a numeric value for Average Oil Fuel Consumption",
             "Average Oil Fuel Consumption must be greater than or equal to zero"),
    /* 11 */
    Required(&P::CylOilFeedConsumption, TRange::NotNegative,
             "Please enter a value for Cyl Oil Feed Comsumption",
             "Please enter a numeric value for Cyl Oil Feed Consumption",
             "Cyl Oil Feed Consumption must be greater than or equal to zero"),
    /* 12 */
    Optional(&P::Temperature, TRange::None, "Please enter a numeric value for Scavenge space temperature",
             nullptr),
    /* 13 */
    Optional(&P::Pressure, TRange::None, "Please enter a numeric value for Scavenge space pressure", nullptr),
    /* 14 */
    Required(&P::Viscosity, TRange::NotNegative, "Please enter a value for Viscosity",
             "Please enter a numeric value for Viscosity", "Viscosity must be greater than or equal to zero"),
    /* 15 */
    Required(&P::SulphurInFuel, TRange::ZeroToHundred, "Please enter a value for Sulphur In Fuel",
             "Please enter a numeric value for Sulphur In Fuel", "Sulphur In Fuel must be between 0 and 100"),
    /* 16 */
    Required(&P::SILevel, TRange::NotNegative, "Please enter a value for Silicon Level",
             "Please enter a numeric value for Silicon Level",
             "Silicon Level must be greater than or equal to zero"),
    /* 17 */
    Required(&P::ALLevel, TRange::NotNegative, "Please enter a value for Aluminum Level",
             "Please enter a numeric value for Aluminum Level",
             "Aluminum Level must be greater than or equal to zero"),
    /* 18 */
    Required(&P::VLevel, TRange::NotNegative, "Please enter a value for Vanadium Level",
             "Please enter a numeric value for Vanadium Level",
             "Vanadium Level must be greater than or equal to zero"),
    /* 19 */
    Required(&P::Sodium, TRange::NotNegative, "Please enter a value for Sodium Level",
             "Please enter a numeric value for Sodium Level",
             "Sodium Level must be greater than or equal to zero"),
    /* 20 */
    Required(&P::CylOilFeedRate, TRange::None, "Please enter a value for Cyl Oil Feedrate",
             "Please enter a numeric value for Cyl Oil Feedrate", nullptr),
    /* 21 */
    {TCheckKind::Unit, nullptr, &P::ComboUnitCOFR, false, TRange::None, nullptr, nullptr,
     "Please enter the Unit for Cyl Oil Feedrate"},
    /* 22 */ {TCheckKind::MeasuredAt},
    /* 23 */
    {TCheckKind::Readings, nullptr, nullptr, false, TRange::None, nullptr, nullptr,
     "Numeric value required for all Units"},
};

bool InRange(double value, TRange range) {
  switch (range) {
    case TRange::AboveZero:
      return value > 0;
    case TRange::NotNegative:
      return value >= 0;
    case TRange::ZeroToHundred:
      return value >= 0 && value <= 100;
    case TRange::None:
      break;
  }
  return true;
}

// One failure: the message box, then the focus (none for the radio buttons).
struct TFailure {
  std::string Message;
  std::optional<std::string> Caption;
  QWidget* Focus;
};

std::optional<TFailure> CheckNumber(const TCheck& check, QLineEdit& edit) {
  const std::string text = edit.text().toStdString();
  const std::string_view trimmed = data::TrimText(text);
  if (trimmed.empty()) {
    if (!check.Required) return std::nullopt;
    return TFailure{check.BlankMessage, kValueMissing, &edit};
  }
  if (!IsNumericText(trimmed)) return TFailure{check.NumberMessage, kNumberRequired, &edit};
  if (!InRange(rtl::StrToFloat(trimmed), check.Range))
    return TFailure{check.RangeMessage, kNumberRange, &edit};
  return std::nullopt;
}

bool EngineChosen(const QComboBox& list, const TSamplePageRules& rules) {
  if (rules.EngineChosenByText) return data::TrimText(list.currentText().toStdString()) != "Select One";
  return list.currentIndex() > 0;
}

std::optional<TFailure> RunCheck(const TCheck& check, const TSamplePageControls& page,
                                 const TSamplePageRules& rules) {
  switch (check.Kind) {
    case TCheckKind::Engine:
      if (EngineChosen(*page.EngineCombo, rules)) return std::nullopt;
      return TFailure{"Please select an Engine Designation", kValueMissing, page.EngineCombo};
    case TCheckKind::DateLanded: {
      const std::string text = page.DateLanded->Text();
      if (data::TrimText(text).empty() || IsDateText(text)) return std::nullopt;
      return TFailure{"Invalid Date!", kNoCaption, page.DateLanded};
    }
    case TCheckKind::Number:
      return CheckNumber(check, *(page.*check.Edit));
    case TCheckKind::Unit: {
      QComboBox* list = page.*check.List;
      if (list->currentIndex() > 0) return std::nullopt;
      return TFailure{check.RangeMessage, kUnitRequired, list};
    }
    case TCheckKind::MeasuredAt:
      if (page.actualLoad->isChecked() || page.MCR->isChecked()) return std::nullopt;
      return TFailure{rules.MeasuredAtMessage, "Value required", nullptr};
    case TCheckKind::Readings: {
      const std::optional<TGridCell> cell = FirstNonNumericReading(*page.MeasuredDataGrid);
      if (!cell) return std::nullopt;
      page.MeasuredDataGrid->SetCurrentCell(cell->Column, cell->Row);
      return TFailure{check.RangeMessage, "Numeric Required", page.MeasuredDataGrid};
    }
  }
  return std::nullopt;
}

}  // namespace

bool ValidateSamplePage(const TSamplePageControls& page, const TSamplePageRules& rules, TPrompts& prompts) {
  for (const TCheck& check : kChecks) {
    std::optional<TFailure> failure = RunCheck(check, page, rules);
    if (!failure) continue;
    prompts.ShowMessage(failure->Message, failure->Caption);
    if (failure->Focus != nullptr) prompts.MoveFocus(*failure->Focus);
    return false;
  }
  return true;
}

}  // namespace app
