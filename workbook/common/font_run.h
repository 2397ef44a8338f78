#pragma once
// A run of rich text: the font from a character position on, as the shared string table writes
// it after a formatted text.

#include <cstdint>
#include <vector>

namespace workbook {

struct TFontRun {
  uint16_t first_char = 0;  // position of the run's first character, from 0
  uint16_t font = 0;        // index into the workbook's fonts
  friend bool operator==(const TFontRun&, const TFontRun&) = default;
};

using TFontRuns = std::vector<TFontRun>;

// The run at index; raises rtl::ERangeError for an index outside the list.
const TFontRun& GetFontRun(const TFontRuns& list, int32_t index);

}  // namespace workbook
