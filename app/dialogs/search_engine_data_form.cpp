/*
 * Lists the sample search results from a query, shown through a data source in a TDataGrid, and
 * reports the chosen row's SampleID as a number. Each show reopens the query and clears the row
 * marks, and every end of the dialog closes the query through FormClose before the base done.
 * Select and the grid's double-click end the dialog with mrOk; Close and Esc end it with mrCancel.
 * The marks are bookmarks of the query's rows, and SelectedRows returns them all only when
 * multi_select_ is set.
 */
#include "app/dialogs/search_engine_data_form.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <limits>

#include "app/data_grid.h"
#include "app/handler_guard.h"
#include "app/prompts.h"
#include "app/vessel/sample_search.h"
#include "engine/query/query_component.h"
#include "platform/data/data_source.h"

namespace app {
namespace {

constexpr int kClientWidth = 992;
constexpr int kClientHeight = 379;
constexpr int kColumnWidth = 125;
constexpr int kShownColumns = 7;

// The number the text starts with; 0 when it starts with no digit (or the digits overflow).
int LeadingNumber(const std::string& text) {
  int64_t value = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') break;
    value = value * 10 + (digit - '0');
    if (value > std::numeric_limits<int>::max()) return 0;
  }
  return static_cast<int>(value);
}

}  // namespace

TFormSearchEngineData::TFormSearchEngineData(TPrompts& prompts, QWidget* parent)
    : TVesselForm("FormSearchEngineData", "Search Engine", parent),
      prompts_(prompts),
      search_query_(std::make_unique<qvx::TQVXQuery>()),
      search_data_source_(std::make_unique<data::TDataSource>()) {
  setFixedSize(kClientWidth, kClientHeight);
  search_data_source_->SetAutoEdit(false);
  search_data_source_->SetDataSet(search_query_.get());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  search_result_grid_ = new TDataGrid(prompts_, this);
  search_result_grid_->setObjectName("SearchResultGrid");
  search_result_grid_->SetDataSource(search_data_source_.get());
  search_result_grid_->SetOnDblClick([this] { cmdSelectClick(); });
  layout->addWidget(search_result_grid_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cmd_select_ = new QPushButton("Select", this);
  cmd_select_->setObjectName("cmdSelect");
  cmd_close_ = new QPushButton("Close", this);
  cmd_close_->setObjectName("cmdClose");
  for (QPushButton* button : {cmd_select_, cmd_close_}) {
    button->setMinimumWidth(90);
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  connect(cmd_select_, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdSelectClick(); }));
  connect(cmd_close_, &QPushButton::clicked, this, Guard(prompts_, [this] { cmdCloseClick(); }));
  FormCreate();
}

// The grid is a Qt child, deleted by the QWidget base after these members are already destroyed,
// so the links from grid to data source and from data source to query are cut first.
TFormSearchEngineData::~TFormSearchEngineData() {
  search_result_grid_->SetDataSource(nullptr);
  search_data_source_->SetDataSet(nullptr);
}

// The query follows the form's database, so the search reads the same data as the form.
void TFormSearchEngineData::SetDatabaseName(const std::string& name) {
  TVesselForm::SetDatabaseName(name);
  search_query_->SetDatabaseName(name);
}

void TFormSearchEngineData::showEvent(QShowEvent* event) {
  TVesselForm::showEvent(event);
  if (!event->spontaneous()) RunGuarded(prompts_, [this] { FormShow(); });
}

// The multi-select mode and the marks reset before the search reopens, so no marks carry over from
// an earlier show.
void TFormSearchEngineData::FormShow() {
  cmd_select_->setEnabled(true);
  multi_select_ = false;
  selected_rows_.clear();
  vessel::OpenSampleSearch(*search_query_);
  search_result_grid_->HideColumnAt(0);
  for (int column = 1; column <= kShownColumns; ++column)
    search_result_grid_->SetColWidth(column, kColumnWidth);
  // The frame stays fixed, widened where the columns' titles need more than it was drawn for.
  setFixedSize(std::max(kClientWidth, minimumSizeHint().width()), kClientHeight);
}

void TFormSearchEngineData::FormClose() {
  search_query_->Close();
}

void TFormSearchEngineData::done(int result) {
  RunGuarded(prompts_, [this] { FormClose(); });
  TVesselForm::done(result);
}

void TFormSearchEngineData::reject() {
  cmdCloseClick();
}

// An inactive or empty query leaves the text empty, so sample_id_ becomes 0 and the dialog still
// ends with mrOk; a SampleID text of "42" gives 42.
void TFormSearchEngineData::cmdSelectClick() {
  std::string text;
  if (search_query_->Active() && !search_query_->IsEmpty()) text = vessel::SearchRowSampleID(*search_query_);
  sample_id_ = LeadingNumber(text);
  done(mrOk);
}

void TFormSearchEngineData::cmdCloseClick() {
  done(mrCancel);
}

bool TFormSearchEngineData::CurrentRowSelected() const {
  if (!search_query_->Active() || search_query_->IsEmpty()) return false;
  const data::TBookmark current = search_query_->GetBookmark();
  return std::find(selected_rows_.begin(), selected_rows_.end(), current) != selected_rows_.end();
}

// Removing the bookmark first keeps it in the list at most once, whether or not it is then added
// back.
void TFormSearchEngineData::SetCurrentRowSelected(bool selected) {
  if (!search_query_->Active() || search_query_->IsEmpty()) return;
  const data::TBookmark current = search_query_->GetBookmark();
  std::erase(selected_rows_, current);
  if (selected) selected_rows_.push_back(current);
}

std::vector<data::TBookmark> TFormSearchEngineData::SelectedRows() const {
  if (multi_select_) return selected_rows_;
  // Without multiple selection a move to another row drops the marks: only the current row counts.
  if (!CurrentRowSelected()) return {};
  return {search_query_->GetBookmark()};
}

void TFormSearchEngineData::cmdSelectOneClick() {
  SetCurrentRowSelected(!CurrentRowSelected());
}

void TFormSearchEngineData::cmdSelectAllClick() {
  // Walks every row from the first to the end, marking each one, then moves back to the first row
  // and leaves the query there.
  for (search_query_->First(); !search_query_->Eof(); search_query_->Next()) SetCurrentRowSelected(true);
  search_query_->First();
}

void TFormSearchEngineData::cmdClearAllClick() {
  for (search_query_->First(); !search_query_->Eof(); search_query_->Next()) SetCurrentRowSelected(false);
  search_query_->First();
}

}  // namespace app
