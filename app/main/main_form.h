#pragma once
// TFormMain: the main window. It opens the vessel database at creation, holds the components that
// every other form reaches by the database name "ShipData", and carries six pages: "Engine Detail"
// (the vessel record and the buttons to the master-data dialogs), "Data Entry", "Historical  Data",
// "Charting", "Terms and Conditions" and " Contacts".
//
// Every handler runs under the guard of app/handler_guard.h, and every message, modal run and
// focus move goes through the prompts it is given. Pages selected by code run no handler; the
// page flow (PageControl1Change) runs only when the user chooses a page.

#include <QtWidgets/QMainWindow>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main/main_form_layout.h"
#include "app/vessel/sample_store.h"
#include "app/vessel/vessel_record.h"

class QLabel;
class QPainter;
class QRect;
class QCloseEvent;
class QShowEvent;

namespace qvx {
class TQVXDatabase;
class TQVXQuery;
class TQVXTable;
}  // namespace qvx

namespace app {

class TPageControl;
class TPrompts;
class TFormSearchEngineData;
class TFormEngineDetails;
class TFormCylinderOil;
class TFormMeasuredData;
class TFormUnitOils;
class TFormDataSheet;
struct TMainFormComponents;

// The six other forms, borrowed from the main routine, which owns them.
struct TVesselForms {
  TFormSearchEngineData* SearchEngineData = nullptr;
  TFormEngineDetails* EngineDetails = nullptr;
  TFormCylinderOil* CylinderOil = nullptr;
  TFormMeasuredData* MeasuredData = nullptr;
  TFormUnitOils* UnitOils = nullptr;
  TFormDataSheet* DataSheet = nullptr;
};

// The pages by their index.
enum TMainPage : int {
  pgEngineDetail = 0,
  pgDataEntry = 1,
  pgHistoricalData = 2,
  pgCharting = 3,
  pgTerms = 4,
  pgContacts = 5,
};

inline constexpr const char* kApplicationTitle = "KORVEX Onboard Software";
// The name under which every form finds the vessel database, whichever file is open.
inline constexpr const char* kShipDatabaseName = "ShipData";

class TFormMain final : public QMainWindow {
 public:
  // Lays the window out and runs FormCreate under the guard: a failure there is shown and the
  // window is still made. data_folder is the program's folder (the default database lies in its
  // "Data" folder).
  TFormMain(TPrompts& prompts, std::filesystem::path data_folder, QWidget* parent = nullptr);
  ~TFormMain() override;
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  // Hands over the six other forms once they are made.
  void SetForms(const TVesselForms& forms) { forms_ = forms; }

  // Start-up and first display.
  void FormCreate();
  void FormShow();
  // The page flow: runs when the user chooses a page.
  void PageControl1Change();
  // Draws one tab: its rectangle in the form's background colour and its caption at left + 4, top + 4.
  void PageControl1DrawTab(QPainter& painter, int index, const QRect& rect);

  // Clearing the pages and the grids.
  void ResetMeasuredGrid(TStringGrid& grid);
  void ResetEntryPage();
  void ResetHistoryPage();
  void ResetChartCombos();
  // The short-date test of typed text (rtl's FormatSettings).
  static bool IsDateText(std::string_view text);

  // Buttons and published handlers that need no database.
  void cmdCylinderOilClick();
  void cmdEngineDetailsClick();
  void Button2Click();
  void cmdMeasuredDataResetClick();
  void cmdExtractClick() {}
  void Button1Click();
  void FormHelp();

  // ---- The vessel record, the backup at close and the change of vessel database file
  // (main_form_vessel.cpp) ----
  // Saves the vessel record (OnClick of both "Add" and "Update").
  void cmdShipDetailsAddClick();
  // The backup question and, on Yes, the backup; true when the window may close. A failing backup
  // raises, and the window stays open.
  bool FormClose();
  void ChangeDatabaseClick();
  // Hears every status text as it is set, so that the texts of one operation can be followed in order.
  void SetOnStatusText(std::function<void(const std::string&)> handler) {
    on_status_text_ = std::move(handler);
  }

  // Data side (main_form_data.cpp): opening the vessel database, the vessel record and the lists.
  // Opens ShipDB on ShipDatabaseFile(), asking for its password when the file has one; a missing
  // default database is first built with the six tables, any other missing file raises the
  // engine's error. ShipEngine opens and stays open. False, with nothing open, when the person
  // cancelled the password prompt.
  bool OpenShipDatabase();
  // The first record of ShipDetails, read through DBTable, which is closed again afterwards.
  std::optional<vessel::TVesselRecord> LoadVesselRecord();
  // "Select One", then the engines ordered by designation, each carrying its EngineID.
  void FillEngineList(QComboBox& list);
  // SystemList and ComboEquip in one pass over the engines, item 0 selected in both.
  void FillEngineLists();
  // "Select One", then one item per sample, newest first, carrying its SampleID; item 0 selected.
  void RefillSampleList();
  void LoadSampleIntoHistory(int sample_id);
  // The database components the window owns (main_form_components.h).
  qvx::TQVXDatabase* ShipDB() const;
  qvx::TQVXDatabase& BackupDB() const;
  qvx::TQVXTable& DBTable() const;
  qvx::TQVXTable& ShipEngine() const;
  qvx::TQVXTable& SampleData() const;
  qvx::TQVXTable& MeasuredData() const;
  qvx::TQVXQuery& Query() const;
  const std::filesystem::path& ShipDatabaseFile() const { return ship_database_file_; }
  // True when FormShow failed at the first show: the program then ends instead of running.
  bool FormShowFailed() const { return form_show_failed_; }
  // True when the person cancelled the password prompt of the start-up open: with no vessel
  // database open the program ends without showing the window.
  bool PasswordDeclined() const { return password_declined_; }

  // Charting page (main_form_chart.cpp): the trend chart of the chosen engine, the alarm lines
  // painted over it after every paint, and Save Chart.
  void cmdDrawChartClick();
  void cmdPrintChartClick();
  void ChartAfterDraw(QPainter& painter);
  // Moves ShipEngine to its first record, then on until the record's EngineID is engine_id; false,
  // with the table at its end, when no record has it.
  bool LocateEngine(int engine_id);

  // Selects a page by code: no handler runs.
  void SelectPage(int index);
  int PageIndex() const;
  TPageControl& PageControl1() const { return *page_control_; }

  void SetStatusText(const std::string& text);
  std::string StatusText() const;
  // Turns the status text red for the rest of the run.
  void SetStatusTextRed();

  const TShipDetailsControls& ShipDetails() const { return ship_details_; }
  const TEntryPageControls& Entry() const { return entry_; }
  const THistoryPageControls& History() const { return history_; }
  const TChartingControls& Charting() const { return charting_; }

  // ---- Samples: entry, adding, history, update, delete and the measured-data popup
  // (main_form_samples.cpp) ----
  // SystemList's OnSelect: the unit rows of the chosen engine.
  void cmdLoadMeasureGrid();
  // CylOilFeedRate's OnChange: the feed rate into every unit row.
  void CylOilFeedRateChange();
  bool ValidateEntryPage();
  void cmdMeasuredDataAddClick();
  // The search dialog (cmdSearch, EngineList's drop-down), then the chosen sample.
  void cmdSearchClick();
  // EngineList's OnSelect and Reset: the sample last chosen in the search dialog, again.
  void cmdLoadHistoryData();
  void SelectHistoryFeedRateUnit();
  bool ValidateHistoryPage();
  void cmdMeasuredDataUpdateClick();
  void cmdDeleteclickClick();
  void cmdMeasuredDataClick();
  // Unbound: the popup's Save button is captioned "Save" again, and the entry page is cleared.
  void RadioMeasuredDataAddClick();
  // The hidden edits that hold the identity of the sample the history page shows.
  std::string ShownSampleID() const;

  // ---- Reports of the history page (main_form_reports.cpp) ----
  // "Engine Data Sheet": the sheet of the sample last chosen in the search dialog, in the preview.
  void GenerateDataSheet();
  // "Export to Excel": every sample into a workbook, written under the name chosen in SaveExcel.
  void cmdExtractDataClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // Runs FormClose under the guard; the window closes only when it allows.
  void closeEvent(QCloseEvent* event) override;

 private:
  // The backup's date text: day, abbreviated month and year joined by "-" (07-Mar-2009).
  static std::string BackupDateText();
  // The save dialog until it gives a file a backup may be written to; nothing when cancelled.
  std::optional<std::filesystem::path> ChooseBackupTarget(const std::string& proposed);
  void BackupShipDatabase(const std::filesystem::path& target, const std::string& date_text);
  std::function<void(const std::string&)> on_status_text_;
  void BuildWindow();
  void ConnectHandlers();
  void ConnectChartHandlers();
  bool CheckChartChoices();
  void ShowVesselRecord(const std::optional<vessel::TVesselRecord>& record);
  void RefillChartEngineList();
  void MoveFocus(QWidget* target);
  // Samples (main_form_samples.cpp).
  void ConnectSampleHandlers();
  // The vessel database and the two tables a sample is written through.
  vessel::TSampleTables SampleTables() const;
  // Reports (main_form_reports.cpp).
  void ConnectReportHandlers();

  TPrompts& prompts_;
  std::filesystem::path data_folder_;
  std::filesystem::path ship_database_file_;
  std::string ship_database_name_;
  TVesselForms forms_;
  bool form_shown_ = false;
  bool form_show_failed_ = false;
  bool password_declined_ = false;
  // Made before FormCreate runs.
  std::unique_ptr<TMainFormComponents> components_;

  TPageControl* page_control_ = nullptr;
  QLabel* status_text_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  TShipDetailsControls ship_details_;
  TEntryPageControls entry_;
  THistoryPageControls history_;
  TChartingControls charting_;
};

}  // namespace app
