#pragma once
// TQVXAOSQLTopRowCount: TOP n [, m]: n rows of its child, starting with row m (counted from 1).

#include <memory>

#include "engine/executor/ao.h"

namespace qvx {

class TQVXAOSQLTopRowCount : public TQVXAO {
 public:
  explicit TQVXAOSQLTopRowCount(std::unique_ptr<TQVXAO> child);

  void SetRowRange(int64_t first_row, int64_t count) override;

 protected:
  void InternalFirst() override { Left()->First(); }
  void InternalNext() override { Left()->Next(); }
  bool InternalEof() override { return Left()->Eof(); }
  int32_t InternalRecordCount() override { return Left()->RecordCount(); }
  bool ReadsLeftAsStream() const override { return true; }
};

}  // namespace qvx
