#pragma once
// TDataLink: one control's connection to a data source. It hears the source's data events
// through its virtual hooks: ActiveChanged (the data set opened or closed), EditingChanged,
// DataSetChanged (a change of the whole data set), DataSetScrolled, RecordChanged (a field, or
// the whole row for nullptr), UpdateData (write pending values) and CheckBrowseMode.
//
// TDetailDataLink names the data set that a link makes a detail of its source's data set;
// TMasterDataLink is the link of a detail data set to its master: it keeps the master's fields
// named by FieldNames and calls OnMasterChange when they may have changed (the master scrolled
// or one of them changed) and OnMasterDisable when the master closes.

#include <functional>
#include <string>
#include <vector>

#include "platform/data/data_set.h"

namespace data {

class TDataSource;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return data_source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  // Asks the source to edit (AutoEdit); true when the data set edits or inserts afterwards.
  bool Edit();
  // Writes the control's pending value (UpdateData) unless a write is under way already.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;

  void DataEvent(TDataEvent event, TField* field, int32_t distance);
  void UpdateState();

  TDataSource* data_source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool read_only_ = false;
  bool updating_ = false;
};

class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet& detail) : detail_(detail) {}

  const std::string& FieldNames() const { return field_names_; }
  void SetFieldNames(const std::string& names);
  // The master's fields named by FieldNames, while the master is open.
  const std::vector<TField*>& Fields() const { return fields_; }
  TDataSet* GetDetailDataSet() const override { return &detail_; }

  void SetOnMasterChange(std::function<void()> handler) { on_master_change_ = std::move(handler); }
  void SetOnMasterDisable(std::function<void()> handler) { on_master_disable_ = std::move(handler); }

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet& detail_;
  std::string field_names_;
  std::vector<TField*> fields_;
  std::function<void()> on_master_change_;
  std::function<void()> on_master_disable_;
};

}  // namespace data
