/*
 * Manages one worksheet: it checks cell positions and sheet names, stores cell text through the
 * workbook's shared string table, and turns a cell back into display text according to its cell
 * type. Many settings are not kept in fields; they are read and written as little-endian bytes at
 * fixed offsets in the template's dimensions, window, workspace, default row height and selection
 * data. The constructor wires the drawing so that every shape it reads is sorted into pictures,
 * controls, charts, notes or texts. The dimension bytes hold whatever UpdateDimensions or the
 * setters last stored, and ApplyColumnFormat and ApplyRowFormat loop only within those bounds.
 */
#include "workbook/sheets/sheet.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/charts/chart_shape.h"
#include "workbook/common/cell_errors.h"
#include "workbook/common/cell_references.h"
#include "workbook/formats/number_text.h"
#include "workbook/formulas/formula_handler.h"

namespace workbook {
namespace {

// Cell and SetCellText call this before KeyOf narrows the position, so a bad position raises
// ERangeError instead of reaching another cell.
void CheckPosition(int32_t col, int32_t row) {
  if (col < 0 || col > kMaxColumn || row < 0 || row > kMaxRow) {
    throw rtl::ERangeError("Cell position outside the sheet");
  }
}

// The casts keep only the low 8 bits of col and the low 16 bits of row, so the position must
// already be in range.
uint32_t KeyOf(int32_t col, int32_t row) {
  return MakeCellKey(static_cast<uint8_t>(col), static_cast<uint16_t>(row));
}

}  // namespace

bool IsValidSheetName(std::u16string_view name) {
  if (name.empty() || name.size() > 31) return false;
  if (name.front() == u'\'' || name.back() == u'\'') return false;
  return name.find_first_of(u":\\/?*[]") == std::u16string_view::npos;
}

TSheet::TSheet(TSheetOwner& sheets, int32_t item_id, uint8_t kind, TPaperSize paper_size)
    : sheets_(sheets),
      item_id_(item_id),
      kind_(kind),
      columns_(sheets.Formats(), [this](TCellFormat& f, uint8_t col) { ApplyColumnFormat(f, col); }),
      // No row entry is ever made, so row formats reach no cell (ApplyRowFormat stays for them).
      rows_(nullptr),
      print_settings_(template_, paper_size),
      validations_(*this, sheets),
      hyperlinks_(*this, sheets),
      conditional_formats_(*this, sheets),
      drawing_(std::make_unique<TEscherDrawing>(sheets.DrawingGroup(), sheets.Formats().Fonts(),
                                                sheets.MutableFormulaHandler())),
      drawing_objects_(std::make_unique<TDrawingObjects>(*drawing_)),
      controls_objects_(std::make_unique<TControlObjects>(*drawing_)),
      charts_([this] { return name_; }, sheets.MutableFormulaHandler(), *drawing_) {
  // Registering the callback here routes each shape the drawing reads through AddAnchoredShape.
  drawing_->SetOnShapeRead([this](TShapeClientAnchor& shape) { AddAnchoredShape(shape); });
}

// The shape type number picks the group: 75 goes to pictures, 202 to notes or texts, and 201 to
// combo boxes, list boxes, buttons or charts, decided by the object data's dynamic type. Any other
// type, and 201 data of none of those types, is dropped.
void TSheet::AddAnchoredShape(TShapeClientAnchor& shape) {
  TShapeOutsideMso* data = shape.ObjectData();
  switch (shape.ShapeType()) {
    case 75:
      drawing_objects_->Pictures().AddShape(shape);
      break;
    case 201:
      if (auto* box = dynamic_cast<TShapeControlListBox*>(data)) {
        if (box->Combo()) {
          controls_objects_->ComboBoxes().AddShape(shape);
        } else {
          controls_objects_->ListBoxes().AddShape(shape);
        }
      } else if (dynamic_cast<TShapeControlButton*>(data) != nullptr) {
        controls_objects_->Buttons().AddShape(shape);
      } else if (dynamic_cast<TShapeOutsideMsoChart*>(data) != nullptr) {
        charts_.AddShape(shape);
      }
      break;
    case 202:
      if (dynamic_cast<TShapeOutsideMsoNote*>(data) != nullptr) {
        drawing_objects_->Notes().AddShape(shape);
      } else {
        drawing_objects_->Texts().AddShape(shape);
      }
      break;
    default:
      break;
  }
}

TSheet::~TSheet() = default;

void TSheet::SetName(std::u16string_view name) {
  // The comparison ignores case, so renaming "Data" to "DATA" returns here and the stored name
  // keeps its old case, without any validity or uniqueness check.
  if (rtl::WideUpperCase(name) == rtl::WideUpperCase(name_)) return;
  if (!IsValidSheetName(name)) {
    throw rtl::Exception("Invalid sheet name \"" + rtl::Utf16ToUtf8(name) + "\"");
  }
  // This runs only after the name is valid, so an invalid name reports that error even when it is
  // also taken.
  if (sheets_.NameTaken(name)) {
    throw rtl::Exception("Sheet name \"" + rtl::Utf16ToUtf8(name) + "\" allready exists");
  }
  name_ = name;
}

std::string TSheet::GetDisplayName() const {
  return rtl::Utf16ToUtf8(name_);
}

TCell* TSheet::Cell(int32_t col, int32_t row) {
  CheckPosition(col, row);
  return cells_.GetCell(KeyOf(col, row));
}

void TSheet::SetCellText(int32_t col, int32_t row, std::u16string_view text) {
  CheckPosition(col, row);
  // Interning comes first: a text over 65535 characters throws before the cell changes. Each call
  // adds one to the entry's count and to the table total, even when the cell already held this
  // text.
  TSSTEntry& entry = sheets_.SST().AddWideStr(text);
  // GetDefaultFormat acquires the format it returns, which is the use the new text cell holds.
  const int32_t xf = GetDefaultFormat(col, row);
  cells_.SetTextCell(KeyOf(col, row), entry, sheets_.Formats(), xf);
}

std::u16string TSheet::GetCellText(int32_t col, int32_t row) {
  // Unlike Cell, a position outside the sheet gives empty text instead of throwing.
  if (col < 0 || col > kMaxColumn || row < 0 || row > kMaxRow) return {};
  TCell* cell = cells_.GetCell(KeyOf(col, row));
  if (cell == nullptr) return {};
  if (auto* text = dynamic_cast<TStringCell*>(cell)) return sheets_.SST().GetEntryText(text->Entry());
  const auto* value = dynamic_cast<const TValueCell*>(cell);
  if (value == nullptr) return {};
  const TFormulaHandler* handler = sheets_.FormulaHandler();
  const auto boolean_text = [&](bool truth) -> std::u16string {
    if (handler == nullptr) return truth ? u"TRUE" : u"FALSE";
    return truth ? handler->StrTRUE() : handler->StrFALSE();
  };
  // The error byte indexes CellErrorTexts, and a byte past its end gives empty text.
  const auto error_text = [&]() -> std::u16string {
    return value->ByteValue() < CellErrorTexts.size() ? CellErrorTexts[value->ByteValue()] : u"";
  };
  // Types 3 and 4 are formatted as numbers, 6 as a boolean and 7 as an error. Types 8 to 11 give
  // the decoded formula when formulas are shown, else their result as a number, text, boolean or
  // error.
  const uint8_t kind = cell->CellType();
  switch (kind) {
    case 3:
    case 4:
      return FormatNumberText(value->NumberValue(), cell->NumberFormat());
    case 6:
      return boolean_text(value->ByteValue() != 0);
    case 7:
      return error_text();
    default:
      break;
  }
  // Any other value cell type, such as 5, gives empty text.
  if (kind < 8 || kind > 11) return {};
  if (handler != nullptr && sheets_.ShowFormulas()) {
    return rtl::Utf8ToUtf16(
        handler->DecodeCellFormula(value->FormulaTokens(), sheets_.IndexOfSheet(*this), col, row));
  }
  switch (kind) {
    case 8:
      return FormatNumberText(value->NumberValue(), cell->NumberFormat());
    case 9:
      return std::u16string(value->TextResult());
    case 10:
      return boolean_text(value->ByteValue() != 0);
    default:
      return error_text();
  }
}

// The column's format wins over the row's. Whichever is returned has been acquired once for the
// caller, while the default format is returned without acquiring.
int32_t TSheet::GetDefaultFormat(int32_t col, int32_t row) {
  TCellFormats& formats = sheets_.Formats();
  if (col >= 0 && col <= kMaxColumn) {
    if (TXLSColumn* column = columns_.Items(col);
        column != nullptr && column->GetFormatIndex() != TCellFormats::kDefaultCellFormat) {
      formats.Acquire(column->Format());
      return column->GetFormatIndex();
    }
  }
  if (TXLSRow* entry = rows_.Find(row);
      entry != nullptr && entry->GetFormatIndex() != TCellFormats::kDefaultCellFormat) {
    formats.Acquire(entry->Format());
    return entry->GetFormatIndex();
  }
  return TCellFormats::kDefaultCellFormat;
}

void TSheet::UpdateDimensions() {
  cells_.CalcDimensions();
  uint8_t* d = template_.DimensionsData().data();
  // Fetching one cell only tests for emptiness; the second reset leaves the iteration at its start
  // for the next user.
  cells_.ResetIteration();
  const bool empty = cells_.NextCell() == nullptr;
  cells_.ResetIteration();
  if (empty) {
    // An empty sheet stores all 12 bytes as zero, so the getters then read first and last row and
    // column as 0.
    std::fill(d, d + 12, 0);
    return;
  }
  // Last row and last column are stored one past the end. For example, cells in rows 2 to 5 and
  // columns 1 to 3 store 2, 6, 1 and 4.
  rtl::StoreLE32(d, static_cast<uint32_t>(cells_.FirstRow()));
  rtl::StoreLE32(d + 4, static_cast<uint32_t>(cells_.LastRow() + 1));
  rtl::StoreLE16(d + 8, static_cast<uint16_t>(cells_.FirstCol()));
  rtl::StoreLE16(d + 10, static_cast<uint16_t>(cells_.LastCol() + 1));
}

int32_t TSheet::FirstRow() const {
  // Only the low 16 bits of the 32-bit first-row field are read, matching SetFirstRow, which
  // narrows to 16 bits before storing.
  return rtl::LoadLE32(template_.DimensionsData().data()) & 0xFFFF;
}
int32_t TSheet::LastRow() const {
  const uint32_t field = rtl::LoadLE32(template_.DimensionsData().data() + 4);
  // A zero field reads as row 0, so an empty sheet looks like it holds one row, row 0.
  return field > 0 ? static_cast<int32_t>(field - 1) : 0;
}
int32_t TSheet::FirstCol() const {
  return rtl::LoadLE16(template_.DimensionsData().data() + 8);
}
int32_t TSheet::LastCol() const {
  const uint16_t field = rtl::LoadLE16(template_.DimensionsData().data() + 10);
  return field != 0 ? field - 1 : 0;
}
void TSheet::SetFirstRow(int32_t v) {
  rtl::StoreLE32(template_.DimensionsData().data(), static_cast<uint16_t>(v));
}
void TSheet::SetLastRow(int32_t v) {
  rtl::StoreLE32(template_.DimensionsData().data() + 4, static_cast<uint32_t>(v + 1));
}
void TSheet::SetFirstCol(int32_t v) {
  rtl::StoreLE16(template_.DimensionsData().data() + 8, static_cast<uint16_t>(v));
}
void TSheet::SetLastCol(int32_t v) {
  rtl::StoreLE16(template_.DimensionsData().data() + 10, static_cast<uint16_t>(v + 1));
}

namespace {
// Only the option bits listed here round-trip through Options and SetOptions. Other bits of the
// word are not reported.
constexpr std::pair<TSheetOptions, uint16_t> kWindow2Bits[] = {{soShowFormulas, 0x0001},
                                                               {soGridlines, 0x0002},
                                                               {soRowColHeadings, 0x0004},
                                                               {soFrozenPanes, 0x0008},
                                                               {soShowZeros, 0x0010}};
constexpr std::pair<TWorkspaceOptions, uint16_t> kWsBoolBits[] = {
    {woShowAutoBreaks, 0x0001}, {woApplyStyles, 0x0020}, {woRowSumsBelow, 0x0040},
    {woColSumsRight, 0x0080},   {woFitToPage, 0x0100},   {woOutlineSymbols, 0x0400}};
}  // namespace

TSheetOptions TSheet::Options() const {
  const uint16_t word = rtl::LoadLE16(template_.Window2Data().data());
  TSheetOptions options = 0;
  for (const auto& [option, bit] : kWindow2Bits) {
    if (word & bit) options |= option;
  }
  return options;
}

void TSheet::SetOptions(TSheetOptions options) {
  // Every write starts from 0x04A0, so those bits are set whatever options are given. Options
  // never reports them because they are not in the table.
  uint16_t word = 0x04A0;
  for (const auto& [option, bit] : kWindow2Bits) {
    if (options & option) word |= bit;
  }
  rtl::StoreLE16(template_.Window2Data().data(), word);
}

uint16_t TSheet::Zoom() const {
  return rtl::LoadLE16(template_.Window2Data().data() + 12);
}
void TSheet::SetZoom(uint16_t v) {
  rtl::StoreLE16(template_.Window2Data().data() + 12, v);
}
uint16_t TSheet::ZoomPreview() const {
  return rtl::LoadLE16(template_.Window2Data().data() + 10);
}
void TSheet::SetZoomPreview(uint16_t v) {
  rtl::StoreLE16(template_.Window2Data().data() + 10, v);
}

TWorkspaceOptions TSheet::WorkspaceOptions() const {
  const uint16_t word = template_.GetWsBool();
  TWorkspaceOptions options = 0;
  for (const auto& [option, bit] : kWsBoolBits) {
    if (word & bit) options |= option;
  }
  return options;
}

void TSheet::SetWorkspaceOptions(TWorkspaceOptions options) {
  // The word is rebuilt from zero, so any workspace bit outside the table is cleared by a write.
  uint16_t word = 0;
  for (const auto& [option, bit] : kWsBoolBits) {
    if (options & option) word |= bit;
  }
  template_.SetWsBool(word);
}

uint16_t TSheet::DefaultRowHeight() const {
  return rtl::LoadLE16(template_.DefaultRowHeightData().data() + 2);
}
void TSheet::SetDefaultRowHeight(uint16_t v) {
  rtl::StoreLE16(template_.DefaultRowHeightData().data() + 2, v);
}

uint16_t TSheet::ActiveRow() const {
  return rtl::LoadLE16(template_.SelectionData().data() + 1);
}
// The row goes into the selection data three times, at offsets 1, 9 and 11, so that all three
// copies agree.
void TSheet::SetActiveRow(uint16_t row) {
  uint8_t* s = template_.SelectionData().data();
  rtl::StoreLE16(s + 1, row);
  rtl::StoreLE16(s + 9, row);
  rtl::StoreLE16(s + 11, row);
}
uint16_t TSheet::ActiveCol() const {
  return rtl::LoadLE16(template_.SelectionData().data() + 3);
}
// The column is stored whole at offset 3, but only its low byte is stored at offsets 13 and 14.
void TSheet::SetActiveCol(uint16_t col) {
  uint8_t* s = template_.SelectionData().data();
  rtl::StoreLE16(s + 3, col);
  s[13] = static_cast<uint8_t>(col);
  s[14] = static_cast<uint8_t>(col);
}

void TSheet::WriteMergedCells(TExcelVersion version, TRecordWriter& writer) const {
  merged_cells_.WriteRecords(version, writer);
}

// Rows come from the stored dimensions, inclusive at both ends, so only cells inside the bounds
// last stored are reformatted.
void TSheet::ApplyColumnFormat(TCellFormat& format, int32_t col) {
  for (int32_t row = FirstRow(); row <= LastRow(); ++row) {
    if (TCell* cell = cells_.GetCell(KeyOf(col, row))) cell->AssignFormat(format);
  }
}

// Columns come from the stored dimensions, inclusive at both ends. Each column is narrowed by
// KeyOf without a range check.
void TSheet::ApplyRowFormat(TCellFormat& format, int32_t row) {
  for (int32_t col = FirstCol(); col <= LastCol(); ++col) {
    if (TCell* cell = cells_.GetCell(KeyOf(col, row))) cell->AssignFormat(format);
  }
}

}  // namespace workbook
