#pragma once
// TFormulaValue: a value that a formula or a function of one computes: nothing, a number, a
// text, a Boolean or an error (its BIFF error code, as tErr carries it).

#include <cstdint>
#include <string>
#include <variant>

namespace workbook {

struct TFormulaError {
  uint8_t code = 0;  // kErrorNull .. kErrorNA
  bool operator==(const TFormulaError&) const = default;
};

using TFormulaValue = std::variant<std::monostate, double, std::u16string, bool, TFormulaError>;

}  // namespace workbook
