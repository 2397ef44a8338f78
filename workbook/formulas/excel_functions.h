#pragma once
// TExcelFunctions: the built-in worksheet functions that formulas call, indexed by the function
// number that the tFunc and tFuncVar tokens carry. Rows 0 to 380 follow the published BIFF8
// function list; the argument counts and classes are this writer's own.

#include <array>
#include <cstdint>
#include <string_view>

namespace workbook {

// Token classes of formula operands.
inline constexpr uint8_t kClassNone = 0x00;
inline constexpr uint8_t kClassReference = 0x20;
inline constexpr uint8_t kClassValue = 0x40;
inline constexpr uint8_t kClassArray = 0x60;

struct TExcelFunction {
  uint8_t min_args;  // 0xFF in a placeholder row
  uint8_t max_args;  // 99: no upper limit; 0xFF in a placeholder row
  const char16_t* name;
  std::array<uint8_t, 6> arg_classes;  // 0: keep the class of the argument before

  bool IsPlaceholder() const { return min_args == kPlaceholderArgs; }
  // Fixed-count functions are written as tFunc, the others as tFuncVar.
  bool IsFixedCount() const { return min_args == max_args; }

  static constexpr uint8_t kPlaceholderArgs = 0xFF;
};

inline constexpr int32_t kExcelFunctionCount = 381;

// The row of a function number 0 to 380; raises rtl::ERangeError outside.
const TExcelFunction& ExcelFunction(int32_t number);

// The number of the first row named exactly upper_name (upper case), or -1.
int32_t FindExcelFunction(std::u16string_view upper_name);

// The class of argument index (from 0) of a row: the row's class byte while it is set, else the
// class of the argument before (the first starts from none).
uint8_t ArgumentClass(const TExcelFunction& row, int32_t index);

}  // namespace workbook
