// The OBJ sub-records of a form control as a workbook file brings them: a list box, combo box or
// button takes them or raises an error, never a read past them; a loaded control answers its
// links and is written again.
//
// The input: the body of the control's OBJ record ({type, length, data} sub-records; the list
// data runs to the end, as in the file).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "workbook/drawing/control_shapes.h"
#include "workbook/drawing/testing/record_capture.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/record_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  workbook::TBaseRecordStorage storage;
  size_t at = 0;
  while (at + 4 <= size) {
    const uint16_t type = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    size_t length = static_cast<size_t>(data[at + 2] | data[at + 3] << 8);
    at += 4;
    if (type == workbook::kFtListData) length = size - at;
    if (length > size - at) break;
    storage.AddRecord(type, static_cast<uint16_t>(length), data + at);
    at += length;
  }
  workbook::TFormulaHandler formulas;
  formulas.InternalNames().Add().SetName(u"DrainOil");
  for (int kind = 0; kind < 3; ++kind) {
    workbook::TBaseRecordStorage copy;
    storage.CopyTo(copy);
    std::unique_ptr<workbook::TShapeOutsideMso> control;
    if (kind == 0) control = std::make_unique<workbook::TShapeControlListBox>();
    if (kind == 1) control = std::make_unique<workbook::TShapeControlComboBox>();
    if (kind == 2) control = std::make_unique<workbook::TShapeControlButton>(&formulas);
    try {
      control->LoadObjData(copy);
      if (auto* box = dynamic_cast<workbook::TShapeControlListBox*>(control.get())) {
        (void)box->DestCell();
        (void)box->SourceArea();
      } else if (auto* button = dynamic_cast<workbook::TShapeControlButton*>(control.get())) {
        (void)button->MacroName();
      }
      workbook::testing::RecordCapture capture;
      control->WriteRecords(capture.Writer());
    } catch (const rtl::Exception&) {
    }
  }
  return 0;
}
