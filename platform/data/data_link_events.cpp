// Data links: how each hears the events of its data source; the master link of a detail.
#include <algorithm>

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/rtl/scope_guard.h"

namespace data {

TDataLink::~TDataLink() {
  // Destructors of descendants already ran: the source must not call back into them.
  if (data_source_ != nullptr) {
    auto& links = data_source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
    data_source_ = nullptr;
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  // Setting the same source again does nothing, not even UpdateState.
  if (source == data_source_) return;
  if (data_source_ != nullptr) {
    auto& links = data_source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
    data_source_ = nullptr;
  }
  if (source != nullptr) {
    data_source_ = source;
    // The link joins the end of the new source's links_.
    source->links_.push_back(this);
  }
  // UpdateState fires hooks only on a change: moving from a browsing source to nullptr turns
  // active_ from true to false and calls ActiveChanged.
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return data_source_ == nullptr ? nullptr : data_source_->DataSet();
}

bool TDataLink::Edit() {
  // A read-only link, or one without a source, asks for no edit; the result is editing_ as it
  // stands after the call.
  if (!read_only_ && data_source_ != nullptr) data_source_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  if (updating_) return;
  updating_ = true;
  // updating_ blocks UpdateData from re-entering, and ScopeExit clears it even when UpdateData
  // throws.
  auto done = rtl::ScopeExit([&] { updating_ = false; });
  UpdateData();
}

void TDataLink::UpdateState() {
  const TDataSetState state = data_source_ == nullptr ? dsInactive : data_source_->State();
  // Any state but dsInactive counts as active (dsSetKey too); only dsEdit and dsInsert count as
  // editing.
  const bool active = state != dsInactive;
  if (active != active_) {
    active_ = active;
    ActiveChanged();
  }
  const bool editing = state == dsEdit || state == dsInsert;
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int32_t distance) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  // An inactive link hears only deUpdateState.
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      // Field and record changes made while the link writes its own pending value are not passed
      // back to it.
      if (!updating_) RecordChanged(field);
      break;
    case deDataSetChange:
      DataSetChanged();
      break;
    case deDataSetScroll:
      DataSetScrolled(distance);
      break;
    case deLayoutChange:
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    // dePropertyChange and deFieldListChange reach no hook.
    default:
      break;
  }
}

void TMasterDataLink::SetFieldNames(const std::string& names) {
  // The same names do not look up the fields again.
  if (names == field_names_) return;
  field_names_ = names;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    // GetFieldList raises when a name has no field; the guard then empties fields_ so that no
    // partial list stays, and Dismiss keeps a complete one.
    rtl::ScopeGuard no_fields([&] { fields_.clear(); });
    fields_ = DataSet()->GetFieldList(field_names_);
    no_fields.Dismiss();
  }
  // A closed or dying detail gets neither handler.
  if (!detail_.Active() || detail_.Destroying()) return;
  // The master is open with its fields found, so the detail follows it; a closed master, or an
  // empty field list, disables the detail.
  if (Active() && !fields_.empty()) {
    if (on_master_change_) on_master_change_();
  } else if (on_master_disable_) {
    on_master_disable_();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_.Active()) detail_.CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  // Changes are ignored while the master edits its key, while the detail is closed, or while no
  // fields are named.
  if (DataSource()->State() == dsSetKey || !detail_.Active() || fields_.empty()) return;
  // A null field stands for the whole row, so any row change counts; otherwise only a change to
  // one of the named fields does.
  if (field == nullptr || std::find(fields_.begin(), fields_.end(), field) != fields_.end()) {
    if (on_master_change_) on_master_change_();
  }
}

}  // namespace data
