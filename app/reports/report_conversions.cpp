/*
 * Implements the shared unit conversions on top of rtl's number parsing and formatting, so the
 * whole-number and decimal readers both raise EConvertError on text they cannot read.
 */
#include "app/reports/report_conversions.h"

#include <cmath>

#include "platform/data/text_values.h"
#include "platform/rtl/float_format.h"
#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

constexpr double kBhpToKwFactor = 0.7457;
constexpr double kBhpToKwCorrection = 0.9863878477017163;

}  // namespace

int64_t BhpToKw(int64_t bhp) {
  const double kw = static_cast<double>(bhp) * kBhpToKwFactor * kBhpToKwCorrection;
  // Rounds up: 1000 bhp gives 735.549... and so 736.
  return static_cast<int64_t>(std::ceil(kw));
}

int64_t WholeNumberOf(std::string_view text) {
  return rtl::StrToInt(text);
}

double NumberOf(std::string_view text) {
  return rtl::StrToFloat(text);
}

int64_t MaxOutputInKw(std::string_view max_output, std::string_view max_output_unit) {
  const int64_t max_output_value = WholeNumberOf(max_output);
  return max_output_unit == "BHP" ? BhpToKw(max_output_value) : max_output_value;
}

std::string ActualOutputKwText(std::string_view actual_output, std::string_view actual_output_unit,
                               std::string_view max_output, std::string_view max_output_unit) {
  if (actual_output_unit == "BHP") return rtl::IntToStr(BhpToKw(WholeNumberOf(actual_output)));
  if (actual_output_unit == "KW") return std::string(data::TrimText(actual_output));
  const int64_t max_kw = MaxOutputInKw(max_output, max_output_unit);
  // The product passes through float before the cut: 85 % of 7356 kW gives 6252.6, and so 6252.
  const float kw = static_cast<float>(NumberOf(actual_output) * static_cast<double>(max_kw) * 0.01);
  return rtl::IntToStr(static_cast<int64_t>(std::trunc(kw)));
}

std::string BhphRateInKwhText(std::string_view rate) {
  // 1.2 g/bhph gives 1.6304, and so "1.63".
  return rtl::FormatFloat("0.00", NumberOf(rate) * kGramsPerBhphToKwh);
}

}  // namespace app
