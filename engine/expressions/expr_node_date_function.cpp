/*
 * Evaluates the clock functions, TODATE and TOSTRING through a TDateFormater built from their
 * format, and EXTRACT of one date part. The operator code given at construction selects the branch
 * in GetValue, GetDataType and GetDataSize. formatter_ is set only by CreateFormatted and
 * date_part_ only by Create, and a null operand gives a null of the result's type.
 */
#include "engine/expressions/expr_node_date_function.h"

#include <cmath>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/date_time.h"

namespace qvx {

TQVXExprNodeDateFunction::TQVXExprNodeDateFunction(uint8_t operator_code)
    : TQVXExprNode(operator_code, true, false) {}

std::unique_ptr<TQVXExprNodeDateFunction> TQVXExprNodeDateFunction::CreateFormatted(uint8_t operator_code,
                                                                                    TQVXExprNodePtr operand,
                                                                                    std::string_view format) {
  auto node = std::make_unique<TQVXExprNodeDateFunction>(operator_code);
  node->AddOperand(std::move(operand));
  // GetValue, GetDataType and GetDataSize dereference formatter_ for TODATE and TOSTRING.
  node->formatter_ = std::make_unique<TDateFormater>(format);
  return node;
}

std::unique_ptr<TQVXExprNodeDateFunction> TQVXExprNodeDateFunction::Create(uint8_t operator_code,
                                                                           TQVXDatePart date_part,
                                                                           TQVXExprNodePtr operand) {
  auto node = std::make_unique<TQVXExprNodeDateFunction>(operator_code);
  node->AddOperand(std::move(operand));
  node->date_part_ = date_part;
  return node;
}

TQVXExprNodePtr TQVXExprNodeDateFunction::Clone() const {
  auto node = std::make_unique<TQVXExprNodeDateFunction>(operator_);
  node->CloneOperandsFrom(*this);
  // The clone gets its own copy of the formatter rather than sharing it.
  if (formatter_) node->formatter_ = std::make_unique<TDateFormater>(*formatter_);
  node->date_part_ = date_part_;
  return node;
}

TQVXVariant* TQVXExprNodeDateFunction::GetValue() {
  // The clock is read on every call, so two evaluations can differ.
  switch (operator_) {
    case opNow:
      value_.Clear(bdtDateTime);
      value_.SetAsDateTime(rtl::Now());
      return &value_;
    case opCurrentDate:
      value_.Clear(bdtDate);
      value_.SetAsDate(rtl::Date());
      return &value_;
    case opCurrentTime:
      value_.Clear(bdtTime);
      value_.SetAsTime(rtl::Time());
      return &value_;
    case opToDate: {
      value_.Clear(bdtDateTime);
      const TQVXVariant& text = *operands_[0]->GetValue();
      // A null text gives a null DateTime.
      if (text.IsNull()) return &value_;
      const TDateTime moment = formatter_->StringToDateTime(text.GetAsString());
      value_.SetAsDateTime(moment);
      // A moment without a time of day is a date (0 itself is 1899-12-30), one without a date a time.
      double integral = 0;
      // 45000.5 keeps its DateTime type, 45000.0 becomes a Date and 0.25 a Time.
      const double fraction = std::modf(moment, &integral);
      if (fraction == 0) {
        value_.ConvertTo(bdtDate);
      } else if (integral == 0) {
        value_.ConvertTo(bdtTime);
      }
      return &value_;
    }
    case opToString: {
      value_.Clear(bdtString);
      const TQVXVariant& moment = *operands_[0]->GetValue();
      if (moment.IsNull()) return &value_;
      value_.SetAsString(formatter_->DateTimeToString(moment.GetAsDateTime()));
      return &value_;
    }
    case opExtract: {
      value_.Clear(bdtUInt16);
      const TQVXVariant& moment = *operands_[0]->GetValue();
      if (moment.IsNull()) return &value_;
      int32_t part = 0;
      // dpYear, dpMonth and dpDay come from the date; the other parts come from the time, and
      // milliseconds are never returned.
      if (date_part_ <= dpDay) {
        int32_t year = 0, month = 0, day = 0;
        rtl::DecodeDate(moment.GetAsDate(), year, month, day);
        part = date_part_ == dpYear ? year : (date_part_ == dpMonth ? month : day);
      } else {
        int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
        rtl::DecodeTime(moment.GetAsTime(), hour, minute, second, millisecond);
        part = date_part_ == dpHour ? hour : (date_part_ == dpMinute ? minute : second);
      }
      value_.SetAsWord(static_cast<uint16_t>(part));
      return &value_;
    }
    default:
      // Any other operator code throws here, and with a different error number in GetDataType.
      throw EQVXException(30130, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  }
}

TQVXFieldType TQVXExprNodeDateFunction::GetDataType() {
  switch (operator_) {
    case opNow:
      return qftDateTime;
    case opCurrentDate:
      return qftDate;
    case opCurrentTime:
      return qftTime;
    case opToDate:
      // The declared type follows the format, while GetValue picks Date, Time or DateTime from
      // each value.
      return formatter_->GetResultFieldType();
    case opToString:
      return qftString;
    case opExtract:
      return qftWord;
    default:
      throw EQVXException(30287, "Unknown operator: '%s'", {GetOperatorName(operator_)});
  }
}

int32_t TQVXExprNodeDateFunction::GetDataSize() {
  // Only TOSTRING reports a size, the formatter's longest output; the others report 0.
  return operator_ == opToString ? formatter_->GetMaxLength() : 0;
}

}  // namespace qvx
