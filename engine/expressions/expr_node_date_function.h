/*
 * Declares the date parts EXTRACT can return and the node for the clock and date functions. Each
 * construction path fits one kind of operator: the plain constructor with no operand,
 * CreateFormatted with an operand and a format, and Create with a date part and an operand.
 */
#pragma once
// The current date and time, TODATE, TOSTRING and EXTRACT.

#include <memory>
#include <string_view>

#include "engine/expressions/expr_node.h"
#include "engine/values/date_time_formatter.h"

namespace qvx {

// GetValue relies on this order: parts up to dpDay are read from the date and the rest from the
// time.
enum TQVXDatePart : uint8_t { dpYear = 0, dpMonth = 1, dpDay = 2, dpHour = 3, dpMinute = 4, dpSecond = 5 };

class TQVXExprNodeDateFunction : public TQVXExprNode {
 public:
  // NOW, CURRENT_DATE, CURRENT_TIME (no operand).
  explicit TQVXExprNodeDateFunction(uint8_t operator_code);
  // TODATE and TOSTRING with their format.
  static std::unique_ptr<TQVXExprNodeDateFunction> CreateFormatted(uint8_t operator_code,
                                                                   TQVXExprNodePtr operand,
                                                                   std::string_view format);
  // EXTRACT.
  static std::unique_ptr<TQVXExprNodeDateFunction> Create(uint8_t operator_code, TQVXDatePart date_part,
                                                          TQVXExprNodePtr operand);

  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override;
  TQVXDatePart DatePart() const { return date_part_; }

 private:
  std::unique_ptr<TDateFormater> formatter_;
  // Nodes other than EXTRACT keep dpYear, which nothing reads for them.
  TQVXDatePart date_part_ = dpYear;
};

}  // namespace qvx
