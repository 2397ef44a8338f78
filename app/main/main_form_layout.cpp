/*
 * Builds the widget trees of the main window's pages: ship details, data entry, historical data,
 * charting, terms and contacts. Data Entry and Historical Data share BuildSampleFields. It fills a
 * TSamplePageControls with the same field set, names each field through TControlNamer so the
 * history copies get a "History" prefix, and returns the column under the Remarks memo where each
 * page adds its own buttons. TFieldGroup lays out caption, control and unit on grid rows. Each
 * builder stores the controls it creates in the caller's controls struct, and the page or one of
 * its children is their Qt parent.
 */
#include "app/main/main_form_layout.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <array>
#include <iterator>
#include <string>

#include "app/date_picker.h"
#include "app/drop_down_list.h"
#include "app/edit_limits.h"
#include "app/reports/trend_chart.h"
#include "app/schema/vocabularies.h"
#include "app/string_grid.h"
#include "app/window_style.h"

namespace app {
namespace {

// The measured grid has 7 columns, the first 3 fixed. Rows are 16 pixels high, and columns are 70
// wide unless resized.
constexpr int kMeasuredGridColumns = 7;
constexpr int kMeasuredGridFixedColumns = 3;
constexpr int kMeasuredGridRowHeight = 16;
constexpr int kMeasuredGridDefaultWidth = 70;
// Width of a single-field edit. The value edits that sit beside a unit list use 40 pixels less,
// leaving room for the list in the same cell.
constexpr int kFieldWidth = 92;

// Names the controls of one sample page: the Historical Data page puts "History" before each.
class TControlNamer {
 public:
  // Only object names change with history; captions are the same on both pages.
  explicit TControlNamer(bool history) : history_(history) {}
  // On the Historical Data page name("Port") gives "HistoryPort", and on Data Entry it gives
  // "Port". The temporary std::string lives until the end of the full expression, so c_str stays
  // valid while fromLatin1 reads it.
  QString operator()(const char* name) const {
    return QString::fromLatin1(history_ ? (std::string("History") + name).c_str() : name);
  }

 private:
  bool history_;
};

// MarkRequired gives the caption the same mark as RequiredNote, so the note explains which
// captions are required.
QLabel* Caption(const QString& text, bool required, QWidget& parent) {
  auto* label = new QLabel(text, &parent);
  if (required) MarkRequired(*label);
  return label;
}

// Every page with required fields shows one note, and each note has the same object name.
QLabel* RequiredNote(QWidget& parent) {
  auto* note = new QLabel("Required Fields Are In Red", &parent);
  note->setObjectName("RequiredLabel");
  QFont font = note->font();
  font.setBold(true);
  note->setFont(font);
  MarkRequired(*note);
  return note;
}

QPushButton* Button(const char* name, const char* caption, QWidget& parent) {
  auto* button = new QPushButton(caption, &parent);
  button->setObjectName(name);
  return button;
}

// Creates a named edit that is never shown. BuildShipDetailsPage clears its BackupDate at once,
// while the Data Entry edits keep their names as text until filled.
QLineEdit* HiddenEdit(const char* name, QWidget& parent) {
  auto* edit = new QLineEdit(&parent);
  edit->setObjectName(name);
  // Until a sample is loaded a hidden edit holds the text its layout gives it: its own name.
  edit->setText(name);
  edit->hide();
  return edit;
}

// Non-editable, so the user can only pick a listed item. The Historical Data engine list is a
// TDropDownList instead.
QComboBox* DropDownList(const QString& name, QWidget& parent) {
  auto* list = new QComboBox(&parent);
  list->setObjectName(name);
  list->setEditable(false);
  return list;
}

// Each view is converted with its explicit size, since a string_view need not end in a null
// character.
template <size_t N>
void AddItems(QComboBox& list, const std::array<std::string_view, N>& items) {
  for (std::string_view item : items)
    list.addItem(QString::fromUtf8(item.data(), static_cast<int>(item.size())));
}

// One row of a field group: caption, control and the unit to its right.
class TFieldGroup {
 public:
  // The box is parented to the page and the grid to the box. Qt therefore keeps both after this
  // builder object goes out of scope; the object only holds the pointers while rows are added.
  TFieldGroup(const char* title, QWidget& page)
      : box_(new QGroupBox(title, &page)), grid_(new QGridLayout(box_)) {
    grid_->setContentsMargins(6, 4, 6, 4);
    grid_->setVerticalSpacing(2);
    grid_->setHorizontalSpacing(4);
  }
  QGroupBox* Box() const { return box_; }

  QLineEdit* Edit(const QString& name, const char* caption, const char* unit, bool required) {
    auto* edit = new QLineEdit(box_);
    edit->setObjectName(name);
    edit->setFixedWidth(kFieldWidth);
    AddRow(edit, caption, unit, required);
    return edit;
  }
  // Date rows have no unit and are never marked required.
  TDatePicker* Date(const QString& name, const char* caption) {
    auto* picker = new TDatePicker(box_);
    picker->setObjectName(name);
    picker->setFixedWidth(kFieldWidth);
    AddRow(picker, caption, "", false);
    return picker;
  }
  // A caption and two controls side by side (a value and its unit list).
  void Pair(QWidget* first, QWidget* second, const char* caption, bool required) {
    auto* pair = new QWidget(box_);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The two controls were created on the page. Reparenting moves them into the row widget, so
    // they fill one grid cell together.
    first->setParent(pair);
    second->setParent(pair);
    row->addWidget(first);
    row->addWidget(second);
    AddRow(pair, caption, "", required);
  }

 private:
  // rowCount is the next free row, because rows are only appended. The caption is the control's
  // buddy, so its mnemonic moves focus there. The unit label is added even when empty, so every
  // row fills all three columns.
  void AddRow(QWidget* control, const char* caption, const char* unit, bool required) {
    int row = grid_->rowCount();
    QLabel* label = Caption(caption, required, *box_);
    label->setBuddy(control);
    grid_->addWidget(label, row, 0);
    grid_->addWidget(control, row, 1);
    grid_->addWidget(new QLabel(unit, box_), row, 2);
  }

  QGroupBox* box_;
  QGridLayout* grid_;
};

// The sample fields of the Data Entry page, or of the Historical Data page with its own names.
// Returns the layout of the page's lower right corner, under the Remarks memo, for the page's buttons.
QVBoxLayout* BuildSampleFields(QWidget& page, bool history, TSamplePageControls& c) {
  TControlNamer name(history);
  auto* page_layout = new QVBoxLayout(&page);
  page_layout->setContentsMargins(8, 6, 8, 6);
  page_layout->setSpacing(4);

  // The history page gets a TDropDownList named EngineList, which BuildHistoryPage later casts
  // back to that type. Data Entry gets a plain list named SystemList. Neither name goes through
  // TControlNamer.
  auto* top = new QHBoxLayout();
  if (history) {
    auto* list = new TDropDownList(&page);
    list->setObjectName("EngineList");
    c.EngineCombo = list;
  } else {
    c.EngineCombo = DropDownList("SystemList", page);
  }
  c.EngineCombo->setMinimumWidth(320);
  top->addWidget(Caption("Engine Designation", true, page));
  top->addWidget(c.EngineCombo);
  top->addStretch(1);
  top->addWidget(RequiredNote(page));
  page_layout->addLayout(top);

  auto* groups = new QHBoxLayout();
  TFieldGroup general("General Data", page);
  c.DateSampled = general.Date(name("DateSampled"), "Date Sampled");
  c.EngineRunningHours = general.Edit(name("EngineRunningHours"), "Engine Running Hours", "", true);
  c.DateLanded = general.Date(name("DateLanded"), "Date Landed");
  c.Port = general.Edit(name("Port"), "Port", "", false);
  // Limits the Port edit by the SampleData Port column.
  LimitEditToColumn(*c.Port, "SampleData", "Port");
  c.Humidity = general.Edit(name("Humidity"), "Inlet Air Humidity", "%", false);
  c.DripDrained = general.Edit(name("DripDrained"), "Average Drip Oil Volume", "l/day", false);
  c.WaterDrained = general.Edit(name("WaterDrained"), "Scavenge Air Water Drain ", "ton/day", false);

  TFieldGroup engine("Engine Data", page);
  c.ActualSpeed = engine.Edit(name("ActualSpeed"), "Actual Speed", "rpm", true);
  // Actual Output is a value paired with a unit list, so it is built outside Edit and joined to
  // its list by Pair.
  c.ActualOutput = new QLineEdit(&page);
  c.ActualOutput->setObjectName(name("ActualOutput"));
  c.ActualOutput->setFixedWidth(kFieldWidth - 40);
  c.ComboUnitAO = DropDownList(name("ComboUnitAO"), page);
  AddItems(*c.ComboUnitAO, kActualOutputUnitItems);
  engine.Pair(c.ActualOutput, c.ComboUnitAO, "Actual Output", true);
  c.AverageFuelOilConsumption =
      engine.Edit(name("AverageFuelOilConsumption"), "Average Fuel Oil Consumption", "MT/24h", true);
  c.CylOilFeedConsumption = engine.Edit(name("CylOilFeedConsumption"), "Cyl Oil Consumption", "l/24h", true);
  c.Temperature = engine.Edit(name("Temperature"), "Scavenge Space Temperature", "\u00b0C", false);
  c.Pressure = engine.Edit(name("Pressure"), "Scavenge Space Pressure", "Bar", false);

  TFieldGroup fuel("Fuel Data", page);
  c.Viscosity = fuel.Edit(name("Viscosity"), "Viscosity @ 50\u00b0C", "cSt", true);
  c.SulphurInFuel = fuel.Edit(name("SulphurInFuel"), "Sulphur (S) in Fuel", "%wt", true);
  c.SILevel = fuel.Edit(name("SILevel"), "Silicon (Si) Level", "ppm", true);
  c.ALLevel = fuel.Edit(name("ALLevel"), "Aluminum (Al) Level", "ppm", true);
  c.VLevel = fuel.Edit(name("VLevel"), "Vanadium (V) Level", "ppm", true);
  c.Sodium = fuel.Edit(name("Sodium"), "Sodium (Na) Level", "ppm", true);

  groups->addWidget(general.Box());
  groups->addWidget(engine.Box());
  groups->addWidget(fuel.Box());
  page_layout->addLayout(groups);

  // The lower band splits its width 3:2 between readings and Remarks, and takes the page's spare
  // height (stretch 1).
  auto* lower = new QHBoxLayout();
  auto* readings = new QVBoxLayout();
  auto* feed = new QHBoxLayout();
  c.CylOilFeedRate = new QLineEdit(&page);
  c.CylOilFeedRate->setObjectName(name("CylOilFeedRate"));
  c.CylOilFeedRate->setFixedWidth(kFieldWidth - 40);
  c.ComboUnitCOFR = DropDownList(name("ComboUnitCOFR"), page);
  AddItems(*c.ComboUnitCOFR, kCylOilFeedRateUnitItems);
  feed->addWidget(Caption("Cyl Oil Feed Rate", true, page));
  feed->addWidget(c.CylOilFeedRate);
  feed->addWidget(c.ComboUnitCOFR);
  feed->addSpacing(24);
  feed->addWidget(Caption("Measured @", false, page));
  c.actualLoad = new QRadioButton("Actual Load", &page);
  c.actualLoad->setObjectName(name("actualLoad"));
  c.MCR = new QRadioButton(history ? "100%MCR  " : "100%MCR ", &page);
  c.MCR->setObjectName(name("MCR"));
  feed->addWidget(c.actualLoad);
  feed->addWidget(c.MCR);
  feed->addStretch(1);
  readings->addLayout(feed);
  readings->addWidget(Caption("Measured Cylinder Data", false, page));
  // Allowing a minimum section size of 0 lets any column be set down to zero width.
  c.MeasuredDataGrid = new TStringGrid(kMeasuredGridColumns, kMeasuredGridFixedColumns, &page);
  c.MeasuredDataGrid->setObjectName(name("MeasuredDataGrid"));
  c.MeasuredDataGrid->verticalHeader()->setMinimumSectionSize(kMeasuredGridRowHeight);
  c.MeasuredDataGrid->verticalHeader()->setDefaultSectionSize(kMeasuredGridRowHeight);
  c.MeasuredDataGrid->horizontalHeader()->setDefaultSectionSize(kMeasuredGridDefaultWidth);
  c.MeasuredDataGrid->horizontalHeader()->setMinimumSectionSize(0);
  readings->addWidget(c.MeasuredDataGrid, 1);
  lower->addLayout(readings, 3);

  auto* remarks = new QVBoxLayout();
  remarks->addWidget(Caption("Remarks", false, page));
  c.Remarks = new QPlainTextEdit(&page);
  c.Remarks->setObjectName(name("Remarks"));
  remarks->addWidget(c.Remarks, 1);
  lower->addLayout(remarks, 2);
  page_layout->addLayout(lower, 1);

  // The button column is appended to the Remarks column after the memo, putting it in the lower
  // right corner. The memo's stretch of 1 keeps the buttons at the bottom.
  auto* buttons = new QVBoxLayout();
  remarks->addLayout(buttons);
  return buttons;
}

// Links each consecutive pair with setTabOrder, so focus follows the listed order and ends on
// last, the page's first button. N widgets need N-1 links: here the 27 fields plus last give 28
// widgets and 27 calls.
void SetSampleTabOrder(const TSamplePageControls& c, QWidget* last) {
  QWidget* order[] = {c.EngineCombo,
                      c.DateSampled,
                      c.EngineRunningHours,
                      c.DateLanded,
                      c.Port,
                      c.Humidity,
                      c.DripDrained,
                      c.WaterDrained,
                      c.ActualSpeed,
                      c.ActualOutput,
                      c.ComboUnitAO,
                      c.AverageFuelOilConsumption,
                      c.CylOilFeedConsumption,
                      c.Temperature,
                      c.Pressure,
                      c.Viscosity,
                      c.SulphurInFuel,
                      c.SILevel,
                      c.ALLevel,
                      c.VLevel,
                      c.Sodium,
                      c.CylOilFeedRate,
                      c.ComboUnitCOFR,
                      c.actualLoad,
                      c.MCR,
                      c.MeasuredDataGrid,
                      c.Remarks,
                      last};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// The leading stretch pushes the row's buttons to the right. Each call adds a new row below the
// earlier ones in the column.
QHBoxLayout* ButtonRow(QVBoxLayout& column) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  column.addLayout(row);
  return row;
}

}  // namespace

// The vessel name spans two grid columns, and the IMO number has the database button beside it,
// with a row of action buttons below. Column 3 takes the spare width, so the first three keep
// their size.
void BuildShipDetailsPage(QWidget& page, TShipDetailsControls& c) {
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(24, 12, 24, 12);
  auto* top = new QHBoxLayout();
  top->addStretch(1);
  top->addWidget(RequiredNote(page));
  layout->addLayout(top);

  auto* form = new QGridLayout();
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(10);
  c.ShipName = new QLineEdit(&page);
  c.ShipName->setObjectName("ShipName");
  c.ShipName->setMinimumWidth(360);
  LimitEditToColumn(*c.ShipName, "ShipDetails", "ShipName");
  QLabel* ship_caption = Caption("Vessel/Facility Name", true, page);
  ship_caption->setBuddy(c.ShipName);
  form->addWidget(ship_caption, 0, 0);
  form->addWidget(c.ShipName, 0, 1, 1, 2);

  c.LloydsNo = new QLineEdit(&page);
  c.LloydsNo->setObjectName("LloydsNo");
  LimitEditToColumn(*c.LloydsNo, "ShipDetails", "LloydsNo");
  c.LloydsNo->setFixedWidth(120);
  QFont bold = c.LloydsNo->font();
  bold.setBold(true);
  c.LloydsNo->setFont(bold);
  QLabel* imo_caption = Caption("IMO Number", true, page);
  imo_caption->setBuddy(c.LloydsNo);
  form->addWidget(imo_caption, 1, 0);
  form->addWidget(c.LloydsNo, 1, 1);
  c.ChangeVesselDatabase = Button("ChangeVesselDatabase", "Change Vessel Database", page);
  form->addWidget(c.ChangeVesselDatabase, 1, 2, Qt::AlignLeft);
  form->setColumnStretch(3, 1);
  // Unlike the other hidden edits, BackupDate is cleared at once, so it holds no text until a
  // vessel record fills it.
  c.BackupDate = HiddenEdit("BackupDate", page);
  c.BackupDate->clear();
  layout->addLayout(form);
  layout->addSpacing(24);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  c.CylinderOil = Button("CylinderOil", "Cylinder Oil", page);
  c.EngineSpecification = Button("EngineSpecification", "Engine Specifications", page);
  c.ConfigureCylinderOil = Button("ConfigureCylinderOil", "Configure Cylinder Oil", page);
  // "Add" and "Update" lie on top of each other; one of them is visible.
  c.cmdShipDetailsAdd = Button("cmdShipDetailsAdd", "Add", page);
  c.cmdShipDetailsSave = Button("cmdShipDetailsSave", "Update", page);
  // Both Add and Update go into the row. The tests show Add visible with no vessel record and
  // Update when one exists.
  for (QPushButton* button : {c.CylinderOil, c.EngineSpecification, c.ConfigureCylinderOil,
                              c.cmdShipDetailsAdd, c.cmdShipDetailsSave}) {
    button->setMinimumSize(150, 32);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addStretch(1);
  // Only the first three controls get an explicit tab order; the buttons keep the default order.
  QWidget::setTabOrder(c.ShipName, c.LloydsNo);
  QWidget::setTabOrder(c.LloydsNo, c.ChangeVesselDatabase);
}

void BuildEntryPage(QWidget& page, TEntryPageControls& c) {
  QVBoxLayout* corner = BuildSampleFields(page, false, c.Fields);
  QHBoxLayout* row = ButtonRow(*corner);
  c.Add = Button("Add", "Add", page);
  c.Add->setMinimumWidth(110);
  row->addWidget(c.Add);
  // Under the Remarks memo, out of sight.
  c.cmdMeasuredData = Button("cmdMeasuredData", "Measured Cylinder Data", page);
  // Starts disabled as well as hidden, so it cannot be triggered until enabled.
  c.cmdMeasuredData->setEnabled(false);
  c.cmdSearch = Button("cmdSearch", "Search", page);
  c.cmdExtract = Button("cmdExtract", "Data Sheet/Extract", page);
  for (QPushButton* hidden : {c.cmdMeasuredData, c.cmdSearch, c.cmdExtract}) hidden->hide();
  // Until a sample is loaded, these edits hold their own names as text, as set by HiddenEdit.
  c.txtSampleID = HiddenEdit("txtSampleID", page);
  c.txtEngineID = HiddenEdit("txtEngineID", page);
  c.txtCylOilFeedRate = HiddenEdit("txtCylOilFeedRate", page);
  c.txtCOFRUnit = HiddenEdit("txtCOFRUnit", page);
  // Tab order runs through the sample fields and ends on Add.
  SetSampleTabOrder(c.Fields, c.Add);
}

void BuildHistoryPage(QWidget& page, THistoryPageControls& c) {
  QVBoxLayout* corner = BuildSampleFields(page, true, c.Fields);
  // The cast is valid only because BuildSampleFields creates a TDropDownList when history is true.
  // Changing that branch would break it.
  c.EngineList = static_cast<TDropDownList*>(c.Fields.EngineCombo);
  // Two button rows go under Remarks: record actions first, then the data sheet and the export.
  QHBoxLayout* first = ButtonRow(*corner);
  c.Update = Button("Update", "Update", page);
  c.Delete = Button("Delete", "Delete", page);
  c.ResetHistory = Button("ResetHistory", "Reset", page);
  QHBoxLayout* second = ButtonRow(*corner);
  c.EngineDataSheet = Button("EngineDataSheet", "Engine Data Sheet", page);
  c.Export = Button("Export", "Export to Excel", page);
  for (QPushButton* button : {c.Update, c.Delete, c.ResetHistory}) first->addWidget(button);
  for (QPushButton* button : {c.EngineDataSheet, c.Export}) second->addWidget(button);
  SetSampleTabOrder(c.Fields, c.Update);
}

void BuildChartingPage(QWidget& page, TChartingControls& c) {
  auto* layout = new QHBoxLayout(&page);
  layout->setContentsMargins(8, 6, 8, 6);
  auto* choices = new QVBoxLayout();
  choices->setSpacing(3);
  // Each choice stacks its caption above its control, with the caption as buddy, so the mnemonic
  // focuses the control.
  auto add_choice = [&](const char* caption, bool required, QWidget* control) {
    QLabel* label = Caption(caption, required, page);
    label->setBuddy(control);
    choices->addWidget(label);
    choices->addWidget(control);
  };
  // Starts empty; FillEngineLists adds the engines together with the Data Entry list.
  c.ComboEquip = DropDownList("ComboEquip", page);
  add_choice("Engine Designation", false, c.ComboEquip);
  c.ComboXAxis = DropDownList("ComboXAxis", page);
  // Both axis lists start with "Select One", so index 0 means no axis has been chosen, as in the
  // engine lists. Only the X axis offers running hours.
  for (const char* item :
       {"Select One", "Engine Running Hours", "Iron (ppm)", "BN (mg KOH/g)", "Water (%wt)"})
    c.ComboXAxis->addItem(item);
  add_choice("X-AXIS", true, c.ComboXAxis);
  c.ComboYAxis = DropDownList("ComboYAxis", page);
  for (const char* item : {"Select One", "Iron (ppm)", "BN (mg KOH/g)", "Water (%wt)"})
    c.ComboYAxis->addItem(item);
  add_choice("Y-AXIS", true, c.ComboYAxis);
  c.ChartDateFrom = new TDatePicker(&page);
  c.ChartDateFrom->setObjectName("ChartDateFrom");
  add_choice("Date Sample From", false, c.ChartDateFrom);
  c.ChartDateTo = new TDatePicker(&page);
  c.ChartDateTo->setObjectName("ChartDateTo");
  add_choice("Date Sample To", false, c.ChartDateTo);
  choices->addSpacing(12);
  c.DrawChart = Button("DrawChart", "Draw Chart", page);
  c.SaveChart = Button("SaveChart", "Save Chart", page);
  choices->addWidget(c.DrawChart);
  choices->addWidget(c.SaveChart);
  choices->addStretch(1);
  auto* choices_box = new QWidget(&page);
  choices_box->setLayout(choices);
  // The fixed width keeps the choices column narrow while the chart side takes the stretch.
  choices_box->setFixedWidth(220);
  layout->addWidget(choices_box);

  auto* right = new QVBoxLayout();
  auto* note_row = new QHBoxLayout();
  note_row->addStretch(1);
  note_row->addWidget(RequiredNote(page));
  right->addLayout(note_row);
  // The chart sits in the right column under the required-fields note, with spare height below it.
  c.Chart = CreateTrendChart(&page);
  right->addWidget(c.Chart);
  right->addStretch(1);
  layout->addLayout(right, 1);
}

// Returns the read-only memo to the caller. Its vertical scroll bar is always shown, even when the
// text fits.
QPlainTextEdit* BuildTermsPage(QWidget& page) {
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(24, 12, 24, 12);
  auto* heading = new QLabel("Terms and Conditions of Use", &page);
  QFont font = heading->font();
  font.setBold(true);
  font.setPixelSize(16);
  heading->setFont(font);
  layout->addWidget(heading);
  auto* memo = new QPlainTextEdit(&page);
  memo->setObjectName("Memo1");
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setPlainText(
      "KORVEX Onboard Software records the condition of engine cylinders from the analysis of drained "
      "cylinder oil. By using it you agree to the following terms.\n\n"
      "1. The program helps the crew to follow trends. It does not replace the engine maker's instructions, "
      "the inspection of the cylinder units or the advice of the oil supplier.\n\n"
      "2. The readings, alarm levels and remarks are entered by the crew. Their correctness is the "
      "responsibility of the vessel's operator.\n\n"
      "3. Keep a backup of the vessel database. The program offers one each time it closes.\n\n"
      "4. The program is provided as it is, without any warranty. In no event shall its makers be liable "
      "for any damage arising from its use.\n\n"
      "5. The program may be used on board the vessels and at the shore facilities of the operator that "
      "received it. It may not be sold or passed on to third parties.");
  layout->addWidget(memo, 1);
  return memo;
}

// Static text only: a bold heading, then one word-wrapped label per paragraph, pushed to the top
// by the closing stretch.
void BuildContactPage(QWidget& page) {
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(24, 18, 24, 12);
  layout->setSpacing(10);
  auto* heading = new QLabel("Contacts", &page);
  QFont font = heading->font();
  font.setBold(true);
  font.setPixelSize(16);
  heading->setFont(font);
  layout->addWidget(heading);
  for (const char* text : {"For questions on the program, the samples or their results, contact your "
                           "company's technical superintendent.",
                           "Send the drip-oil samples together with the printed Engine Data Sheet of each "
                           "sample (Historical Data page, \"Engine Data Sheet\").",
                           "Attach the Excel extract (\"Export to Excel\") and the saved trend charts when "
                           "you report by e-mail."}) {
    auto* label = new QLabel(text, &page);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch(1);
}

}  // namespace app
