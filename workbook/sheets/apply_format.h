#pragma once
// TApplyFormat: the formatting context a sheet keeps beside its cells: the workbook's cell
// formats, the sheet's cell storage, a working cell format of its own and the sheet's rule for
// the format of a new cell (its column's, else its row's, else the default format).

#include <cstdint>
#include <functional>

#include "workbook/formats/cell_formats.h"
#include "workbook/sheets/cell_storage.h"

namespace workbook {

// The XF index of a new cell at (col, row), one use of that format counted.
using TDefaultFormatEvent = std::function<int32_t(int32_t col, int32_t row)>;

class TApplyFormat {
 public:
  TApplyFormat(TCellFormats& formats, TCellStorage& cells, TDefaultFormatEvent default_format)
      : formats_(formats), cells_(cells), working_(&formats), default_format_(std::move(default_format)) {}
  TApplyFormat(const TApplyFormat&) = delete;
  TApplyFormat& operator=(const TApplyFormat&) = delete;

  TCellFormats& Formats() const { return formats_; }
  TCellStorage& Cells() const { return cells_; }
  // Not in the workbook's list: General, font 0, until someone sets it.
  TCellFormat& WorkingFormat() { return working_; }
  const TDefaultFormatEvent& DefaultFormat() const { return default_format_; }

 private:
  TCellFormats& formats_;
  TCellStorage& cells_;
  TCellFormat working_;
  TDefaultFormatEvent default_format_;
};

}  // namespace workbook
