#pragma once
// The controls of the main window's pages, made and laid out by the functions below. Every control
// carries its control name as its objectName, by which the handlers and the tests find it; the
// Historical Data page repeats the Data Entry page's sample fields with "History" before each name.

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace app {

class TDatePicker;
class TDropDownList;
class TStringGrid;
class TTrendChart;

// Page "Engine Detail" (ShipDetails).
struct TShipDetailsControls {
  QLineEdit* ShipName = nullptr;
  QLineEdit* LloydsNo = nullptr;
  QLineEdit* BackupDate = nullptr;
  QPushButton* ChangeVesselDatabase = nullptr;
  QPushButton* CylinderOil = nullptr;
  QPushButton* EngineSpecification = nullptr;
  QPushButton* ConfigureCylinderOil = nullptr;
  QPushButton* cmdShipDetailsAdd = nullptr;
  QPushButton* cmdShipDetailsSave = nullptr;
};

// The sample fields that the Data Entry and Historical Data pages share, in tab order.
struct TSamplePageControls {
  QComboBox* EngineCombo = nullptr;  // SystemList on Data Entry, EngineList on Historical Data
  TDatePicker* DateSampled = nullptr;
  QLineEdit* EngineRunningHours = nullptr;
  TDatePicker* DateLanded = nullptr;
  QLineEdit* Port = nullptr;
  QLineEdit* Humidity = nullptr;
  QLineEdit* DripDrained = nullptr;
  QLineEdit* WaterDrained = nullptr;
  QLineEdit* ActualSpeed = nullptr;
  QLineEdit* ActualOutput = nullptr;
  QComboBox* ComboUnitAO = nullptr;
  QLineEdit* AverageFuelOilConsumption = nullptr;
  QLineEdit* CylOilFeedConsumption = nullptr;
  QLineEdit* Temperature = nullptr;
  QLineEdit* Pressure = nullptr;
  QLineEdit* Viscosity = nullptr;
  QLineEdit* SulphurInFuel = nullptr;
  QLineEdit* SILevel = nullptr;
  QLineEdit* ALLevel = nullptr;
  QLineEdit* VLevel = nullptr;
  QLineEdit* Sodium = nullptr;
  QLineEdit* CylOilFeedRate = nullptr;
  QComboBox* ComboUnitCOFR = nullptr;
  QRadioButton* actualLoad = nullptr;
  QRadioButton* MCR = nullptr;
  TStringGrid* MeasuredDataGrid = nullptr;
  QPlainTextEdit* Remarks = nullptr;
};

// Page "Data Entry" (InputData): the sample fields, the "Add" button and, under the Remarks memo
// and so out of sight, three buttons and the four hidden edits that hold the identity of the
// sample the Historical Data page shows.
struct TEntryPageControls {
  TSamplePageControls Fields;
  QPushButton* Add = nullptr;
  QPushButton* cmdMeasuredData = nullptr;
  QPushButton* cmdSearch = nullptr;
  QPushButton* cmdExtract = nullptr;
  QLineEdit* txtSampleID = nullptr;
  QLineEdit* txtEngineID = nullptr;
  QLineEdit* txtCylOilFeedRate = nullptr;
  QLineEdit* txtCOFRUnit = nullptr;
};

// Page "Historical  Data" (HistoryData).
struct THistoryPageControls {
  TSamplePageControls Fields;
  TDropDownList* EngineList = nullptr;
  QPushButton* Update = nullptr;
  QPushButton* Delete = nullptr;
  QPushButton* ResetHistory = nullptr;
  QPushButton* EngineDataSheet = nullptr;
  QPushButton* Export = nullptr;
};

// Page "Charting" (Charting).
struct TChartingControls {
  QComboBox* ComboEquip = nullptr;
  QComboBox* ComboXAxis = nullptr;
  QComboBox* ComboYAxis = nullptr;
  TDatePicker* ChartDateFrom = nullptr;
  TDatePicker* ChartDateTo = nullptr;
  TTrendChart* Chart = nullptr;
  QPushButton* DrawChart = nullptr;
  QPushButton* SaveChart = nullptr;
};

void BuildShipDetailsPage(QWidget& page, TShipDetailsControls& controls);
void BuildEntryPage(QWidget& page, TEntryPageControls& controls);
void BuildHistoryPage(QWidget& page, THistoryPageControls& controls);
void BuildChartingPage(QWidget& page, TChartingControls& controls);
// Page "Terms and Conditions" (Terms): a heading and the memo Memo1.
QPlainTextEdit* BuildTermsPage(QWidget& page);
// Page " Contacts" (Contact): labels only.
void BuildContactPage(QWidget& page);

}  // namespace app
