#include "engine/query/ao_top.h"

namespace qvx {

TQVXAOSQLTopRowCount::TQVXAOSQLTopRowCount(std::unique_ptr<TQVXAO> child)
    : TQVXAO(std::move(child), nullptr, "", "") {
  rows_in_result_table_ = false;
  AddVisibleChildLinks();
}

void TQVXAOSQLTopRowCount::SetRowRange(int64_t first_row, int64_t count) {
  TQVXAO::SetRowRange(first_row, count);
  // A child that sorts or removes duplicates ignores the range and delivers all its rows.
  Left()->SetRowRange(first_row, count);
}

}  // namespace qvx
