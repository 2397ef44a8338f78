// A sheet's drawing records as a workbook file brings them (MSODRAWING, OBJ, TXO and CONTINUE
// records): loading gives the drawing or raises the workbook writer's error, never a read past
// the records, a hang or an allocation beyond what the bytes hold. A loaded drawing is written
// again.
//
// The input: the BIFF records from the sheet's first MSODRAWING on.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "workbook/drawing/biff_record_cursor.h"
#include "workbook/drawing/escher_drawing.h"
#include "workbook/drawing/escher_group.h"
#include "workbook/drawing/testing/record_capture.h"
#include "workbook/formats/fonts.h"
#include "workbook/formulas/formula_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  workbook::TXFonts fonts;
  workbook::TFormulaHandler formulas;
  formulas.InternalNames().Add().SetName(u"DrainOil");
  workbook::TMSOPictures group;
  workbook::TEscherDrawing drawing(group, fonts, &formulas);
  int32_t announced = 0;
  drawing.SetOnShapeRead([&](workbook::TShapeClientAnchor&) { ++announced; });
  workbook::TBiffRecordCursor records(std::span<const uint8_t>(data, size));
  try {
    drawing.ReadRecords(records);
  } catch (const rtl::Exception&) {
    return 0;
  }
  KORVEX_FUZZ_CHECK(announced <= drawing.ShapeCount());
  try {
    drawing.MarkUsedPictures();
    workbook::testing::RecordCapture capture;
    drawing.WriteRecords(capture.Writer());
  } catch (const rtl::Exception&) {
  }
  return 0;
}
