#include "workbook/book/sheetwright_writer.h"

#include <bit>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/format.h"
#include "workbook/common/xls_error.h"
#include "workbook/book/cell_block_writer.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

constexpr uint16_t kIdFont = 0x0031;
constexpr uint16_t kIdFormat = 0x041E;
constexpr uint16_t kIdXf = 0x00E0;
constexpr uint16_t kIdStyle = 0x0293;
constexpr uint16_t kIdPalette = 0x0092;
constexpr uint16_t kIdBoundsheet = 0x0085;
constexpr uint16_t kIdHorizontalPageBreaks = 0x001B;
constexpr uint16_t kIdVerticalPageBreaks = 0x001A;
constexpr uint16_t kIdHeader = 0x0014;
constexpr uint16_t kIdFooter = 0x0015;
constexpr uint16_t kIdLeftMargin = 0x0026;
constexpr uint16_t kIdScl = 0x00A0;
constexpr uint16_t kIdPane = 0x0041;
constexpr uint16_t kIdSheetProtection = 0x0867;
constexpr uint16_t kSelectedSheetBit = 0x0200;

// The six built-in styles: XF index and built-in style id.
constexpr uint8_t kBuiltInStyles[6][2] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};

uint8_t UnderlineCode(TXUnderline underline) {
  static constexpr uint8_t kCodes[] = {0x00, 0x01, 0x02, 0x21, 0x22};
  return underline <= xulDoubleAccount ? kCodes[underline] : 0;
}

// Appends little-endian values to the record buffer, checking its size.
class TBodyWriter {
 public:
  explicit TBodyWriter(std::vector<uint8_t>& buffer) : buffer_(buffer) {}
  TBodyWriter& Byte(uint8_t v) {
    Room(1)[0] = v;
    return *this;
  }
  TBodyWriter& Word(uint16_t v) {
    rtl::StoreLE16(Room(2), v);
    return *this;
  }
  TBodyWriter& DWord(uint32_t v) {
    rtl::StoreLE32(Room(4), v);
    return *this;
  }
  TBodyWriter& Double(double v) {
    rtl::StoreLE64(Room(8), std::bit_cast<uint64_t>(v));
    return *this;
  }
  TBodyWriter& Utf16(std::u16string_view text) {
    for (char16_t ch : text) Word(ch);
    return *this;
  }
  size_t Size() const { return size_; }

 private:
  uint8_t* Room(size_t count) {
    if (size_ + count > buffer_.size()) throw EXLSError("Record longer than the record buffer");
    uint8_t* at = buffer_.data() + size_;
    size_ += count;
    return at;
  }
  std::vector<uint8_t>& buffer_;
  size_t size_ = 0;
};

}  // namespace

int64_t CountCells(TSheet& sheet) {
  TCellStorage& cells = sheet.Cells();
  int64_t count = 0;
  cells.ResetIteration();
  while (cells.NextCell() != nullptr) ++count;
  cells.ResetIteration();
  return count;
}

TSheetwrightWriter::TSheetwrightWriter(TWorkbookParts book)
    : book_(std::move(book)), buffer_(static_cast<size_t>(MaxRecordDataFor(book_.version))) {}

void TSheetwrightWriter::BuildSheetList() {
  sheet_list_.clear();
  TSheets& sheets = book_.sheets;
  const uint16_t selected = book_.selected_tab;
  for (int32_t w = 0; w < sheets.Count(); ++w) {
    TSheet& sheet = sheets.Items(w);
    uint8_t* window2 = sheet.RecordTemplate().Window2Data().data();
    uint16_t options = rtl::LoadLE16(window2);
    options = w == selected ? options | kSelectedSheetBit : options & ~kSelectedSheetBit;
    rtl::StoreLE16(window2, options);
    static constexpr uint8_t kEntryKinds[] = {0, 2, 3};
    TBoundsheetData entry;
    entry.kind = sheet.Kind() < 3 ? kEntryKinds[sheet.Kind()] : 0;
    entry.index = w;
    entry.name = sheet.Name();
    entry.hidden = sheet.Hidden();
    sheet_list_.push_back(std::move(entry));
  }
}

void TSheetwrightWriter::WriteBiff58(rtl::TStream* target) {
  sheet_list_.clear();
  try {
    BuildSheetList();
    stream_.SetTargetStream(target);
    stream_.SetPreserveMacros(book_.preserve_macros);
    stream_.OpenWrite(book_.filename, book_.version);
    stream_.ReserveOutput(EstimatedStreamSize());

    TRecordStorageGlobals& globals = book_.globals;
    if (globals.Count() == 0) globals.LoadDefaults();
    for (int32_t i = 0; i < globals.Count(); ++i) {
      try {
        WriteGlobalsRecord(globals.Items(i));
      } catch (const rtl::Exception& error) {
        throw EXLSError(rtl::Format("Error on writing record # %d", {i}) + "\r" + error.Message());
      }
    }

    TSheets& sheets = book_.sheets;
    for (int32_t w = 0; w < sheets.Count(); ++w) {
      TSheet& sheet = sheets.Items(w);
      TRecordStorageSheet& records = sheet.RecordTemplate();
      records.SetProtect(sheet.SheetProtection() != kAllSheetProtections);
      sheet.UpdateDimensions();
      records.LoadDefaults();
      current_sheet_ = w;
      PatchEntry(sheet_list_[static_cast<size_t>(w)]);
      for (int32_t i = 0; i < records.Count(); ++i) WriteSheetRecord(sheet, records.Items(i));
    }
    stream_.Close();
  } catch (...) {
    stream_.Abandon();
    sheet_list_.clear();
    throw;
  }
  sheet_list_.clear();
}

int64_t TSheetwrightWriter::EstimatedStreamSize() {
  // A text cell takes 14 bytes, a shared string some 20; the rest of a sheet and the globals a
  // few kilobytes. Reserving more than is used costs nothing: untouched memory is never mapped.
  TSheets& sheets = book_.sheets;
  int64_t size = 16384 + int64_t{24} * sheets.SST().UniqueCount();
  for (int32_t w = 0; w < sheets.Count(); ++w) size += 4096 + 16 * CountCells(sheets.Items(w));
  return size;
}

void TSheetwrightWriter::WriteStored(const TRawRecord& record) {
  stream_.WriteHeader(record.id, record.Length());
  stream_.Write(record.body.data(), record.Length());
}

void TSheetwrightWriter::WriteWordRecord(uint16_t id, uint16_t value) {
  TBodyWriter(buffer_).Word(value);
  WriteBuffer(id, 2);
}

void TSheetwrightWriter::WriteBuffer(uint16_t id, size_t length) {
  stream_.WriteHeader(id, static_cast<uint16_t>(length));
  stream_.Write(buffer_.data(), static_cast<int32_t>(length));
}

void TSheetwrightWriter::WriteGlobalsRecord(const TRawRecord& record) {
  switch (record.id) {
    case kIdTabId: {
      TBodyWriter body(buffer_);
      for (size_t n = 1; n <= sheet_list_.size(); ++n) body.Word(static_cast<uint16_t>(n));
      WriteBuffer(kIdTabId, body.Size());
      break;
    }
    case kIdPassword:
      WriteWordRecord(kIdPassword, 0);
      break;
    case kPlaceholderFormats:
      WriteFontsFormatsStyles();
      break;
    case kPlaceholderSheetList:
      WriteBoundsheets();
      break;
    case kPlaceholderNames:
      WriteNames();
      break;
    case kPlaceholderDrawingGroup:
      // No drawings are kept by this system.
      break;
    case kPlaceholderSharedStrings:
      book_.sheets.WriteSST(stream_);
      break;
    default:
      WriteStored(record);
      break;
  }
}

void TSheetwrightWriter::WriteNames() {
  if (book_.formulas == nullptr) return;
  std::vector<TRawRecord> records;
  book_.formulas->AppendNameRecords(records);
  for (const TRawRecord& record : records) {
    stream_.WriteRecord(record.id, record.body.data(), static_cast<int32_t>(record.body.size()));
  }
}

void TSheetwrightWriter::WriteFontsFormatsStyles() {
  TXFonts& fonts = book_.fonts;
  for (int32_t i = 0; i < fonts.Count(); ++i) {
    // Readers take font index 4 as absent: the table in the file skips it.
    if (i == 4) continue;
    const TXFont& font = fonts.Items(i);
    const std::u16string& name = font.Name();
    uint16_t options = 0;
    // The published format repeats bold in bit 0 beside the weight; readers such as xlrd take
    // bold from that bit alone.
    if (font.Style() & xfsBold) options |= 0x0001;
    if (font.Style() & xfsItalic) options |= 0x0002;
    if (font.Style() & xfsStrikeOut) options |= 0x0008;
    TBodyWriter body(buffer_);
    body.Word(static_cast<uint16_t>(font.Size20()))
        .Word(options)
        .Word(font.Color() == 0 ? 0x7FFF : font.Color())
        .Word(font.Style() & xfsBold ? 700 : 400)
        .Word(font.SubSuperScript())
        .Byte(UnderlineCode(font.Underline()))
        .Byte(font.Family())
        .Byte(font.Charset())
        .Byte(0)
        .Byte(static_cast<uint8_t>(name.size()))
        .Byte(1)
        .Utf16(name);
    WriteBuffer(kIdFont, body.Size());
  }

  TNumberFormats& numbers = book_.formats.NumberFormats();
  for (int32_t position = 1; position < numbers.Count(); ++position) {
    const TNumberFormat& format = numbers.Items(position);
    if (format.IsUnusedBuiltIn()) continue;
    TBodyWriter body(buffer_);
    body.Word(static_cast<uint16_t>(format.Index()))
        .Word(static_cast<uint16_t>(format.Text().size()))
        .Byte(1)
        .Utf16(format.Text());
    WriteBuffer(kIdFormat, body.Size());
  }

  TCellFormats& formats = book_.formats;
  for (int32_t i = 0; i < formats.Count(); ++i) {
    formats.Items(i).GetBiff8Data(buffer_.data());
    WriteBuffer(kIdXf, TCellFormat::kDataSize);
  }

  for (const auto& style : kBuiltInStyles) {
    TBodyWriter(buffer_).Word(static_cast<uint16_t>(0x8000 | style[0])).Byte(style[1]).Byte(0xFF);
    WriteBuffer(kIdStyle, 4);
  }

  const TPaletteColors& colors = book_.palette.Colors();
  bool changed = false;
  for (int i = 8; i <= 64; ++i) changed = changed || colors[i] != DefaultExcelPalette[i];
  if (changed) {
    TBodyWriter body(buffer_);
    body.Word(56);
    for (int i = 8; i < 64; ++i) body.DWord(colors[i] & 0xFFFFFF);
    WriteBuffer(kIdPalette, body.Size());
  }
}

void TSheetwrightWriter::WriteBoundsheets() {
  static constexpr uint16_t kSheetTypes[] = {0x0000, 0x0200, 0x0600, 0x0100};
  for (TBoundsheetData& entry : sheet_list_) {
    if (entry.name.size() > 255) throw EXLSError("Sheet name too long");
    entry.patch_position = stream_.GetPosition() + 4;
    TBodyWriter body(buffer_);
    body.DWord(0)
        .Word(static_cast<uint16_t>(kSheetTypes[entry.kind & 3] + entry.hidden))
        .Byte(static_cast<uint8_t>(entry.name.size()))
        .Byte(1)
        .Utf16(entry.name);
    WriteBuffer(kIdBoundsheet, body.Size());
  }
}

void TSheetwrightWriter::PatchEntry(const TBoundsheetData& entry) {
  const int64_t position = stream_.GetPosition();
  if (position > UINT32_MAX) throw EXLSError("Workbook stream too large");
  uint8_t offset[4];
  rtl::StoreLE32(offset, static_cast<uint32_t>(position));
  stream_.Seek(entry.patch_position, 0);
  stream_.WriteRaw(offset, 4);
  stream_.Seek(0, 2);
}

void TSheetwrightWriter::WriteSheetRecord(TSheet& sheet, const TRawRecord& record) {
  switch (record.id) {
    case kPlaceholderPageBreaks:
      WritePageBreaks(sheet);
      break;
    case kPlaceholderHeaderFooter:
      WriteHeaderFooter(sheet);
      break;
    case kPlaceholderMargins:
      WriteMargins(sheet);
      break;
    case kPlaceholderColumns:
      sheet.Columns().WriteColInfo(stream_);
      // Readers (xlrd, Apache POI) want the used area before the cells: DIMENSIONS goes here,
      // after the columns, rather than where the template keeps it.
      WriteDimensions(sheet);
      break;
    case kPlaceholderCells:
      WriteRows(sheet);
      WriteCells(sheet, book_.version, stream_, book_.step_progress);
      break;
    case kIdDimensions:
      break;  // written before the cells
    case kIdWindow2:
      WriteStored(record);
      if (sheet.Zoom() != 0 && sheet.Zoom() != 100) {
        TBodyWriter(buffer_).Word(sheet.Zoom()).Word(100);
        WriteBuffer(kIdScl, 4);
      }
      break;
    case kPlaceholderSheetExtras:
      WritePane(sheet);
      sheet.WriteMergedCells(book_.version, stream_);
      sheet.ConditionalFormats().WriteRecords(stream_);
      sheet.Hyperlinks().WriteRecords(stream_);
      sheet.Validations().WriteRecords(stream_);
      WriteSheetProtection(sheet);
      break;
    case kIdSelection:
      if (sheet.Pane().pane_type == ptNone) WriteStored(record);
      break;
    default:
      WriteStored(record);
      break;
  }
}

void TSheetwrightWriter::WritePageBreaks(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  if (!print.HorizPagebreaks().empty()) {
    if (print.HorizPagebreaks().size() > (buffer_.size() - 2) / 6) throw EXLSError("Too many page breaks");
    TBodyWriter body(buffer_);
    body.Word(static_cast<uint16_t>(print.HorizPagebreaks().size()));
    for (const THorizPagebreak& b : print.HorizPagebreaks()) {
      body.Word(static_cast<uint16_t>(b.row + 1)).Word(static_cast<uint16_t>(b.col1 + 1)).Word(static_cast<uint16_t>(b.col2 + 1));
    }
    WriteBuffer(kIdHorizontalPageBreaks, body.Size());
  }
  if (!print.VertPagebreaks().empty()) {
    if (print.VertPagebreaks().size() > (buffer_.size() - 2) / 6) throw EXLSError("Too many page breaks");
    TBodyWriter body(buffer_);
    body.Word(static_cast<uint16_t>(print.VertPagebreaks().size()));
    for (const TVertPagebreak& b : print.VertPagebreaks()) {
      body.Word(static_cast<uint16_t>(b.col + 1)).Word(static_cast<uint16_t>(b.row1 + 1)).Word(static_cast<uint16_t>(b.row2 + 1));
    }
    WriteBuffer(kIdVerticalPageBreaks, body.Size());
  }
}

void TSheetwrightWriter::WriteHeaderFooter(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  for (const auto& [id, text] : {std::pair{kIdHeader, &print.Header()}, std::pair{kIdFooter, &print.Footer()}}) {
    TBodyWriter body(buffer_);
    if (!text->empty()) body.Word(static_cast<uint16_t>(text->size())).Byte(1).Utf16(*text);
    WriteBuffer(id, body.Size());
  }
}

void TSheetwrightWriter::WriteMargins(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  const double margins[] = {print.MarginLeft(), print.MarginRight(), print.MarginTop(), print.MarginBottom()};
  for (uint16_t i = 0; i < 4; ++i) {
    if (!(margins[i] >= 0)) continue;
    TBodyWriter(buffer_).Double(margins[i]);
    WriteBuffer(static_cast<uint16_t>(kIdLeftMargin + i), 8);
  }
}

void TSheetwrightWriter::WriteDimensions(TSheet& sheet) {
  const std::span<uint8_t> dimensions = sheet.RecordTemplate().DimensionsData();
  stream_.WriteHeader(kIdDimensions, static_cast<uint16_t>(dimensions.size()));
  stream_.Write(dimensions.data(), static_cast<int32_t>(dimensions.size()));
}

void TSheetwrightWriter::WriteRows(TSheet& sheet) {
  const TXLSRows& rows = sheet.Rows();
  for (int32_t i = 0; i < rows.Count(); ++i) {
    rows.GetRowData(i, buffer_.data());
    WriteBuffer(kIdRow, 16);
  }
}

void TSheetwrightWriter::WritePane(TSheet& sheet) {
  const TPane& pane = sheet.Pane();
  const bool cols = pane.split_col_x > 0;
  const bool rows = pane.split_row_y > 0;
  if (pane.pane_type == ptNone || !(cols || rows)) return;
  const uint16_t active = cols && rows ? 0 : cols ? 1 : 2;
  TBodyWriter(buffer_)
      .Word(static_cast<uint16_t>(pane.split_col_x))
      .Word(static_cast<uint16_t>(pane.split_row_y))
      .Word(static_cast<uint16_t>(pane.top_row))
      .Word(static_cast<uint16_t>(pane.left_col))
      .Word(active);
  WriteBuffer(kIdPane, 10);

  const int32_t expected = cols && rows ? 4 : 2;
  if (pane.selections.Count() == expected) {
    pane.selections.WriteRecords(stream_);
    return;
  }
  struct Selection {
    uint8_t pane;
    int32_t row, col;
  };
  std::vector<Selection> selections;
  if (cols && rows) {
    selections = {{3, 0, 0}, {2, pane.top_row, 0}, {1, 0, pane.left_col}, {0, pane.top_row, pane.left_col}};
  } else if (cols) {
    selections = {{3, pane.top_row, 0}, {1, 0, pane.left_col}};
  } else {
    selections = {{3, 0, 0}, {2, pane.top_row, 0}};
  }
  for (const Selection& s : selections) {
    TBodyWriter(buffer_)
        .Byte(s.pane)
        .Word(static_cast<uint16_t>(s.row))
        .Word(static_cast<uint16_t>(s.col))
        .Word(0)
        .Word(1)
        .Word(static_cast<uint16_t>(s.row))
        .Word(static_cast<uint16_t>(s.row))
        .Byte(static_cast<uint8_t>(s.col))
        .Byte(static_cast<uint8_t>(s.col));
    WriteBuffer(kIdSelection, 15);
  }
}

void TSheetwrightWriter::WriteSheetProtection(TSheet& sheet) {
  if (sheet.SheetProtection() == kAllSheetProtections) return;
  TBodyWriter body(buffer_);
  body.Word(kIdSheetProtection);
  for (int i = 0; i < 10; ++i) body.Byte(0);
  body.Word(2).Byte(1).DWord(0xFFFFFFFF).Word(sheet.SheetProtection() & 0x7FFF).Word(0);
  WriteBuffer(kIdSheetProtection, body.Size());
}

}  // namespace workbook
