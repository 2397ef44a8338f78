// The main window's samples: the Data Entry page's unit grid and feed rate, adding a sample, the
// Historical Data page's load, update and delete, and the measured-data popup's button.
//
// Every statement runs on a query made for it and freed with it. A sample and its measured rows
// are written in one transaction of ShipDB: all of them or none.

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "app/date_picker.h"
#include "app/dialogs/measured_data_form.h"
#include "app/dialogs/measured_grid_rows.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/drop_down_list.h"
#include "app/handler_guard.h"
#include "app/main/main_form.h"
#include "app/main/sample_page_validation.h"
#include "app/prompts.h"
#include "app/string_grid.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"
#include "platform/data/text_values.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

constexpr const char* kNoSampleShown = "Select One";
constexpr const char* kUniqueRunningHoursMessage =
    "Data sets must have unique Engine Running Hours. Please enter different Engine Running Hours for this "
    "data set.";

std::string EditText(const QLineEdit& edit) {
  return edit.text().toStdString();
}

std::string TrimmedEdit(const QLineEdit& edit) {
  return std::string(data::TrimText(EditText(edit)));
}

// The list's trimmed text is "Select One": no sample is shown.
bool ShowsNoSample(const QComboBox& list) {
  return data::TrimText(list.currentText().toStdString()) == kNoSampleShown;
}

// The decimal text of a SampleID held as text; nothing when the text is no whole number, so that
// only a number ever reaches a statement.
std::optional<int64_t> SampleIdOf(const std::string& text) {
  int64_t value = 0;
  if (!rtl::TryStrToInt64(data::TrimText(text), value)) return std::nullopt;
  return value;
}

// The day a date picker shows: the day of its text when the text is a date (typing changes only
// the text), else the day of its value. The sample columns keep no time of day.
rtl::TDateTime PickedDay(const TDatePicker& picker) {
  rtl::TDateTime value = picker.Date();
  rtl::TryStrToDate(picker.Text(), value);
  return std::trunc(value);
}

// A trimmed text, or null when blank.
void SetTrimmedOrNull(data::TField& field, const QLineEdit& edit) {
  const std::string text = TrimmedEdit(edit);
  if (text.empty()) {
    field.Clear();
  } else {
    field.SetAsString(text);
  }
}

// The fields of a SampleData record as both pages write them; EngineID only when adding.
void WriteSampleFields(data::TDataSet& samples, const TSamplePageControls& c, const std::string* engine_id) {
  if (engine_id != nullptr) samples.FieldByName("EngineID").SetAsString(*engine_id);
  const std::string port = TrimmedEdit(*c.Port);
  if (port.empty()) {
    samples.FieldByName("Port").Clear();
  } else {
    samples.FieldByName("Port").SetAsString(rtl::AnsiUpperCase(port));
  }
  samples.FieldByName("DateSampled").SetAsDateTime(PickedDay(*c.DateSampled));
  if (data::TrimText(c.DateLanded->Text()).empty()) {
    samples.FieldByName("DateLanded").Clear();
  } else {
    samples.FieldByName("DateLanded").SetAsDateTime(std::trunc(rtl::StrToDate(c.DateLanded->Text())));
  }
  samples.FieldByName("EngineRunningHours").SetAsString(TrimmedEdit(*c.EngineRunningHours));
  samples.FieldByName("ActualSpeed").SetAsString(TrimmedEdit(*c.ActualSpeed));
  samples.FieldByName("ActualOutput").SetAsString(TrimmedEdit(*c.ActualOutput));
  samples.FieldByName("ActualOutputUnit").SetAsString(c.ComboUnitAO->currentText().toStdString());
  samples.FieldByName("SulphurInFuel").SetAsString(TrimmedEdit(*c.SulphurInFuel));
  samples.FieldByName("ALLevel").SetAsString(TrimmedEdit(*c.ALLevel));
  samples.FieldByName("SILevel").SetAsString(TrimmedEdit(*c.SILevel));
  samples.FieldByName("VLevel").SetAsString(TrimmedEdit(*c.VLevel));
  samples.FieldByName("Viscosity").SetAsString(TrimmedEdit(*c.Viscosity));
  samples.FieldByName("Sodium").SetAsString(TrimmedEdit(*c.Sodium));
  samples.FieldByName("AvgFuelOilConsumption").SetAsString(TrimmedEdit(*c.AverageFuelOilConsumption));
  samples.FieldByName("CylOilFeedConsumption").SetAsString(TrimmedEdit(*c.CylOilFeedConsumption));
  samples.FieldByName("CylOilFeedRate").SetAsString(TrimmedEdit(*c.CylOilFeedRate));
  samples.FieldByName("CylOilFeedRateUnit").SetAsString(c.ComboUnitCOFR->currentText().toStdString());
  samples.FieldByName("MeasuredAt").SetAsString(c.actualLoad->isChecked() ? "ACTUALLOAD" : "MCR");
  SetTrimmedOrNull(samples.FieldByName("Humidity"), *c.Humidity);
  SetTrimmedOrNull(samples.FieldByName("WaterDrained"), *c.WaterDrained);
  SetTrimmedOrNull(samples.FieldByName("DripOilDrained"), *c.DripDrained);
  samples.FieldByName("Remarks").SetAsString(c.Remarks->toPlainText().toStdString());
  SetTrimmedOrNull(samples.FieldByName("Pressure"), *c.Pressure);
  SetTrimmedOrNull(samples.FieldByName("Temperature"), *c.Temperature);
}

// A cell's text, or null when the cell is exactly empty. A cell of blanks is no empty cell: the
// number fields would take it for null, so it is refused here as the number it is not, and the
// whole sample with it.
void SetCellOrNull(data::TField& field, const TStringGrid& grid, int column, int row) {
  const std::string text = grid.Cell(column, row);
  if (text.empty()) {
    field.Clear();
  } else if (data::TrimText(text).empty()) {
    throw std::invalid_argument("'" + text + "' is not a valid number");
  } else {
    field.SetAsString(text);
  }
}

// One MeasuredData record per unit row of the grid.
void WriteGridRows(data::TDataSet& measured, const TStringGrid& grid, int64_t sample_id) {
  if (sample_id < 1 || sample_id > std::numeric_limits<int32_t>::max())
    throw std::out_of_range("SampleID out of range");
  for (int row = 1; row < grid.RowCount(); ++row) {
    measured.Insert();
    measured.FieldByName("SampleID").SetAsInteger(static_cast<int32_t>(sample_id));
    SetCellOrNull(measured.FieldByName("UnitNo"), grid, 0, row);
    SetCellOrNull(measured.FieldByName("ProductID"), grid, 2, row);
    SetCellOrNull(measured.FieldByName("Iron"), grid, 3, row);
    SetCellOrNull(measured.FieldByName("Bn"), grid, 4, row);
    SetCellOrNull(measured.FieldByName("Water"), grid, 5, row);
    SetCellOrNull(measured.FieldByName("CylOilFeedRate"), grid, 6, row);
    measured.Post();
  }
}

// A table left open by a failure before its transaction is closed here first.
void OpenSampleTable(qvx::TQVXTable& table, const std::string& database_name, const char* table_name) {
  table.Close();
  table.SetDatabaseName(database_name);
  table.SetTableName(table_name);
  table.Open();
}

// Selects the item whose text is exactly the text, else the fallback item.
void SelectItemByText(QComboBox& list, const std::string& text, int fallback) {
  const int index = list.findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  list.setCurrentIndex(index >= 0 ? index : fallback);
}

}  // namespace

void TFormMain::ConnectSampleHandlers() {
  TSamplePageControls& entry = entry_.Fields;
  connect(entry.EngineCombo, &QComboBox::activated, this, Guard(prompts_, [this] { cmdLoadMeasureGrid(); }));
  connect(entry.CylOilFeedRate, &QLineEdit::textChanged, this,
          Guard(prompts_, [this] { CylOilFeedRateChange(); }));
  connect(entry_.Add, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdMeasuredDataAddClick(); }));
  connect(entry_.cmdSearch, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdSearchClick(); }));
  connect(entry_.cmdMeasuredData, &QPushButton::clicked, this,
          Guard(prompts_, [this] { cmdMeasuredDataClick(); }));
  history_.EngineList->SetOnDropDown([this] { RunGuarded(prompts_, [this] { cmdSearchClick(); }); });
  connect(history_.EngineList, &QComboBox::activated, this,
          Guard(prompts_, [this] { cmdLoadHistoryData(); }));
  connect(history_.ResetHistory, &QPushButton::clicked, this,
          Guard(prompts_, [this] { cmdLoadHistoryData(); }));
  connect(history_.Update, &QPushButton::clicked, this,
          Guard(prompts_, [this] { cmdMeasuredDataUpdateClick(); }));
  connect(history_.Delete, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdDeleteclickClick(); }));
}

std::string TFormMain::ShownSampleID() const {
  return EditText(*entry_.txtSampleID);
}

// ---- Data Entry ----

void TFormMain::cmdLoadMeasureGrid() {
  QComboBox& list = *entry_.Fields.EngineCombo;
  if (list.currentIndex() <= 0) {
    prompts_.ShowMessage("Please select an Engine Description", "Engine value missing");
    MoveFocus(&list);
    return;
  }
  const std::string engine_id = std::to_string(list.currentData().toLongLong());
  std::unique_ptr<qvx::TQVXQuery> units = OpenShipQuery(
      ship_database_name_,
      "SELECT a.UnitNo, b.ProductName, b.ProductID FROM Cylinder a, Lubricant b WHERE a.EngineID = " +
          engine_id + " AND a.ProductID = b.ProductID  ORDER BY 1");
  LoadUnitRows(*entry_.Fields.MeasuredDataGrid, *units);
}

void TFormMain::CylOilFeedRateChange() {
  TStringGrid& grid = *entry_.Fields.MeasuredDataGrid;
  const std::string feed_rate = EditText(*entry_.Fields.CylOilFeedRate);
  for (int row = 1; row < grid.RowCount(); ++row) grid.SetCell(6, row, feed_rate);
}

bool TFormMain::ValidateEntryPage() {
  return ValidateSamplePage(entry_.Fields, kEntryPageRules, prompts_);
}

void TFormMain::WriteEntryFields(data::TDataSet& samples) {
  const std::string engine_id = std::to_string(entry_.Fields.EngineCombo->currentData().toLongLong());
  WriteSampleFields(samples, entry_.Fields, &engine_id);
}

void TFormMain::WriteEntryGridRows(data::TDataSet& measured, int64_t sample_id) {
  WriteGridRows(measured, *entry_.Fields.MeasuredDataGrid, sample_id);
}

void TFormMain::cmdMeasuredDataAddClick() {
  if (!ValidateEntryPage()) return;
  if (forms_.MeasuredData != nullptr) forms_.MeasuredData->SetSampleID("");
  bool added = false;
  qvx::TQVXTable& sample_data = SampleData();
  qvx::TQVXTable& measured_data = MeasuredData();
  OpenSampleTable(sample_data, ship_database_name_, "SampleData");
  OpenSampleTable(measured_data, ship_database_name_, "MeasuredData");
  ShipDB()->StartTransaction();
  try {
    sample_data.Insert();
    WriteEntryFields(sample_data);
    sample_data.Post();
    WriteEntryGridRows(measured_data, sample_data.GetLastAutoincValue("SampleID"));
    ShipDB()->Commit(true);
    added = true;
  } catch (...) {
    // Whatever failed, the crew hears of the running hours, which the database keeps unique.
    prompts_.ShowMessage(kUniqueRunningHoursMessage, kNoCaption);
    ShipDB()->Rollback();
  }
  if (added) ResetEntryPage();
  measured_data.Close();
  sample_data.Close();
  // A rolled-back add stored nothing, and the status says so.
  SetStatusText(added ? "Sample has been added" : "Sample has not been added");
  RefillSampleList();
  ResetHistoryPage();
}

// ---- Historical Data ----

void TFormMain::cmdSearchClick() {
  if (prompts_.ShowModal(*forms_.SearchEngineData) == mrOk)
    LoadSampleIntoHistory(forms_.SearchEngineData->GetSampleID());
}

void TFormMain::cmdLoadHistoryData() {
  if (ShowsNoSample(*history_.EngineList)) {
    prompts_.ShowMessage("Please select an Engine Description", "Engine value missing");
    MoveFocus(history_.EngineList);
    return;
  }
  LoadSampleIntoHistory(forms_.SearchEngineData->GetSampleID());
}

void TFormMain::LoadSampleIntoHistory(int sample_id) {
  TSamplePageControls& c = history_.Fields;
  const std::string sample_text = std::to_string(sample_id);
  entry_.txtSampleID->setText(QString::fromStdString(sample_text));
  {
    std::unique_ptr<qvx::TQVXQuery> sample =
        OpenShipQuery(ship_database_name_, "SELECT * FROM SampleData WHERE SampleID = " + sample_text);
    auto text = [&sample](const char* field) {
      return QString::fromStdString(sample->FieldByName(field).AsString());
    };
    c.Port->setText(text("Port"));
    c.DateSampled->SetDate(rtl::StrToDate(sample->FieldByName("DateSampled").AsString()));
    c.DateLanded->SetText(text("DateLanded").toStdString());
    c.EngineRunningHours->setText(text("EngineRunningHours"));
    c.ActualSpeed->setText(text("ActualSpeed"));
    c.ActualOutput->setText(text("ActualOutput"));
    SelectItemByText(*c.ComboUnitAO, sample->FieldByName("ActualOutputUnit").AsString(), 0);
    c.SulphurInFuel->setText(text("SulphurInFuel"));
    c.ALLevel->setText(text("ALLevel"));
    c.SILevel->setText(text("SILevel"));
    c.VLevel->setText(text("VLevel"));
    c.Viscosity->setText(text("Viscosity"));
    c.Sodium->setText(text("Sodium"));
    c.AverageFuelOilConsumption->setText(text("AvgFuelOilConsumption"));
    c.CylOilFeedConsumption->setText(text("CylOilFeedConsumption"));
    entry_.txtCylOilFeedRate->setText(text("CylOilFeedRate"));
    entry_.txtCOFRUnit->setText(text("CylOilFeedRateUnit"));
    if (rtl::AnsiUpperCase(sample->FieldByName("MeasuredAt").AsString()) == "ACTUALLOAD") {
      c.actualLoad->setChecked(true);
    } else {
      c.MCR->setChecked(true);
    }
    c.Pressure->setText(text("Pressure"));
    c.Temperature->setText(text("Temperature"));
    SelectHistoryFeedRateUnit();
    c.Humidity->setText(text("Humidity"));
    c.WaterDrained->setText(text("WaterDrained"));
    c.DripDrained->setText(text("DripOilDrained"));
    c.Remarks->setPlainText(text("Remarks"));
    entry_.txtEngineID->setText(text("EngineID"));
    if (forms_.MeasuredData != nullptr) {
      forms_.MeasuredData->RefillEngineList();
      forms_.MeasuredData->SelectEngine(EditText(*entry_.txtEngineID));
    }
  }
  if (forms_.MeasuredData != nullptr) forms_.MeasuredData->SetSampleID(ShownSampleID());
  {
    std::unique_ptr<qvx::TQVXQuery> engine =
        OpenShipQuery(ship_database_name_,
                      "SELECT  a.SampleId,b.EngineDesignation FROM SampleData a, ShipEngine b Where "
                      "a.EngineID  = b.EngineID  "
                      "and SampleID = " +
                          sample_text);
    QSignalBlocker blocker(history_.EngineList);
    history_.EngineList->clear();
    if (!engine->Eof()) {
      history_.EngineList->addItem(
          QString::fromStdString(engine->FieldByName("EngineDesignation").AsString()),
          QVariant::fromValue<qlonglong>(rtl::StrToInt64(engine->FieldByName("SampleID").AsString())));
      history_.EngineList->setCurrentIndex(0);
    }
  }
  ResetMeasuredGrid(*c.MeasuredDataGrid);
  std::unique_ptr<qvx::TQVXQuery> readings =
      OpenShipQuery(ship_database_name_,
                    "SELECT a.UnitNo, b.ProductName, b.ProductID, a.Iron, a.Bn, a.Water, a.CylOilFeedRate "
                    "FROM MeasuredData a, "
                    "Lubricant b WHERE a.SampleID = " +
                        sample_text + " AND a.ProductID = b.ProductID  ORDER BY 1");
  LoadReadingRows(*c.MeasuredDataGrid, *readings);
}

void TFormMain::SelectHistoryFeedRateUnit() {
  history_.Fields.CylOilFeedRate->setText(entry_.txtCylOilFeedRate->text());
  // Only the two units of the list are shown; any other stored text shows none.
  const std::string unit = EditText(*entry_.txtCOFRUnit);
  QComboBox& list = *history_.Fields.ComboUnitCOFR;
  if (unit == "g/kWh") {
    list.setCurrentIndex(1);
  } else if (unit == "g/bhph") {
    list.setCurrentIndex(2);
  } else {
    list.setCurrentIndex(0);
  }
}

bool TFormMain::ValidateHistoryPage() {
  return ValidateSamplePage(history_.Fields, kHistoryPageRules, prompts_);
}

void TFormMain::WriteHistoryFields(data::TDataSet& samples) {
  WriteSampleFields(samples, history_.Fields, nullptr);
}

void TFormMain::WriteHistoryGridRows(data::TDataSet& measured, int64_t sample_id) {
  WriteGridRows(measured, *history_.Fields.MeasuredDataGrid, sample_id);
}

void TFormMain::cmdMeasuredDataUpdateClick() {
  if (!ValidateHistoryPage()) return;
  bool updated = false;
  qvx::TQVXTable& sample_data = SampleData();
  qvx::TQVXTable& measured_data = MeasuredData();
  OpenSampleTable(sample_data, ship_database_name_, "SampleData");
  OpenSampleTable(measured_data, ship_database_name_, "MeasuredData");
  // The record to rewrite; a scan that reaches the end found none, and then nothing is stored.
  const std::optional<int64_t> sample_id = SampleIdOf(ShownSampleID());
  bool found = false;
  if (sample_id) {
    for (sample_data.First(); !sample_data.Eof(); sample_data.Next()) {
      int64_t record_id = 0;
      if (rtl::TryStrToInt64(sample_data.FieldByName("SampleID").AsString(), record_id) &&
          record_id == *sample_id) {
        found = true;
        break;
      }
    }
  }
  if (found) {
    ShipDB()->StartTransaction();
    try {
      sample_data.Edit();
      WriteHistoryFields(sample_data);
      sample_data.Post();
      ExecShipStatement(ship_database_name_,
                        "DELETE FROM MeasuredData WHERE SampleID = " + std::to_string(*sample_id));
      WriteHistoryGridRows(measured_data, *sample_id);
      ShipDB()->Commit(true);
      updated = true;
    } catch (...) {
      ShipDB()->Rollback();
    }
  }
  measured_data.Close();
  sample_data.Close();
  SetStatusText(updated ? "Sample has been updated" : "Sample has not been updated");
  SetStatusTextRed();
}

void TFormMain::cmdDeleteclickClick() {
  // With "Select One" in the list the page shows no sample, whatever the hidden SampleID still holds.
  const std::optional<int64_t> sample_id = SampleIdOf(ShownSampleID());
  if (ShowsNoSample(*history_.EngineList) || !sample_id) {
    prompts_.ShowMessage("Please select an Engine Designation", "Value Missing");
    MoveFocus(history_.EngineList);
    return;
  }
  if (prompts_.MessageBox("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                          TMessageButtons::OkCancel) != mrOk)
    return;
  bool deleted = false;
  ShipDB()->StartTransaction();
  try {
    const std::string id = std::to_string(*sample_id);
    ExecShipStatement(ship_database_name_, "DELETE FROM MeasuredData WHERE SampleID = " + id);
    ExecShipStatement(ship_database_name_, "DELETE FROM SampleData WHERE SampleID = " + id);
    ShipDB()->Commit(true);
    deleted = true;
  } catch (...) {
    ShipDB()->Rollback();
  }
  MeasuredData().Close();
  SampleData().Close();
  SetStatusText(deleted ? "Sample has been deleted" : "Sample has not been deleted");
  SetStatusTextRed();
  RefillSampleList();
  ResetHistoryPage();
}

// ---- The measured-data popup ----

void TFormMain::cmdMeasuredDataClick() {
  const int result = prompts_.ShowModal(*forms_.MeasuredData);
  if (result != mrCancel || ShownSampleID().empty()) return;
  forms_.MeasuredData->SelectEngine(EditText(*entry_.txtEngineID));
  SelectHistoryFeedRateUnit();
  forms_.MeasuredData->LoadSampleGrid();
}

void TFormMain::RadioMeasuredDataAddClick() {
  forms_.MeasuredData->cmdSave().setText("Save");
  ResetEntryPage();
}

}  // namespace app
