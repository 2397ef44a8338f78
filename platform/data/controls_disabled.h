#pragma once
// A data set's controls kept from its data events for the length of one piece of work: disabled
// when the work starts and enabled again on every way out of it.

#include "platform/data/data_set.h"

namespace data {

// Enable() ends the pause where the work succeeded: the controls catch up there, and an error of
// theirs reaches the caller. A scope left without it (by an error) enables them on the way out,
// where an error of theirs is dropped: the work's own error is the one to report.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(TDataSet& data_set) : data_set_(data_set) { data_set_.DisableControls(); }
  ~TControlsDisabled() {
    if (enabled_) return;
    try {
      data_set_.EnableControls();
    } catch (...) {  // a destructor lets nothing pass; the error on its way out is the one to report
    }
  }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

  void Enable() {
    enabled_ = true;
    data_set_.EnableControls();
  }

 private:
  TDataSet& data_set_;
  bool enabled_ = false;
};

}  // namespace data
