#pragma once
// A database use flag of a data set held for a scope: the data set keeps its database component
// connected while the work runs, and gives it back afterwards.

#include "engine/components/data_set_component.h"

namespace qvx {

class TDatabaseUse {
 public:
  TDatabaseUse(TQVXDataSet& data_set, int flag) : data_set_(data_set), flag_(flag) {
    data_set_.SetDatabaseUseFlag(flag_, true);
  }
  ~TDatabaseUse() {
    try {
      data_set_.SetDatabaseUseFlag(flag_, false);
    } catch (...) {
      // Giving a database back only closes it; the work's own error is the one to report.
    }
  }
  TDatabaseUse(const TDatabaseUse&) = delete;
  TDatabaseUse& operator=(const TDatabaseUse&) = delete;

 private:
  TQVXDataSet& data_set_;
  int flag_;
};

}  // namespace qvx
