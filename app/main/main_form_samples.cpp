// The main window's samples: the Data Entry page's unit grid and feed rate, adding a sample, the
// Historical Data page's load, update and delete, and the measured-data popup's button.
//
// The page copies its texts and grid cells to the vessel layer (app/vessel/sample_store.h), which
// writes a sample and its measured rows in one transaction of ShipDB: all of them or none.

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
#include "app/vessel/cylinder_units.h"
#include "app/vessel/sample_store.h"
#include "platform/data/text_values.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/date_time.h"

namespace app {
namespace {

// It is compared with the list's trimmed text, so " Select One " also counts as showing no sample.
constexpr const char* kNoSampleShown = "Select One";
constexpr const char* kUniqueRunningHoursMessage =
    "Data sets must have unique Engine Running Hours. Please enter different Engine Running Hours for this "
    "data set.";
constexpr const char* kReadOnlyFileMessage =
    "The vessel database file cannot be written: it is open read-only. Nothing has been saved.";

// Tells the crew why the vessel database refused a sample: the running hours only when another
// sample of the engine has them, else the real cause.
void TellRefusal(TPrompts& prompts, const vessel::TWriteRefusal& refusal) {
  // Each of the three reasons shows one message without a caption. Only a duplicate key is
  // reported as repeated running hours; any other failure shows the vessel layer's own text.
  switch (refusal.Reason) {
    case vessel::TWriteRefusal::TReason::DuplicateKey:
      prompts.ShowMessage(kUniqueRunningHoursMessage, kNoCaption);
      return;
    case vessel::TWriteRefusal::TReason::ReadOnlyFile:
      prompts.ShowMessage(kReadOnlyFileMessage, kNoCaption);
      return;
    case vessel::TWriteRefusal::TReason::Failure:
      prompts.ShowMessage(refusal.Message, kNoCaption);
      return;
  }
}

std::string EditText(const QLineEdit& edit) {
  return edit.text().toStdString();
}

// The list's trimmed text is "Select One": no sample is shown.
bool ShowsNoSample(const QComboBox& list) {
  return data::TrimText(list.currentText().toStdString()) == kNoSampleShown;
}

// The day a date picker shows: the day of its text when the text is a date (typing changes only
// the text), else the day of its value. The sample columns keep no time of day.
rtl::TDateTime PickedDay(const TDatePicker& picker) {
  // The picker's value is the starting point, and a text that parses as a date replaces it.
  // std::trunc then drops the time of day, so 39879.75 becomes 39879.
  rtl::TDateTime value = picker.Date();
  rtl::TryStrToDate(picker.Text(), value);
  return std::trunc(value);
}

// The texts of a sample page as they stand.
vessel::TSampleEntry SampleEntry(const TSamplePageControls& c) {
  vessel::TSampleEntry entry;
  entry.Port = EditText(*c.Port);
  entry.DateSampled = PickedDay(*c.DateSampled);
  // Unlike DateSampled, the landing date is passed on as the picker's raw text, not parsed.
  entry.DateLanded = c.DateLanded->Text();
  entry.EngineRunningHours = EditText(*c.EngineRunningHours);
  entry.ActualSpeed = EditText(*c.ActualSpeed);
  entry.ActualOutput = EditText(*c.ActualOutput);
  entry.ActualOutputUnit = c.ComboUnitAO->currentText().toStdString();
  entry.SulphurInFuel = EditText(*c.SulphurInFuel);
  entry.ALLevel = EditText(*c.ALLevel);
  entry.SILevel = EditText(*c.SILevel);
  entry.VLevel = EditText(*c.VLevel);
  entry.Viscosity = EditText(*c.Viscosity);
  entry.Sodium = EditText(*c.Sodium);
  entry.AvgFuelOilConsumption = EditText(*c.AverageFuelOilConsumption);
  entry.CylOilFeedConsumption = EditText(*c.CylOilFeedConsumption);
  entry.CylOilFeedRate = EditText(*c.CylOilFeedRate);
  entry.CylOilFeedRateUnit = c.ComboUnitCOFR->currentText().toStdString();
  // Only the actual-load button is read; when it is not checked, the sample counts as measured at
  // MCR.
  entry.MeasuredAtActualLoad = c.actualLoad->isChecked();
  entry.Humidity = EditText(*c.Humidity);
  entry.WaterDrained = EditText(*c.WaterDrained);
  entry.DripOilDrained = EditText(*c.DripDrained);
  entry.Remarks = c.Remarks->toPlainText().toStdString();
  entry.Pressure = EditText(*c.Pressure);
  entry.Temperature = EditText(*c.Temperature);
  return entry;
}

// The cells of the grid's unit rows as they stand.
std::vector<vessel::TMeasuredEntry> MeasuredEntries(const TStringGrid& grid) {
  std::vector<vessel::TMeasuredEntry> rows;
  // Row 0 is the header. Column 1 is skipped, and columns 0 and 2 to 6 fill each entry in that
  // order. Column 6 is the feed rate that CylOilFeedRateChange writes.
  for (int row = 1; row < grid.RowCount(); ++row)
    rows.push_back({grid.Cell(0, row), grid.Cell(2, row), grid.Cell(3, row), grid.Cell(4, row),
                    grid.Cell(5, row), grid.Cell(6, row)});
  return rows;
}

// Selects the item whose text is exactly the text, else the fallback item.
void SelectItemByText(QComboBox& list, const std::string& text, int fallback) {
  // The match is exact and case-sensitive, so "% mcr" does not select "% MCR". A miss (-1) selects
  // the fallback index.
  const int index = list.findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  list.setCurrentIndex(index >= 0 ? index : fallback);
}

}  // namespace

// Every handler is wrapped so that its exceptions reach prompts_. Picking a history sample and
// pressing ResetHistory both run the same reload.
void TFormMain::ConnectSampleHandlers() {
  TSamplePageControls& entry = entry_.Fields;
  connect(entry.EngineCombo, &QComboBox::activated, this, Guard(prompts_, [this] { cmdLoadMeasureGrid(); }));
  connect(entry.CylOilFeedRate, &QLineEdit::textChanged, this,
          Guard(prompts_, [this] { CylOilFeedRateChange(); }));
  connect(entry_.Add, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdMeasuredDataAddClick(); }));
  connect(entry_.cmdSearch, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdSearchClick(); }));
  connect(entry_.cmdMeasuredData, &QPushButton::clicked, this,
          Guard(prompts_, [this] { cmdMeasuredDataClick(); }));
  // The drop-down hook is a plain callback, not a Qt connection, so RunGuarded wraps the call
  // itself. Opening the list runs the search dialog instead of showing items.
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
  // The shown sample's id lives in Data Entry's hidden txtSampleID, which LoadSampleIntoHistory
  // sets. Update and delete read it through here.
  return EditText(*entry_.txtSampleID);
}

// ---- Data Entry ----

void TFormMain::cmdLoadMeasureGrid() {
  QComboBox& list = *entry_.Fields.EngineCombo;
  // Index 0 is the list's first entry and is refused like an empty list. A real item carries its
  // engine id as item data, and that id loads all the engine's units.
  if (list.currentIndex() <= 0) {
    prompts_.ShowMessage("Please select an Engine Description", "Engine value missing");
    MoveFocus(&list);
    return;
  }
  LoadUnitRows(*entry_.Fields.MeasuredDataGrid,
               vessel::EngineUnitRows(ship_database_name_, list.currentData().toLongLong(),
                                      vessel::TUnitChoice::AllUnits));
}

void TFormMain::CylOilFeedRateChange() {
  TStringGrid& grid = *entry_.Fields.MeasuredDataGrid;
  const std::string feed_rate = EditText(*entry_.Fields.CylOilFeedRate);
  // Every unit row's column 6 is overwritten on each change of the text. Typing a feed rate
  // therefore replaces any per-unit value in that column.
  for (int row = 1; row < grid.RowCount(); ++row) grid.SetCell(6, row, feed_rate);
}

bool TFormMain::ValidateEntryPage() {
  return ValidateSamplePage(entry_.Fields, kEntryPageRules, prompts_);
}

vessel::TSampleTables TFormMain::SampleTables() const {
  return {ship_database_name_, *ShipDB(), SampleData(), MeasuredData()};
}

void TFormMain::cmdMeasuredDataAddClick() {
  if (!ValidateEntryPage()) return;
  if (forms_.MeasuredData != nullptr) forms_.MeasuredData->SetSampleID("");
  // The vessel layer writes the sample and its unit rows in one transaction. On refusal the
  // callback reports the reason and false comes back.
  const bool added =
      vessel::AddSample(SampleTables(), entry_.Fields.EngineCombo->currentData().toLongLong(),
                        SampleEntry(entry_.Fields), MeasuredEntries(*entry_.Fields.MeasuredDataGrid),
                        [this](const vessel::TWriteRefusal& refusal) { TellRefusal(prompts_, refusal); });
  // The page is reset only after a successful add, so refused input stays on screen for
  // correction. The sample list and the history page are refreshed either way.
  if (added) ResetEntryPage();
  // A rolled-back add stored nothing, and the status says so.
  SetStatusText(added ? "Sample has been added" : "Sample has not been added");
  RefillSampleList();
  ResetHistoryPage();
}

// ---- Historical Data ----

void TFormMain::cmdSearchClick() {
  // Only an OK result loads a sample; any other result leaves the page as it was.
  if (prompts_.ShowModal(*forms_.SearchEngineData) == mrOk)
    LoadSampleIntoHistory(forms_.SearchEngineData->GetSampleID());
}

void TFormMain::cmdLoadHistoryData() {
  if (ShowsNoSample(*history_.EngineList)) {
    prompts_.ShowMessage("Please select an Engine Description", "Engine value missing");
    MoveFocus(history_.EngineList);
    return;
  }
  // The sample loaded is the search dialog's last pick, not the list item's data.
  LoadSampleIntoHistory(forms_.SearchEngineData->GetSampleID());
}

void TFormMain::LoadSampleIntoHistory(int sample_id) {
  TSamplePageControls& c = history_.Fields;
  const std::string sample_text = std::to_string(sample_id);
  // The id is set first. Update, delete and the popup's sample id read it back from this hidden
  // edit.
  entry_.txtSampleID->setText(QString::fromStdString(sample_text));
  {
    const vessel::TStoredSample sample = vessel::LoadSample(ship_database_name_, sample_id);
    auto text = [](const std::string& field_text) { return QString::fromStdString(field_text); };
    c.Port->setText(text(sample.Port));
    // DateSampled is parsed into the picker's date, while DateLanded is shown as stored text.
    c.DateSampled->SetDate(rtl::StrToDate(sample.DateSampled));
    c.DateLanded->SetText(sample.DateLanded);
    c.EngineRunningHours->setText(text(sample.EngineRunningHours));
    c.ActualSpeed->setText(text(sample.ActualSpeed));
    c.ActualOutput->setText(text(sample.ActualOutput));
    SelectItemByText(*c.ComboUnitAO, sample.ActualOutputUnit, 0);
    c.SulphurInFuel->setText(text(sample.SulphurInFuel));
    c.ALLevel->setText(text(sample.ALLevel));
    c.SILevel->setText(text(sample.SILevel));
    c.VLevel->setText(text(sample.VLevel));
    c.Viscosity->setText(text(sample.Viscosity));
    c.Sodium->setText(text(sample.Sodium));
    c.AverageFuelOilConsumption->setText(text(sample.AvgFuelOilConsumption));
    c.CylOilFeedConsumption->setText(text(sample.CylOilFeedConsumption));
    // The feed rate and its unit go into Data Entry's hidden edits first.
    // SelectHistoryFeedRateUnit, called below, copies them into the history fields, so these two
    // lines must come before that call.
    entry_.txtCylOilFeedRate->setText(text(sample.CylOilFeedRate));
    entry_.txtCOFRUnit->setText(text(sample.CylOilFeedRateUnit));
    // The compare ignores case, so "ActualLoad" or "actualload" checks actualLoad. Any other text,
    // empty included, checks MCR.
    if (rtl::AnsiUpperCase(sample.MeasuredAt) == "ACTUALLOAD") {
      c.actualLoad->setChecked(true);
    } else {
      c.MCR->setChecked(true);
    }
    c.Pressure->setText(text(sample.Pressure));
    c.Temperature->setText(text(sample.Temperature));
    SelectHistoryFeedRateUnit();
    c.Humidity->setText(text(sample.Humidity));
    c.WaterDrained->setText(text(sample.WaterDrained));
    c.DripDrained->setText(text(sample.DripOilDrained));
    c.Remarks->setPlainText(text(sample.Remarks));
    entry_.txtEngineID->setText(text(sample.EngineID));
    // The popup may not exist yet. When it does, its engine list is refilled before the sample's
    // engine is selected in it.
    if (forms_.MeasuredData != nullptr) {
      forms_.MeasuredData->RefillEngineList();
      forms_.MeasuredData->SelectEngine(EditText(*entry_.txtEngineID));
    }
  }
  // The popup is given the id read back from the hidden edit, that is, the sample just loaded.
  if (forms_.MeasuredData != nullptr) forms_.MeasuredData->SetSampleID(ShownSampleID());
  {
    const std::optional<vessel::TSampleEngine> engine = vessel::SampleEngine(ship_database_name_, sample_id);
    // The list's signals stay blocked while it is rebuilt. It ends with one item, the engine's
    // designation carrying the sample id as its data, or with no item when no engine is found.
    QSignalBlocker blocker(history_.EngineList);
    history_.EngineList->clear();
    if (engine) {
      history_.EngineList->addItem(QString::fromStdString(engine->EngineDesignation),
                                   QVariant::fromValue<qlonglong>(engine->SampleID));
      history_.EngineList->setCurrentIndex(0);
    }
  }
  // The grid is reset and then filled with this sample's reading rows.
  ResetMeasuredGrid(*c.MeasuredDataGrid);
  LoadReadingRows(*c.MeasuredDataGrid, vessel::SampleReadingRows(ship_database_name_, sample_id));
}

void TFormMain::SelectHistoryFeedRateUnit() {
  history_.Fields.CylOilFeedRate->setText(entry_.txtCylOilFeedRate->text());
  // Only the two units of the list are shown; any other stored text shows none.
  const std::string unit = EditText(*entry_.txtCOFRUnit);
  QComboBox& list = *history_.Fields.ComboUnitCOFR;
  // Item 1 is "g/kWh" and item 2 is "g/bhph". The compare is exact, so "G/KWH" selects item 0.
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

void TFormMain::cmdMeasuredDataUpdateClick() {
  if (!ValidateHistoryPage()) return;
  // The sample id comes from the hidden edit. Unlike add and delete, a save here refreshes neither
  // the sample list nor the page; it only sets the status and shows it in red.
  const bool updated =
      vessel::UpdateSample(SampleTables(), vessel::IdentifierOf(ShownSampleID()),
                           SampleEntry(history_.Fields), MeasuredEntries(*history_.Fields.MeasuredDataGrid),
                           [this](const vessel::TWriteRefusal& refusal) { TellRefusal(prompts_, refusal); });
  SetStatusText(updated ? "Sample has been updated" : "Sample has not been updated");
  SetStatusTextRed();
}

void TFormMain::cmdDeleteclickClick() {
  // With "Select One" in the list the page shows no sample, whatever the hidden SampleID still holds.
  const std::optional<int64_t> sample_id = vessel::IdentifierOf(ShownSampleID());
  // Both the list text and a readable hidden id are required. Either one failing shows the same
  // message and moves focus to the list.
  if (ShowsNoSample(*history_.EngineList) || !sample_id) {
    prompts_.ShowMessage("Please select an Engine Designation", "Value Missing");
    MoveFocus(history_.EngineList);
    return;
  }
  // Only OK goes on to the delete; Cancel returns with nothing changed.
  if (prompts_.MessageBox("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                          TMessageButtons::OkCancel) != mrOk)
    return;
  const bool deleted =
      vessel::DeleteSample(SampleTables(), *sample_id,
                           [this](const vessel::TWriteRefusal& refusal) { TellRefusal(prompts_, refusal); });
  SetStatusText(deleted ? "Sample has been deleted" : "Sample has not been deleted");
  SetStatusTextRed();
  RefillSampleList();
  ResetHistoryPage();
}

// ---- The measured-data popup ----

void TFormMain::cmdMeasuredDataClick() {
  const int result = prompts_.ShowModal(*forms_.MeasuredData);
  // Work continues only when the popup closed with Cancel while a sample is shown. The popup is
  // then pointed back at that sample's engine, the history feed rate and unit are re-selected, and
  // its grid is reloaded.
  if (result != mrCancel || ShownSampleID().empty()) return;
  forms_.MeasuredData->SelectEngine(EditText(*entry_.txtEngineID));
  SelectHistoryFeedRateUnit();
  forms_.MeasuredData->LoadSampleGrid();
}

void TFormMain::RadioMeasuredDataAddClick() {
  // The popup's save button is relabelled "Save" and the Data Entry page is reset.
  forms_.MeasuredData->cmdSave().setText("Save");
  ResetEntryPage();
}

}  // namespace app
