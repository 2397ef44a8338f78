/*
 * Builds the main window's widgets and connects each signal through the guard. Start-up runs in
 * two steps. FormCreate, run from the constructor, opens the vessel database and shows the vessel
 * record. FormShow, run on the first show made by the program, hands the database name to the
 * other forms and fills dates, engine lists and grids. Page changes made by code go through
 * SelectPage with signals blocked, so PageControl1Change runs only for the person's own choices.
 * Each status text goes to the status bar label and, when one is set, to the listener.
 */
#include "app/main/main_form.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QPainter>
#include <QtGui/QShowEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QVBoxLayout>
#include <utility>

#include "app/current_time.h"
#include "app/data_folder.h"
#include "app/date_picker.h"
#include "app/dialogs/cylinder_oil_form.h"
#include "app/dialogs/engine_details_form.h"
#include "app/dialogs/measured_data_form.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/dialogs/unit_oils_form.h"
#include "app/drop_down_list.h"
#include "app/handler_guard.h"
#include "app/main/main_form_components.h"
#include "app/main/page_control.h"
#include "app/main/window_frame.h"
#include "app/prompts.h"
#include "app/string_grid.h"
#include "app/text_tests.h"
#include "app/window_placement.h"
#include "app/window_style.h"

namespace app {
namespace {

// This is the client size that setFixedSize pins the window to, so the window cannot be resized.
constexpr int kClientWidth = 1022;
constexpr int kClientHeight = 721;

// In the order ResetMeasuredGrid sets them: 0, 2, 1, 3, 4, 5, 6.
constexpr TGridColumn kMeasuredColumns[] = {
    {0, "Unit", 50},         {2, "Product Id", 0},   {1, "Cylinder Oil", 150},     {3, "Iron (ppm)", 70},
    {4, "BN (mgKOH/g)", 70}, {5, "Water (%wt)", 70}, {6, "Cyl Oil Feed Rate", 90},
};

// Captions and object names are both indexed by TMainPage. The extra spaces in two captions are
// part of the text shown on the tabs.
const char* const kPageCaptions[] = {"Engine Detail", "Data Entry",           "Historical  Data",
                                     "Charting",      "Terms and Conditions", " Contacts"};
const char* const kPageNames[] = {"ShipDetails", "InputData", "HistoryData", "Charting", "Terms", "Contact"};

}  // namespace

// components_ is made in the initializer list, so FormCreate, which runs last, finds the database
// components. A throw from FormCreate is shown, and construction still completes.
TFormMain::TFormMain(TPrompts& prompts, std::filesystem::path data_folder, QWidget* parent)
    : QMainWindow(parent),
      prompts_(prompts),
      data_folder_(std::move(data_folder)),
      components_(std::make_unique<TMainFormComponents>(kShipDatabaseName)) {
  BuildWindow();
  ConnectHandlers();
  RunGuarded(prompts_, [this] { FormCreate(); });
}

TFormMain::~TFormMain() = default;

void TFormMain::BuildWindow() {
  setObjectName("FormMain");
  setWindowTitle(kApplicationTitle);
  setFixedSize(kClientWidth, kClientHeight);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* client = new QWidget(this);
  PaintBackground(*client);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The header is centred horizontally and takes no stretch; the page control below takes all
  // spare height.
  layout->addWidget(CreateHeader(*client), 0, Qt::AlignHCenter);

  page_control_ = new TPageControl(client);
  page_control_->setObjectName("PageControl1");
  QFont tab_font = page_control_->font();
  tab_font.setBold(true);
  tab_font.setPixelSize(13);
  page_control_->tabBar()->setFont(tab_font);
  page_control_->tabBar()->setMouseTracking(true);
  // The six pages are made blank first, so the builders below can reach each one by its TMainPage
  // index through widget().
  for (int index = 0; index < 6; ++index) {
    auto* page = new QWidget();
    page->setObjectName(kPageNames[index]);
    PaintBackground(*page);
    page_control_->addTab(page, kPageCaptions[index]);
  }
  BuildShipDetailsPage(*page_control_->widget(pgEngineDetail), ship_details_);
  BuildEntryPage(*page_control_->widget(pgDataEntry), entry_);
  BuildHistoryPage(*page_control_->widget(pgHistoricalData), history_);
  BuildChartingPage(*page_control_->widget(pgCharting), charting_);
  // The terms memo is kept because the Terms page moves focus to it.
  memo1_ = BuildTermsPage(*page_control_->widget(pgTerms));
  BuildContactPage(*page_control_->widget(pgContacts));
  layout->addWidget(page_control_, 1);

  auto* status_bar = new QStatusBar(client);
  status_bar->setObjectName("StatusBar1");
  status_bar->setSizeGripEnabled(false);
  status_bar->setStyleSheet("QStatusBar { background: #f0f0f0; border-top: 1px solid #a0a0a0; }");
  status_text_ = new QLabel("Page index: 0", status_bar);
  status_text_->setObjectName("StatusBar1Text");
  // A stretch of 1 lets the status label fill the whole width of the bar.
  status_bar->addPermanentWidget(status_text_, 1);
  layout->addWidget(status_bar);
  layout->addWidget(CreateFooter(*client), 0, Qt::AlignHCenter);
  setCentralWidget(client);
}

void TFormMain::ConnectHandlers() {
  // The tab painter is a callback rather than a Qt signal, so it calls RunGuarded directly instead
  // of going through Guard.
  page_control_->SetOnDrawTab([this](QPainter& painter, int index, const QRect& rect) {
    RunGuarded(prompts_, [&] { PageControl1DrawTab(painter, index, rect); });
  });
  connect(page_control_, &QTabWidget::currentChanged, this,
          Guard(prompts_, [this] { PageControl1Change(); }));
  connect(ship_details_.CylinderOil, &QPushButton::clicked, this,
          Guard(prompts_, [this] { cmdCylinderOilClick(); }));
  connect(ship_details_.EngineSpecification, &QPushButton::clicked, this,
          Guard(prompts_, [this] { cmdEngineDetailsClick(); }));
  connect(ship_details_.ConfigureCylinderOil, &QPushButton::clicked, this,
          Guard(prompts_, [this] { Button2Click(); }));
  connect(entry_.cmdExtract, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdExtractClick(); }));
  // Add and Save share one handler, and ShowVesselRecord makes only one of the two visible at a
  // time.
  for (QPushButton* button : {ship_details_.cmdShipDetailsAdd, ship_details_.cmdShipDetailsSave})
    connect(button, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdShipDetailsAddClick(); }));
  connect(ship_details_.ChangeVesselDatabase, &QPushButton::clicked, this,
          Guard(prompts_, [this] { ChangeDatabaseClick(); }));
  ConnectSampleHandlers();
  ConnectChartHandlers();
  ConnectReportHandlers();
}

void TFormMain::FormCreate() {
  ship_database_name_ = kShipDatabaseName;
  SetStatusText("Opening Database...");
  // The default database path is taken relative to the program's data folder.
  ship_database_file_ = data_folder_ / DefaultDatabasePath;
  // When OpenShipDatabase returns false, the rest of start-up is skipped and PasswordDeclined
  // reports it. If it throws instead, the flag stays false, the status text is left at "Opening
  // Database...", and the constructor's guard shows the error.
  password_declined_ = !OpenShipDatabase();
  if (password_declined_) return;
  ResetChartCombos();
  ShowVesselRecord(LoadVesselRecord());
  SetStatusText("");
}

void TFormMain::ShowVesselRecord(const std::optional<vessel::TVesselRecord>& record) {
  // With a record, the person lands on Data Entry and is offered Save. Without one, they land on
  // Engine Detail and are offered Add, to create the record first.
  if (record) {
    SetStatusText("Loading Ship Details...");
    ship_details_.ShipName->setText(QString::fromStdString(record->ShipName));
    ship_details_.LloydsNo->setText(QString::fromStdString(record->LloydsNo));
    ship_details_.BackupDate->setText(QString::fromStdString(record->BackupDate));
    // SelectPage blocks signals, so the Data Entry page is not reset or refilled by this
    // selection.
    SelectPage(pgDataEntry);
  } else {
    SelectPage(pgEngineDetail);
  }
  ship_details_.cmdShipDetailsSave->setVisible(record.has_value());
  ship_details_.cmdShipDetailsAdd->setVisible(!record.has_value());
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show made by the program goes on. Spontaneous shows sent by the window system,
  // and every later show, return here.
  if (form_shown_ || event->spontaneous()) return;
  form_shown_ = true;
  // The first show comes before the window system maps the window: it opens where it is put.
  CentreOnScreen(*this);
  // A failure in FormShow is shown and recorded instead of raised, so the caller can read
  // FormShowFailed and end the program.
  form_show_failed_ = !RunGuarded(prompts_, [this] { FormShow(); });
}

void TFormMain::FormShow() {
  for (TVesselForm* form :
       std::initializer_list<TVesselForm*>{forms_.CylinderOil, forms_.EngineDetails, forms_.UnitOils,
                                           forms_.MeasuredData, forms_.SearchEngineData}) {
    // Null entries are skipped, so FormShow still runs when SetForms has not handed over some of
    // the forms.
    if (form != nullptr) form->SetDatabaseName(ship_database_name_);
  }
  if (forms_.EngineDetails != nullptr) forms_.EngineDetails->SetDatabase(ShipDB());
  rtl::TDateTime now = CurrentDateTime();
  entry_.Fields.DateSampled->SetDate(now);
  history_.Fields.DateSampled->SetDate(now);
  {
    // Signals are blocked while EngineList is rebuilt, so it emits no change until it holds only
    // "Select One" at index 0.
    QSignalBlocker blocker(history_.EngineList);
    history_.EngineList->clear();
    history_.EngineList->addItem("Select One");
    history_.EngineList->setCurrentIndex(0);
  }
  FillEngineLists();
  ResetMeasuredGrid(*entry_.Fields.MeasuredDataGrid);
  ResetMeasuredGrid(*history_.Fields.MeasuredDataGrid);
}

void TFormMain::PageControl1Change() {
  switch (PageIndex()) {
    case pgEngineDetail:
      MoveFocus(ship_details_.ShipName);
      break;
    // Data Entry is cleared each time it is chosen, and its engine list is refilled so that
    // engines added since the last visit appear.
    case pgDataEntry:
      SetStatusText("");
      ResetEntryPage();
      FillEngineList(*entry_.Fields.EngineCombo);
      entry_.Fields.EngineCombo->setCurrentIndex(0);
      MoveFocus(entry_.Fields.EngineCombo);
      break;
    case pgHistoricalData:
      SetStatusText("");
      // Index 0 is "Select One", so a sample is loaded only when a real item is chosen. That
      // item's data is passed on as the sample id.
      if (history_.EngineList->currentIndex() > 0)
        LoadSampleIntoHistory(history_.EngineList->currentData().toInt());
      MoveFocus(history_.EngineList);
      break;
    case pgCharting:
      SetStatusText("");
      RefillChartEngineList();
      MoveFocus(charting_.ComboEquip);
      break;
    case pgTerms:
      MoveFocus(memo1_);
      break;
    // This covers Contacts, which needs nothing when chosen.
    default:
      break;
  }
}

void TFormMain::RefillChartEngineList() {
  // An engine added since the last fill can be charted at once, and the engine chosen stays
  // chosen while it is listed.
  QComboBox& list = *charting_.ComboEquip;
  // Index 0, "Select One", is remembered as no choice, so in that case the list always goes back
  // to 0.
  QVariant chosen = list.currentIndex() > 0 ? list.currentData() : QVariant();
  // Blocking keeps the refill and the reselection below from firing change handlers for the
  // intermediate indexes.
  QSignalBlocker blocker(&list);
  FillEngineList(list);
  // For example, if engine 7 was chosen at index 3 and a new engine sorts before it, findData
  // finds 7 at index 4. If 7 is no longer listed, findData gives -1 and the list returns to
  // "Select One".
  int index = chosen.isValid() ? list.findData(chosen) : -1;
  list.setCurrentIndex(index > 0 ? index : 0);
}

void TFormMain::PageControl1DrawTab(QPainter& painter, int index, const QRect& rect) {
  // The tab rectangle is filled first, so the caption is drawn in black, in the tab bar's bold
  // 13-pixel font, on the form's background colour.
  painter.setBrush(kFormBackground);
  painter.setPen(kFormBackground);
  painter.drawRect(rect);
  painter.setPen(Qt::black);
  painter.setFont(page_control_->tabBar()->font());
  painter.drawText(rect.adjusted(4, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, page_control_->tabText(index));
}

void TFormMain::ResetMeasuredGrid(TStringGrid& grid) {
  // Every measured grid gets the same seven columns, set in the order of kMeasuredColumns.
  ResetGridColumns(grid, kMeasuredColumns);
}

void TFormMain::ResetEntryPage() {
  TSamplePageControls& c = entry_.Fields;
  // Unlike ResetHistoryPage, this also resets the engine choice and clears the two feed-rate
  // helper edits.
  c.EngineCombo->setCurrentIndex(0);
  entry_.txtCylOilFeedRate->clear();
  entry_.txtCOFRUnit->clear();
  for (QLineEdit* edit : {c.Port, c.EngineRunningHours, c.ActualSpeed, c.ActualOutput}) edit->clear();
  c.ComboUnitAO->setCurrentIndex(0);
  c.Remarks->clear();
  for (QLineEdit* edit :
       {c.SulphurInFuel, c.ALLevel, c.SILevel, c.VLevel, c.Viscosity, c.Sodium, c.AverageFuelOilConsumption,
        c.CylOilFeedConsumption, c.Pressure, c.Temperature, c.Humidity, c.WaterDrained, c.DripDrained})
    edit->clear();
  // The sample date is set to now and the landed date is left blank, so a new entry starts dated
  // today.
  c.DateSampled->SetDate(CurrentDateTime());
  c.DateLanded->SetText("");
  c.CylOilFeedRate->clear();
  c.ComboUnitCOFR->setCurrentIndex(0);
  ResetMeasuredGrid(*c.MeasuredDataGrid);
}

void TFormMain::ResetHistoryPage() {
  // The history page's engine choice is left as it is; only the sample fields and the grid are
  // cleared.
  TSamplePageControls& c = history_.Fields;
  c.Port->clear();
  c.DateSampled->SetDate(CurrentDateTime());
  c.DateLanded->SetText("");
  for (QLineEdit* edit : {c.EngineRunningHours, c.ActualSpeed, c.ActualOutput}) edit->clear();
  c.ComboUnitAO->setCurrentIndex(0);
  for (QLineEdit* edit :
       {c.SulphurInFuel, c.ALLevel, c.SILevel, c.VLevel, c.Viscosity, c.Sodium, c.AverageFuelOilConsumption,
        c.CylOilFeedConsumption, c.Pressure, c.Temperature, c.Humidity, c.WaterDrained, c.DripDrained})
    edit->clear();
  c.Remarks->clear();
  c.CylOilFeedRate->clear();
  c.ComboUnitCOFR->setCurrentIndex(0);
  ResetMeasuredGrid(*c.MeasuredDataGrid);
}

void TFormMain::ResetChartCombos() {
  for (QComboBox* list : {charting_.ComboEquip, charting_.ComboXAxis, charting_.ComboYAxis}) {
    // Each list is blocked while it goes back to item 0, so no chart handler runs for the reset.
    QSignalBlocker blocker(list);
    list->setCurrentIndex(0);
  }
}

bool TFormMain::IsDateText(std::string_view text) {
  // The app:: qualification reaches the free function, because an unqualified call here would find
  // this static member and call itself.
  return app::IsDateText(text);
}

void TFormMain::cmdCylinderOilClick() {
  // This requires SetForms to have handed over the cylinder oil form, since the pointer is
  // dereferenced without a check.
  prompts_.ShowModal(*forms_.CylinderOil);
}

void TFormMain::cmdEngineDetailsClick() {
  prompts_.ShowModal(*forms_.EngineDetails);
}

void TFormMain::Button2Click() {
  prompts_.ShowModal(*forms_.UnitOils);
}

void TFormMain::cmdMeasuredDataResetClick() {
  ResetEntryPage();
}

void TFormMain::Button1Click() {
  // Shows the name the forms use for the vessel database, which is not the file path.
  prompts_.ShowMessage(ship_database_name_);
}

void TFormMain::FormHelp() {
  prompts_.ShowMessage("HELP", "Message");
}

void TFormMain::SelectPage(int index) {
  // Blocking currentChanged is how a page selected by code avoids running PageControl1Change.
  QSignalBlocker blocker(page_control_);
  page_control_->setCurrentIndex(index);
}

int TFormMain::PageIndex() const {
  return page_control_->currentIndex();
}

void TFormMain::SetStatusText(const std::string& text) {
  status_text_->setText(QString::fromStdString(text));
  // The listener hears every text as it is set, including the empty texts that clear the bar.
  if (on_status_text_) on_status_text_(text);
}

std::string TFormMain::StatusText() const {
  return status_text_->text().toStdString();
}

void TFormMain::SetStatusTextRed() {
  QPalette palette = status_text_->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  status_text_->setPalette(palette);
}

void TFormMain::MoveFocus(QWidget* target) {
  // Focus moves go through the prompts rather than straight to Qt, and the target must not be
  // null.
  prompts_.MoveFocus(*target);
}

}  // namespace app
