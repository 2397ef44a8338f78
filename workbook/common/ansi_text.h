#pragma once
// The 8-bit text of Excel 5 and Excel 4 files: Windows code page 1252, the code page their
// CODEPAGE record names. A character outside it becomes "?".

#include <string>
#include <string_view>

namespace workbook {

std::string WideToCp1252(std::u16string_view text);

}  // namespace workbook
