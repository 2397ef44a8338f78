#pragma once
// TDataSource: the go-between of a data set and the controls (data links) that show it. It
// follows the data set's state and hands its data events on to its links and its own events:
//
// - OnStateChange when the state it sees changes (opening, closing, editing, posting);
// - OnDataChange (field nullptr) when the data set opens, scrolls, changes as a whole (post,
//   delete, cancel, refresh) or a row starts an edit, and (field set) when a field changes;
// - OnUpdateData when the data set asks its links to write pending values (before a post).
//
// Data events do not arrive while the data set's controls are disabled (DisableControls).

#include <functional>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/data_set.h"

namespace data {

class TDataLink;

using TDataChangeEvent = std::function<void(TDataSource&, TField*)>;
using TNotifyEvent = std::function<void(TDataSource&)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return data_set_; }
  // EDatabaseError "Circular datalinks are not allowed" when the data set is this source's own
  // detail (or a detail of it).
  void SetDataSet(TDataSet* data_set);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit() const { return auto_edit_; }
  void SetAutoEdit(bool value) { auto_edit_ = value; }
  TDataSetState State() const { return state_; }
  // Starts an edit of the data set when AutoEdit is on and it browses.
  void Edit();
  // Whether this source is the master source of the data set or of one of its masters.
  bool IsLinkedTo(const TDataSet* data_set) const;

  void SetOnDataChange(TDataChangeEvent handler) { on_data_change_ = std::move(handler); }
  void SetOnStateChange(TNotifyEvent handler) { on_state_change_ = std::move(handler); }
  void SetOnUpdateData(TNotifyEvent handler) { on_update_data_ = std::move(handler); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, TField* field, int32_t distance);
  void UpdateState();
  void SetState(TDataSetState value);
  void NotifyLinks(TDataEvent event, TField* field, int32_t distance);

  TDataSet* data_set_ = nullptr;
  bool enabled_ = true;
  bool auto_edit_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
  TDataChangeEvent on_data_change_;
  TNotifyEvent on_state_change_;
  TNotifyEvent on_update_data_;
};

}  // namespace data
