#pragma once
// TDataGridModel: the rows of a data set (a table or a query) as a Qt table model, one column per
// field and one row per record, each cell the field's text. It follows the data set through a
// data link of its own on a data source: opening, closing, a post, a delete or a refresh reads
// the rows again; any move of the current record moves the model's current row. A grid view
// makes a row current with MoveToRow, which moves the data set to that record.
//
// Reading the rows walks the data set with its controls disabled and puts the current record
// back afterwards, so that the form's own data-change handlers hear one change, not one per row.

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/data_set.h"

namespace data {
class TDataSource;
}

namespace app {

class TDataGridModel final : public QAbstractTableModel {
 public:
  explicit TDataGridModel(QObject* parent = nullptr);
  ~TDataGridModel() override;
  TDataGridModel(const TDataGridModel&) = delete;
  TDataGridModel& operator=(const TDataGridModel&) = delete;

  // The source whose data set the model shows; borrowed, it must outlive the model or be
  // handed over again (nullptr) before it goes.
  void SetDataSource(data::TDataSource* source);
  data::TDataSource* DataSource() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Column titles are the field names until a title is set; the row headers mark the current row.
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role = Qt::EditRole) override;

  // The column of a field, found without regard to letter case; -1 when the data set has none.
  int FieldColumn(std::string_view field_name) const;
  // The text of a cell, as the grid shows it.
  std::string CellText(int row, int column) const;
  // The row of the data set's current record; -1 when closed or empty.
  int CurrentRow() const { return current_row_; }
  // True while the model puts rows read again in place: the view's current row moves then
  // without the user.
  bool Reloading() const { return applying_; }
  // Makes the record of the row the data set's current record (a move the user makes).
  void MoveToRow(int row);
  // The bookmark of a row's record (empty for a row out of range).
  data::TBookmark Bookmark(int row) const;

  // Called whenever the current row changes, whoever moved it.
  void SetOnCurrentRowChanged(std::function<void(int row)> handler) {
    on_current_row_changed_ = std::move(handler);
  }

 private:
  class TGridDataLink;
  struct TRow {
    data::TBookmark Bookmark;
    std::vector<QString> Texts;
  };

  void ActiveChanged();
  void DataSetChanged();
  void DataSetScrolled();
  void EditingChanged();
  // Reads the columns and every row again.
  void Reload();
  // Finds the current record among the rows.
  void FollowCurrent();
  void SetCurrentRow(int row);

  std::unique_ptr<TGridDataLink> link_;
  std::vector<std::string> field_names_;
  std::vector<QString> titles_;
  std::vector<TRow> rows_;
  std::map<data::TBookmark, int> row_of_bookmark_;
  int current_row_ = -1;
  bool reading_ = false;
  bool moving_ = false;
  bool stale_ = false;
  bool applying_ = false;
  std::function<void(int)> on_current_row_changed_;
};

}  // namespace app
