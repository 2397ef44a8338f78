/*
 * TDataSource attaches to one data set at a time, registering with it through AddDataSource and
 * free notification, and mirrors that data set's state, or dsInactive while disabled or
 * unattached. State changes and data events arrive through DataEvent, go to the links first,
 * newest last-added link first, and then to the OnStateChange, OnDataChange and OnUpdateData
 * handlers. The destructor detaches every link and then the data set.
 */
#include "platform/data/data_source.h"

#include <algorithm>

#include "platform/data/data_link.h"

namespace data {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Marked as destroying first, so that SetState, reached while links detach, tells the links but
  // skips this source's handlers.
  BeginDestroy();
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  if (data_set_ != nullptr) data_set_->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* data_set) {
  if (data_set == data_set_) return;
  // The check runs before anything changes, so a refused data set leaves the current one attached.
  if (data_set != nullptr && IsLinkedTo(data_set)) DatabaseError("Circular datalinks are not allowed", this);
  if (data_set_ != nullptr) {
    RemoveFreeNotification(data_set_);
    data_set_->RemoveDataSource(this);
  }
  if (data_set != nullptr) {
    data_set_ = data_set;
    FreeNotification(data_set);
    data_set->AddDataSource(this);
  }
}

// Recomputes the state at once: disabling shows dsInactive to the links even while the data set
// stays open.
void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::Edit() {
  if (auto_edit_ && state_ == dsBrowse && data_set_ != nullptr) data_set_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* data_set) const {
  // Walks up the master chain, from data set to its master source to that source's data set; the
  // guard caps the walk at 1000 steps.
  for (int guard = 0; data_set != nullptr && guard < 1000; ++guard) {
    const TDataSource* master = data_set->GetDataSource();
    if (master == nullptr) return false;
    if (master == this) return true;
    data_set = master->DataSet();
  }
  return false;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == data_set_) {
    // The data set is going; it detaches this source itself.
    data_set_->RemoveDataSource(this);
  }
}

void TDataSource::UpdateState() {
  SetState(enabled_ && data_set_ != nullptr ? data_set_->State() : dsInactive);
}

// Links hear the new state before the handlers run; leaving dsInactive also fires OnDataChange
// with no field, so handlers see the opened data.
void TDataSource::SetState(TDataSetState value) {
  if (state_ == value) return;
  const TDataSetState prior = state_;
  state_ = value;
  NotifyLinks(deUpdateState, nullptr, 0);
  if (Destroying()) return;
  if (on_state_change_) on_state_change_(*this);
  if (prior == dsInactive && on_data_change_) on_data_change_(*this, nullptr);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field, int32_t distance) {
  // Last to first, over a copy: a link may leave while it hears the event.
  const std::vector<TDataLink*> links = links_;
  // A link still runs only if it is still in links_, so one that left during an earlier link's
  // event is skipped.
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    if (std::find(links_.begin(), links_.end(), *it) != links_.end())
      (*it)->DataEvent(event, field, distance);
  }
}

// deUpdateState is handled even while inactive, since it is what takes the source out of
// dsInactive; every other event is dropped while inactive.
void TDataSource::DataEvent(TDataEvent event, TField* field, int32_t distance) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  NotifyLinks(event, field, distance);
  switch (event) {
    case deFieldChange:
      if (on_data_change_) on_data_change_(*this, field);
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (on_data_change_) on_data_change_(*this, nullptr);
      break;
    case deUpdateRecord:
      if (on_update_data_) on_update_data_(*this);
      break;
    default:
      break;
  }
}

}  // namespace data
