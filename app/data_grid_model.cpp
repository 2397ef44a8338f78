/*
 * Mirrors a data set into a Qt table model. A TGridDataLink forwards the data source's events;
 * Reload walks every record under a TWalkGuard to copy each field's text and bookmark into rows_;
 * FollowCurrent maps the data set's current bookmark to a row through row_of_bookmark_. reading_
 * ignores events raised by that walk, moving_ makes a change caused by MoveToRow only follow the
 * record, and stale_ defers a reload during an edit until browse state returns. SetCurrentRow
 * marks the row in the vertical header and calls the grid back.
 */
#include "app/data_grid_model.h"

#include <algorithm>

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/rtl/scope_guard.h"

namespace app {

// The model's ear on the data source.
class TDataGridModel::TGridDataLink final : public data::TDataLink {
 public:
  explicit TGridDataLink(TDataGridModel& model) : model_(model) {}

 protected:
  void ActiveChanged() override { model_.ActiveChanged(); }
  void DataSetChanged() override { model_.DataSetChanged(); }
  void DataSetScrolled(int32_t /*distance*/) override { model_.DataSetScrolled(); }
  void EditingChanged() override { model_.EditingChanged(); }
  // A layout change is handled like an activation change, so the fields and rows are read again.
  void LayoutChanged() override { model_.ActiveChanged(); }

 private:
  TDataGridModel& model_;
};

namespace {

// The current record moves back where it was when the walk over the rows ends, also on failure.
class TWalkGuard {
 public:
  // The bookmark is taken before DisableControls so the walk may move the data set freely; an
  // empty bookmark means there is nothing to go back to.
  explicit TWalkGuard(data::TDataSet& data_set) : data_set_(data_set), bookmark_(data_set.GetBookmark()) {
    data_set_.DisableControls();
  }
  ~TWalkGuard() {
    try {
      if (!bookmark_.empty()) data_set_.GotoBookmark(bookmark_);
    } catch (...) {
      // The record went meanwhile: the walk ends on the last row, which the model follows.
    }
    // EnableControls runs even when going back failed, keeping it paired with the DisableControls
    // in the constructor.
    data_set_.EnableControls();
  }
  TWalkGuard(const TWalkGuard&) = delete;
  TWalkGuard& operator=(const TWalkGuard&) = delete;

 private:
  data::TDataSet& data_set_;
  data::TBookmark bookmark_;
};

class TApplyingScope {
 public:
  // The flag stays true for the scope's lifetime, and the destructor clears it on any exit, an
  // exception included.
  explicit TApplyingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TApplyingScope() { flag_ = false; }
  TApplyingScope(const TApplyingScope&) = delete;
  TApplyingScope& operator=(const TApplyingScope&) = delete;

 private:
  bool& flag_;
};

bool SameName(std::string_view left, std::string_view right) {
  // Four-iterator std::equal also compares lengths, so "Unit" and "Units" differ; only ASCII
  // letters fold, so "IRON" matches "iron".
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

}  // namespace

TDataGridModel::TDataGridModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<TGridDataLink>(*this)) {}

TDataGridModel::~TDataGridModel() {
  // The link leaves its data source before the model's members are destroyed.
  link_->SetDataSource(nullptr);
}

void TDataGridModel::SetDataSource(data::TDataSource* source) {
  link_->SetDataSource(source);
  Reload();
}

data::TDataSource* TDataGridModel::DataSource() const {
  return link_->DataSource();
}

int TDataGridModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows or columns.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDataGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(field_names_.size());
}

QVariant TDataGridModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const auto row = static_cast<size_t>(index.row());
  const auto column = static_cast<size_t>(index.column());
  // Out-of-range indexes yield an empty QVariant instead of reading past rows_.
  if (row >= rows_.size() || column >= rows_[row].Texts.size()) return {};
  return rows_[row].Texts[column];
}

QVariant TDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || section < 0) return {};
  // The vertical header shows a triangle only at the current row, which is why SetCurrentRow
  // repaints the old and new sections.
  if (orientation == Qt::Vertical) return section == current_row_ ? QString(u'\u25B6') : QString();
  if (static_cast<size_t>(section) >= titles_.size()) return {};
  return titles_[static_cast<size_t>(section)];
}

bool TDataGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                   int role) {
  // Only horizontal titles of existing columns change; Reload sizes titles_ to the fields.
  if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
      static_cast<size_t>(section) >= titles_.size())
    return false;
  titles_[static_cast<size_t>(section)] = value.toString();
  emit headerDataChanged(orientation, section, section);
  return true;
}

int TDataGridModel::FieldColumn(std::string_view field_name) const {
  for (size_t column = 0; column < field_names_.size(); ++column)
    if (SameName(field_names_[column], field_name)) return static_cast<int>(column);
  return -1;
}

std::string TDataGridModel::CellText(int row, int column) const {
  return data(index(row, column)).toString().toStdString();
}

data::TBookmark TDataGridModel::Bookmark(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return {};
  return rows_[static_cast<size_t>(row)].Bookmark;
}

void TDataGridModel::MoveToRow(int row) {
  data::TDataSet* data_set = link_->DataSet();
  if (data_set == nullptr || !data_set->Active() || row == current_row_) return;
  const data::TBookmark bookmark = Bookmark(row);
  // An empty bookmark means the row is out of range.
  if (bookmark.empty()) return;
  // The data set's change event that the move raises only moves the current row.
  moving_ = true;
  // The guard clears moving_ and follows the current record even when GotoBookmark throws; RunNow
  // runs it at once on success.
  rtl::ScopeGuard follow([&] {
    moving_ = false;
    FollowCurrent();
  });
  data_set->GotoBookmark(bookmark);
  follow.RunNow();
}

void TDataGridModel::ActiveChanged() {
  Reload();
}

void TDataGridModel::DataSetChanged() {
  if (reading_) return;
  // A change caused by MoveToRow keeps the rows and only moves the current row.
  if (moving_) {
    FollowCurrent();
    return;
  }
  data::TDataSet* data_set = link_->DataSet();
  // A record being inserted or edited is read with the others once it is posted or cancelled.
  if (data_set != nullptr && data_set->State() != data::dsBrowse) {
    stale_ = true;
    return;
  }
  Reload();
}

void TDataGridModel::DataSetScrolled() {
  if (reading_) return;
  FollowCurrent();
}

void TDataGridModel::EditingChanged() {
  // Leaving the edit: the post or cancel that ended it raises its own change event, which reads
  // the rows; nothing is left to do unless that event came while still editing.
  data::TDataSet* data_set = link_->DataSet();
  // A reload happens here only when a change arrived during the edit (stale_) and the data set is
  // back in browse state.
  if (stale_ && !reading_ && data_set != nullptr && data_set->State() == data::dsBrowse) Reload();
}

void TDataGridModel::Reload() {
  // A Reload reached from events raised while walking the records is ignored.
  if (reading_) return;
  stale_ = false;
  std::vector<std::string> field_names;
  std::vector<TRow> rows;
  data::TDataSet* data_set = link_->DataSet();
  if (data_set != nullptr && data_set->Active()) {
    for (const auto& field : data_set->Fields()) field_names.push_back(field->FieldName());
    // Outside browse state, or with no records, the columns are read but no rows.
    if (data_set->State() == data::dsBrowse && !data_set->IsEmpty()) {
      reading_ = true;
      {
        // done is declared before walk, so walk's destructor moves the data set back and
        // re-enables controls while reading_ is still true; events from that are ignored too.
        auto done = rtl::ScopeExit([&] { reading_ = false; });
        TWalkGuard walk(*data_set);
        for (data_set->First(); !data_set->Eof(); data_set->Next()) {
          TRow row;
          row.Bookmark = data_set->GetBookmark();
          row.Texts.reserve(field_names.size());
          for (const auto& field : data_set->Fields())
            row.Texts.push_back(QString::fromStdString(field->AsString()));
          rows.push_back(std::move(row));
        }
      }
    }
  }
  TApplyingScope applying(applying_);
  if (field_names == field_names_) {
    // The same columns: the rows change in place, so the view keeps its titles, widths and
    // hidden columns.
    const int former_count = rowCount();
    const int count = static_cast<int>(rows.size());
    // Example: 5 rows before and 3 now removes rows 3 to 4; 3 before and 5 now inserts rows 3 to
    // 4; dataChanged then repaints every cell.
    if (count < former_count) {
      beginRemoveRows(QModelIndex(), count, former_count - 1);
      rows_.resize(rows.size());
      endRemoveRows();
    } else if (count > former_count) {
      beginInsertRows(QModelIndex(), former_count, count - 1);
      rows_.resize(rows.size());
      endInsertRows();
    }
    rows_ = std::move(rows);
    if (count > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(count - 1, columnCount() - 1));
  } else {
    // Different fields force a reset: titles become the field names again, and the grid drops its
    // given widths.
    beginResetModel();
    field_names_ = std::move(field_names);
    titles_.clear();
    for (const std::string& name : field_names_) titles_.push_back(QString::fromStdString(name));
    rows_ = std::move(rows);
    endResetModel();
  }
  // The map is rebuilt after every reload; emplace keeps the first row of a repeated bookmark.
  row_of_bookmark_.clear();
  for (size_t row = 0; row < rows_.size(); ++row)
    row_of_bookmark_.emplace(rows_[row].Bookmark, static_cast<int>(row));
  FollowCurrent();
}

void TDataGridModel::FollowCurrent() {
  data::TDataSet* data_set = link_->DataSet();
  int row = -1;
  if (data_set != nullptr && data_set->Active() && !data_set->IsEmpty()) {
    // A current record whose bookmark is not among the read rows leaves row -1.
    auto found = row_of_bookmark_.find(data_set->GetBookmark());
    if (found != row_of_bookmark_.end()) row = found->second;
  }
  SetCurrentRow(row);
}

void TDataGridModel::SetCurrentRow(int row) {
  const int former = current_row_;
  current_row_ = row;
  // The former row is repainted only while it still exists, since a reload may have removed it.
  if (former >= 0 && former < rowCount()) emit headerDataChanged(Qt::Vertical, former, former);
  if (row >= 0) emit headerDataChanged(Qt::Vertical, row, row);
  if (on_current_row_changed_) on_current_row_changed_(row);
}

}  // namespace app
