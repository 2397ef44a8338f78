#pragma once
// TQVXColumnRoute: a column of an operator's row read from the table it comes from, past the
// operators that pass it through. A loop that reads the same column on every row finds the way
// down once; each read then only checks that no operator on the way shows a null row or values
// it keeps in place of its child's row, and otherwise reads through the operator as ever.

#include <cstdint>
#include <vector>

#include "engine/executor/ao.h"

namespace qvx {

class TQVXColumnRoute {
 public:
  // Follows link field_no of from down its pass-through links. The links must stay as they are
  // while the route is used (the operators are open and read).
  void Plan(TQVXAO& from, int32_t field_no);
  // The column of from's current row, exactly as from.GetFieldValue(value, field_no, true) gives it.
  void Read(TQVXVariant& value);

 private:
  bool PassesChildRows() const;

  TQVXAO* from_ = nullptr;
  int32_t field_no_ = 0;
  // The operators whose links lead down to table_ (from_ first); empty with no table_.
  std::vector<const TQVXAO*> passed_;
  TQVXTable* table_ = nullptr;
  // The row table_'s operator shows lent in place of table_'s own while it shows one.
  const TQVXLentRow* lent_row_ = nullptr;
  int32_t table_field_no_ = 0;
  bool by_table_field_no_ = false;
};

}  // namespace qvx
