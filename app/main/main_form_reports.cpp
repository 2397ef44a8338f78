// The main window's reports on the Historical Data page: the engine data sheet of the sample last
// chosen in the search dialog, and the workbook extract of every sample.

#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <memory>

#include "app/dialogs/search_engine_data_form.h"
#include "app/drop_down_list.h"
#include "app/handler_guard.h"
#include "app/main/main_form.h"
#include "app/prompts.h"
#include "app/reports/data_sheet_fill.h"
#include "app/reports/data_sheet_form.h"
#include "app/reports/report_query.h"
#include "app/reports/sample_export.h"
#include "platform/data/text_values.h"

namespace app {

void TFormMain::ConnectReportHandlers() {
  // Each handler runs under Guard. An exception thrown inside, such as a maximum output that is
  // not an integer, goes to the prompts' exception display instead of leaving the slot.
  connect(history_.EngineDataSheet, &QPushButton::clicked, this,
          Guard(prompts_, [this] { GenerateDataSheet(); }));
  connect(history_.Export, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdExtractDataClick(); }));
}

void TFormMain::GenerateDataSheet() {
  // The text is trimmed before the compare, so the page's " Select One " counts as no choice.
  if (data::TrimText(history_.EngineList->currentText().toStdString()) == "Select One") {
    prompts_.ShowMessage("Please select an Engine Designation", "Value Missing");
    MoveFocus(history_.EngineList);
    return;
  }
  // With no search dialog, or before any pick, sample 0 is used. The sheet is then reset but still
  // filled with the vessel and previewed.
  const int sample_id = forms_.SearchEngineData != nullptr ? forms_.SearchEngineData->GetSampleID() : 0;
  {
    const std::unique_ptr<TReportQuery> query = MakeShipQuery(ship_database_name_);
    FillDataSheet(*forms_.DataSheet, *query, sample_id);
  }
  prompts_.PrintPreview(*forms_.DataSheet);
}

void TFormMain::cmdExtractDataClick() {
  std::unique_ptr<TSampleWorkbook> book;
  {
    // Both queries are freed before the save dialog opens. Because the workbook is built first, an
    // error while building it, such as a duplicate sheet name, stops the export before any name is
    // asked for.
    const std::unique_ptr<TReportQuery> samples = MakeShipQuery(ship_database_name_);
    const std::unique_ptr<TReportQuery> units = MakeShipQuery(ship_database_name_);
    book = BuildSampleWorkbook(*samples, *units);
  }
  TFileDialogRequest save_excel;
  save_excel.Filter = "XLS (*.xls)|*.xls";
  save_excel.DefaultExtension = "xls";
  save_excel.AskBeforeReplace = false;
  const std::optional<std::string> path = prompts_.SaveFileName(save_excel);
  // A cancelled save dialog gives no path, and nothing is written.
  if (path.has_value()) book->Write(*path);
}

}  // namespace app
