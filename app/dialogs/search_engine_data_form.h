#pragma once
// TFormSearchEngineData: the sample search dialog. It lists every stored sample of every engine,
// newest first, with its main operating data, and keeps the SampleID last picked in it, which the
// history page's reload and the engine data sheet read too. The list is built at every show and
// closed when the dialog ends; Select (or a double click) ends it with OK (1), Close and Esc with
// Cancel (2).

#include <memory>
#include <string>
#include <vector>

#include "app/vessel_form.h"
#include "platform/data/data_set.h"

class QPushButton;
class QShowEvent;

namespace data {
class TDataSource;
}
namespace qvx {
class TQVXQuery;
}

namespace app {

class TDataGrid;
class TFormDataSheet;
class TPrompts;

class TFormSearchEngineData final : public TVesselForm {
 public:
  explicit TFormSearchEngineData(TPrompts& prompts, QWidget* parent = nullptr);
  ~TFormSearchEngineData() override;

  // The database SearchQuery reads.
  void SetDatabaseName(const std::string& name) override;
  // The SampleID of the last pick; 0 before any.
  int GetSampleID() const { return sample_id_; }

  void FormCreate() {}
  // Builds and opens the list.
  void FormShow();
  // Closes the list.
  void FormClose();
  // Picks the current row and ends with OK.
  void cmdSelectClick();
  // Ends with Cancel; the last pick stays.
  void cmdCloseClick();

  // Operations no control calls: the grid's list of selected rows. With the single-row selection
  // the dialog always shows with, the list holds at most the current row.
  void cmdSelectOneClick();
  void cmdSelectAllClick();
  void cmdClearAllClick();
  std::vector<data::TBookmark> SelectedRows() const;
  bool MultiSelect() const { return multi_select_; }

  // ---- Reports no control calls (defined with the reports, app/reports/search_dialog_reports.cpp) ----
  // The report form the data sheet variant fills; borrowed from the main routine.
  void SetDataSheet(TFormDataSheet* sheet) { data_sheet_ = sheet; }
  // The grid's multiple selection, which the dialog switches off at every show.
  void SetMultiSelect(bool value) { multi_select_ = value; }
  // The SampleIDs of the selected rows joined by ",", or the current row's when none is selected;
  // empty without rows.
  std::string SelectedSampleIdList();
  // The data sheet of the current row, or a message when more than one row is selected.
  void cmdGenEngSheetClick();
  // Fills the data sheet from the sample with this SampleID (a whole number) and previews it.
  void GenerateSampleDataSheet(const std::string& sample_id);
  // The workbook extract of the selected samples, written under the name chosen in SaveDialog.
  void cmdExtractDataClick();

  TDataGrid& SearchResultGrid() const { return *search_result_grid_; }
  qvx::TQVXQuery& SearchQuery() const { return *search_query_; }
  data::TDataSource& SearchDataSource() const { return *search_data_source_; }
  QPushButton& cmdSelect() const { return *cmd_select_; }
  QPushButton& cmdClose() const { return *cmd_close_; }
  TPrompts& Prompts() const { return prompts_; }

  void done(int result) override;
  // Esc ends the dialog as Close does.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Marks the current row selected or not.
  void SetCurrentRowSelected(bool selected);
  bool CurrentRowSelected() const;

  TPrompts& prompts_;
  std::unique_ptr<qvx::TQVXQuery> search_query_;
  std::unique_ptr<data::TDataSource> search_data_source_;
  TDataGrid* search_result_grid_ = nullptr;
  QPushButton* cmd_select_ = nullptr;
  QPushButton* cmd_close_ = nullptr;
  std::vector<data::TBookmark> selected_rows_;
  bool multi_select_ = false;
  int sample_id_ = 0;
  TFormDataSheet* data_sheet_ = nullptr;
};

}  // namespace app
