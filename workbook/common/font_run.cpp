/*
 * Gives bounds-checked access into a font run list and raises rtl::ERangeError, naming the index,
 * for any index outside 0 to size - 1.
 */
#include "workbook/common/font_run.h"

#include "platform/rtl/exception.h"

namespace workbook {

const TFontRun& GetFontRun(const TFontRuns& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return list[static_cast<size_t>(index)];
}

}  // namespace workbook
