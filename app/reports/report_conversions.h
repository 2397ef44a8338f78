#pragma once
// The conversions that the engine data sheet and the workbook export share: brake horsepower to
// kilowatt, the cylinder-oil feed rate between g/kWh and g/bhph, and the output in kW that a
// sample's ActualOutput stands for. No Qt.

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// g/kWh to g/bhph and back.
inline constexpr double kGramsPerKwhToBhph = 0.736;
inline constexpr double kGramsPerBhphToKwh = 1.358695652173913;

// The next whole kW at or above bhp x 0.7457 x 0.9863878477017163, the product taken in double.
int64_t BhpToKw(int64_t bhp);

// The whole number of a text; raises rtl's EConvertError for any other text, a decimal one among
// them ("7500.5").
int64_t WholeNumberOf(std::string_view text);
// The number of a text in the process-wide number format; raises EConvertError otherwise.
double NumberOf(std::string_view text);

// An engine's maximum output in kW: MaxOutput converted when its unit is "BHP", else taken as kW.
int64_t MaxOutputInKw(std::string_view max_output, std::string_view max_output_unit);

// The workbook's actual output in kW of a sample, as text: for "BHP" the converted whole
// number; for "KW" the trimmed text as it stands; for any other unit (a percentage of MCR)
// ActualOutput x maximum kW x 0.01, held in single precision and cut to a whole number.
std::string ActualOutputKwText(std::string_view actual_output, std::string_view actual_output_unit,
                               std::string_view max_output, std::string_view max_output_unit);

// A feed rate in g/bhph shown in g/kWh: the rate x 1.358695652173913 with two decimals.
std::string BhphRateInKwhText(std::string_view rate);

}  // namespace app
