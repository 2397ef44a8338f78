// The sample search dialog's reports, which no control of the dialog calls: the older fill of the
// engine data sheet for one row and the short workbook extract of the selected rows. They live
// with the reports because they fill the report form and build the workbook.

#include <memory>
#include <optional>

#include "app/dialogs/search_engine_data_form.h"
#include "app/prompts.h"
#include "app/reports/data_sheet_fill.h"
#include "app/reports/data_sheet_form.h"
#include "app/reports/report_query.h"
#include "app/reports/sample_export.h"
#include "engine/query/query_component.h"
#include "platform/data/text_values.h"
#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

// A SampleID goes into a statement only as the decimal text of a whole number.
std::string SampleIdText(std::string_view text) {
  return rtl::IntToStr(rtl::StrToInt64(data::TrimText(text)));
}

}  // namespace

std::string TFormSearchEngineData::SelectedSampleIdList() {
  qvx::TQVXQuery& query = SearchQuery();
  if (!query.Active() || query.IsEmpty()) return {};
  const std::vector<data::TBookmark> rows = SelectedRows();
  if (rows.empty()) return SampleIdText(query.FieldByName("SampleID").AsString());
  std::string list;
  for (const data::TBookmark& row : rows) {
    query.GotoBookmark(row);
    list += SampleIdText(query.FieldByName("SampleID").AsString()) + ",";
  }
  list.pop_back();
  return list;
}

void TFormSearchEngineData::cmdGenEngSheetClick() {
  if (SelectedRows().size() >= 2) {
    Prompts().ShowMessage("Please select only 1 Sample when Generating an Engine Data Sheet");
    return;
  }
  qvx::TQVXQuery& query = SearchQuery();
  const bool has_row = query.Active() && !query.IsEmpty();
  GenerateSampleDataSheet(has_row ? query.FieldByName("SampleID").AsString() : std::string());
}

void TFormSearchEngineData::GenerateSampleDataSheet(const std::string& sample_id) {
  const std::string sample_id_text = SampleIdText(sample_id);
  {
    const std::unique_ptr<TReportQuery> query = MakeShipQuery(SearchQuery().DatabaseName());
    FillSampleDataSheet(*data_sheet_, *query, sample_id_text);
  }
  Prompts().PrintPreview(*data_sheet_);
}

void TFormSearchEngineData::cmdExtractDataClick() {
  const std::string list = SelectedSampleIdList();
  if (data::TrimText(list).empty()) return;
  std::unique_ptr<TSampleWorkbook> book;
  {
    const std::unique_ptr<TReportQuery> samples = MakeShipQuery(SearchQuery().DatabaseName());
    const std::unique_ptr<TReportQuery> units = MakeShipQuery(SearchQuery().DatabaseName());
    book = BuildSelectedSampleWorkbook(*samples, *units, list);
  }
  TFileDialogRequest save_dialog;
  save_dialog.Filter = "Microsoft Excel (*.xls)|*.xls";
  save_dialog.DefaultExtension = "xls";
  save_dialog.AskBeforeReplace = false;
  const std::optional<std::string> path = Prompts().SaveFileName(save_dialog);
  if (path.has_value()) book->Write(*path);
}

}  // namespace app
