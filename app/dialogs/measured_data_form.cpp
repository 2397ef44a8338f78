/*
 * Builds the measured-data popup in code, connects each widget's signal to a handler through Guard
 * with the prompts, and fills its grid from the vessel layer. The engine list holds an empty item
 * 0 and then one item per engine that carries its EngineID. engine_id_ and sample_id_ keep, as
 * text, what the grid belongs to, and FormShow reloads the grid only when no sample is set. While
 * FormShow rebuilds and reselects the list, busy_ makes SystemListChange return at once. Save runs
 * its checks in a fixed order and stops at the first failure with a message and a focus move.
 */
#include "app/dialogs/measured_data_form.h"

#include <QtGui/QPalette>
#include <QtGui/QShowEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <cstdint>
#include <optional>

#include "app/dialogs/measured_grid_rows.h"
#include "app/handler_guard.h"
#include "app/measured_grid_checks.h"
#include "app/prompts.h"
#include "app/schema/vocabularies.h"
#include "app/string_grid.h"
#include "app/text_tests.h"
#include "app/vessel/cylinder_units.h"
#include "app/vessel/sample_store.h"
#include "app/vessel/ship_lists.h"
#include "platform/data/text_values.h"
#include "platform/rtl/scope_guard.h"

namespace app {
namespace {

// Column count and fixed count handed to the TStringGrid constructor; kPopupColumns supplies one
// entry for each of the seven columns.
constexpr int kGridColumns = 7;
constexpr int kGridFixedColumns = 3;
constexpr int kGridRowHeight = 16;
constexpr int kGridDefaultWidth = 70;

// In the order ResetGrid sets them: 0, 2, 1, 3, 4, 5, 6.
constexpr TGridColumn kPopupColumns[] = {
    {0, "Unit", 50},         {2, "Product Id", 0},   {1, "Cylinder Oil", 150},     {3, "Iron (ppm)", 70},
    {4, "Bn (mgKOH/g)", 70}, {5, "Water (%wt)", 70}, {6, "Cyl Oil Feed Rate", 90},
};

}  // namespace

TFormMeasuredData::TFormMeasuredData(TPrompts& prompts, QWidget* parent)
    : TVesselForm("FormMeasuredData", "Cylinder Measured Data", parent), prompts_(prompts) {
  // The popup keeps the standard button-face colour, and has minimise and maximise buttons but no
  // close box.
  setAutoFillBackground(false);
  setPalette(QPalette());
  // CustomizeWindowHint turns off the default decorations so that only the listed hints apply;
  // leaving out WindowCloseButtonHint is what removes the close box, which the tests check.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
  // BuildForm has to come first, because ConnectHandlers connects to the widgets it creates and
  // the handlers read them.
  BuildForm();
  ConnectHandlers();
  FormCreate();
  // The grid as laid out: its headers and one empty unit row.
  ResetGrid();
}

void TFormMeasuredData::BuildForm() {
  resize(640, 420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);

  auto* engine_row = new QHBoxLayout();
  engine_row->addWidget(new QLabel("Engine Designation", this));
  // Item 0 of this list is the empty entry that RefillEngineList adds; Save treats index 0 or
  // below as no engine chosen.
  system_list_ = new QComboBox(this);
  system_list_->setObjectName("SystemList");
  system_list_->setMinimumWidth(260);
  engine_row->addWidget(system_list_);
  engine_row->addStretch(1);
  layout->addLayout(engine_row);

  measured_data_grid_ = new TStringGrid(kGridColumns, kGridFixedColumns, this);
  measured_data_grid_->setObjectName("MeasuredDataGrid");
  // Using the same value as minimum and default gives new rows 16 pixels and keeps them from being
  // made shorter.
  measured_data_grid_->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
  measured_data_grid_->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  measured_data_grid_->horizontalHeader()->setDefaultSectionSize(kGridDefaultWidth);
  // A minimum of 0 lets a section be as narrow as the Product Id entry's width of 0 in
  // kPopupColumns.
  measured_data_grid_->horizontalHeader()->setMinimumSectionSize(0);
  layout->addWidget(measured_data_grid_, 1);

  auto* feed_row = new QHBoxLayout();
  feed_row->addWidget(new QLabel("Cyl Oil Feed Rate", this));
  cyl_oil_feed_rate_ = new QLineEdit(this);
  cyl_oil_feed_rate_->setObjectName("CylOilFeedRate");
  cyl_oil_feed_rate_->setFixedWidth(70);
  feed_row->addWidget(cyl_oil_feed_rate_);
  combo_unit_cofr_ = new QComboBox(this);
  combo_unit_cofr_->setObjectName("ComboUnitCOFR");
  // A string_view need not end in a zero, so each item goes over with its explicit size. Save
  // treats index 0 of this list as no unit chosen.
  for (std::string_view item : kCylOilFeedRateUnitItems)
    combo_unit_cofr_->addItem(QString::fromUtf8(item.data(), static_cast<int>(item.size())));
  feed_row->addWidget(combo_unit_cofr_);
  feed_row->addSpacing(24);
  feed_row->addWidget(new QLabel("Measured @", this));
  // The two buttons share this form as parent, so Qt makes them mutually exclusive; neither starts
  // checked, and Save does not read them.
  actual_load_ = new QRadioButton("actual load", this);
  actual_load_->setObjectName("actualLoad");
  mcr_ = new QRadioButton("MCR*", this);
  mcr_->setObjectName("MCR");
  feed_row->addWidget(actual_load_);
  feed_row->addWidget(mcr_);
  feed_row->addStretch(1);
  layout->addLayout(feed_row);

  auto* note_row = new QHBoxLayout();
  auto* label3 = new QLabel("* For MAN B and W engines only", this);
  label3->setObjectName("Label3");
  note_row->addStretch(1);
  note_row->addWidget(label3);
  // The report labels print the note on a report; on the form they stay out of sight.
  for (const char* name : {"QRLabel38", "QRLabel1", "QRLabel2"}) {
    auto* report_label = new QLabel("* For MAN B&W engines only", this);
    report_label->setObjectName(name);
    QFont font = report_label->font();
    font.setPointSize(7);
    report_label->setFont(font);
    report_label->hide();
    note_row->addWidget(report_label);
  }
  layout->addLayout(note_row);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cmd_save_ = new QPushButton("Save", this);
  cmd_save_->setObjectName("cmdSave");
  cmd_cancel_ = new QPushButton("Cancel", this);
  cmd_cancel_->setObjectName("cmdCancel");
  cmd_reset_ = new QPushButton("Reset", this);
  cmd_reset_->setObjectName("cmdReset");
  for (QPushButton* button : {cmd_save_, cmd_cancel_, cmd_reset_}) {
    // Without auto-default no button becomes the dialog's default, so Return does not click Save
    // or Cancel on its own.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
}

void TFormMeasuredData::ConnectHandlers() {
  // activated comes only from a user's choice, not from setCurrentIndex, so the selections made by
  // FormShow, SelectEngine and Reset do not reload the grid through SystemListChange.
  connect(system_list_, &QComboBox::activated, this, Guard(prompts_, [this] { SystemListChange(); }));
  // textChanged, unlike textEdited, also fires on setText and clear, so Reset's clear() also
  // empties column 6 of the grid's rows.
  connect(cyl_oil_feed_rate_, &QLineEdit::textChanged, this,
          Guard(prompts_, [this] { CylOilFeedRateChange(); }));
  // currentIndexChanged fires on programmatic changes too, so Reset's return to item 0 also
  // refreshes feed_rate_unit_, as long as the index actually moves.
  connect(combo_unit_cofr_, &QComboBox::currentIndexChanged, this,
          Guard(prompts_, [this] { ComboUnitCOFRChange(); }));
  connect(cmd_save_, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdSaveClick(); }));
  connect(cmd_cancel_, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdCancelClick(); }));
  connect(cmd_reset_, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdResetClick(); }));
}

// Returns the kept state to empty; the constructor calls it once, after the widgets exist.
void TFormMeasuredData::FormCreate() {
  sample_id_.clear();
  engine_id_.clear();
  feed_rate_unit_.clear();
  busy_ = false;
}

void TFormMeasuredData::showEvent(QShowEvent* event) {
  TVesselForm::showEvent(event);
  // Spontaneous shows, such as a restore by the window system, leave the popup as it is.
  if (!event->spontaneous()) RunGuarded(prompts_, [this] { FormShow(); });
}

// Bypasses QDialog::reject so that Esc takes the same path as the Cancel button and ends with
// mrCancel.
void TFormMeasuredData::reject() {
  cmdCancelClick();
}

// Each engine item stores its EngineID as qlonglong item data, which SelectEngine and
// SystemListChange read back; item 0 carries no data.
void TFormMeasuredData::RefillEngineList() {
  system_list_->clear();
  system_list_->addItem("");
  for (const vessel::TEngineItem& engine : vessel::EngineItems(DatabaseName())) {
    system_list_->addItem(QString::fromStdString(engine.EngineDesignation),
                          QVariant::fromValue<qlonglong>(engine.EngineID));
  }
  system_list_->setCurrentIndex(0);
}

void TFormMeasuredData::RebuildEngineList() {
  while (system_list_->count() > 0) system_list_->removeItem(0);
  RefillEngineList();
}

// The match is on the decimal text of the item's data, so "7" matches EngineID 7 while "07" or "
// 7" does not. Item 0, the empty entry, is never tried.
void TFormMeasuredData::SelectEngine(const std::string& engine_id) {
  for (int index = 1; index < system_list_->count(); ++index) {
    if (std::to_string(system_list_->itemData(index).toLongLong()) == engine_id) {
      system_list_->setCurrentIndex(index);
      engine_id_ = engine_id;
      return;
    }
  }
}

void TFormMeasuredData::ResetGrid() {
  ResetGridColumns(*measured_data_grid_, kPopupColumns);
}

// When IdentifierOf gives no value the engine is 0; with engine 0 the tests see no units, so
// LoadUnitRows leaves one empty unit row.
void TFormMeasuredData::LoadUnitGrid() {
  // The engine's units whose oil the engine dialog set; a unit whose oil was set apart is no test unit.
  const int64_t engine = vessel::IdentifierOf(engine_id_).value_or(0);
  LoadUnitRows(*measured_data_grid_,
               vessel::EngineUnitRows(DatabaseName(), engine, vessel::TUnitChoice::TestUnits));
}

// The reset comes first so that rows of an earlier engine or sample never linger. A sample_id_
// that is no identifier, or a sample without readings, therefore leaves just the headers and one
// empty row.
void TFormMeasuredData::LoadSampleGrid() {
  ResetGrid();
  const std::optional<int64_t> sample = vessel::IdentifierOf(sample_id_);
  if (!sample) return;
  LoadReadingRows(*measured_data_grid_, vessel::SampleReadingRows(DatabaseName(), *sample));
}

void TFormMeasuredData::FormShow() {
  // With a sample the popup shows as it was left.
  if (!sample_id_.empty()) return;
  busy_ = true;
  // If RebuildEngineList or SelectEngine throws, the guard clears busy_ on the way out; on success
  // the guard is dismissed and busy_ is cleared by hand before the grid loads.
  rtl::ScopeGuard not_busy([&] { busy_ = false; });
  // SelectEngine must follow the rebuild, which leaves item 0 selected, in order to put the kept
  // engine back.
  RebuildEngineList();
  SelectEngine(engine_id_);
  not_busy.Dismiss();
  busy_ = false;
  // After the empty item was chosen, engine_id_ is "0" rather than empty, so this still takes the
  // LoadUnitGrid branch.
  if (!engine_id_.empty()) {
    LoadUnitGrid();
  } else {
    ResetGrid();
  }
}

// Item 0 gives the text "0" rather than an empty one, and an engine item with EngineID 12 gives
// "12"; either way the grid reloads from that engine's test units.
void TFormMeasuredData::SystemListChange() {
  if (busy_) return;
  const int index = system_list_->currentIndex();
  engine_id_ = std::to_string(index > 0 ? system_list_->itemData(index).toLongLong() : 0);
  LoadUnitGrid();
}

// Copies the raw, untrimmed text into column 6 of every unit row from row 1, over any loaded feed
// rate; typing 1.3 writes "1", then "1.", then "1.3".
void TFormMeasuredData::CylOilFeedRateChange() {
  const std::string feed_rate = cyl_oil_feed_rate_->text().toStdString();
  for (int row = 1; row < measured_data_grid_->RowCount(); ++row)
    measured_data_grid_->SetCell(6, row, feed_rate);
}

void TFormMeasuredData::ComboUnitCOFRChange() {
  feed_rate_unit_ = combo_unit_cofr_->currentText().toStdString();
}

// The checks run in a fixed order. The first failure shows its message, moves focus to the widget
// at fault and returns with the dialog's result untouched.
void TFormMeasuredData::cmdSaveClick() {
  if (system_list_->currentIndex() <= 0) {
    prompts_.ShowMessage("Please enter the engine where the cylinders you are measuring are located",
                         "Engine value missing");
    prompts_.MoveFocus(*system_list_);
    return;
  }
  // The feed rate is trimmed first, so a text of only spaces counts as missing rather than as
  // non-numeric.
  const std::string feed_rate(data::TrimText(cyl_oil_feed_rate_->text().toStdString()));
  if (feed_rate.empty()) {
    prompts_.ShowMessage("Please enter a value for Cyl Oil Feedrate", "Value Missing");
    prompts_.MoveFocus(*cyl_oil_feed_rate_);
    return;
  }
  if (!IsNumericText(feed_rate)) {
    prompts_.ShowMessage("Please enter a numeric value for Cyl Oil Feedrate", "Number required");
    prompts_.MoveFocus(*cyl_oil_feed_rate_);
    return;
  }
  if (combo_unit_cofr_->currentIndex() <= 0) {
    prompts_.ShowMessage("Please enter the Unit for Cyl Oil Feedrate", "Unit required");
    prompts_.MoveFocus(*combo_unit_cofr_);
    return;
  }
  // The failing cell is made current before the message, so the user lands on it afterwards; in
  // the tests, empty and blank reading cells pass.
  if (const std::optional<TGridCell> cell = FirstNonNumericReading(*measured_data_grid_)) {
    measured_data_grid_->SetCurrentCell(cell->Column, cell->Row);
    prompts_.ShowMessage("Numeric value required for all Units", "Numeric Required");
    prompts_.MoveFocus(*measured_data_grid_);
    return;
  }
  done(mrOk);
}

void TFormMeasuredData::cmdCancelClick() {
  done(mrCancel);
}

// The engine list is rebuilt before the grid reset. clear() then reaches CylOilFeedRateChange,
// which writes an empty text into column 6 of the fresh empty row. engine_id_ is cleared last, so
// a following FormShow finds no engine to reload.
void TFormMeasuredData::cmdResetClick() {
  RebuildEngineList();
  ResetGrid();
  cyl_oil_feed_rate_->clear();
  combo_unit_cofr_->setCurrentIndex(0);
  engine_id_.clear();
}

}  // namespace app
