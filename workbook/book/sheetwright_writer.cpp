#include "workbook/book/sheetwright_writer.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scope_guard.h"
#include "workbook/book/cell_block_writer.h"
#include "workbook/book/version_limits.h"
#include "workbook/charts/sheet_charts.h"
#include "workbook/common/ansi_text.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

namespace {

constexpr uint16_t kSelectedSheetBit = 0x0200;

// The BIFF5 BOF: version 0x0500, the substream type, build 3515, year 1998.
constexpr uint16_t kBiff5Build = 3515;
constexpr uint16_t kBiff5Year = 1998;

// An 8-bit text with a one-byte count: at most 255 characters.
std::string ShortAnsiText(std::u16string_view text, const char* what) {
  std::string bytes = WideToCp1252(text);
  if (bytes.size() > 255) throw EXLSError(std::string(what) + " too long");
  return bytes;
}

uint8_t UnderlineCode(TXUnderline underline) {
  static constexpr uint8_t kCodes[] = {0x00, 0x01, 0x02, 0x21, 0x22};
  return underline <= xulDoubleAccount ? kCodes[underline] : 0;
}

}  // namespace

int64_t CountCells(TSheet& sheet) {
  return sheet.Cells().Count();
}

TSheetwrightWriter::TSheetwrightWriter(TWorkbookParts book) : book_(std::move(book)) {}

TSheetwrightWriter::~TSheetwrightWriter() = default;

void TSheetwrightWriter::BuildSheetList() {
  sheet_list_.clear();
  // Chart sheets with a sheet index of 0 or less lead the list, the others follow the worksheets.
  const int32_t chart_count = book_.charts == nullptr ? 0 : book_.charts->Count();
  int32_t chart = 0;
  auto add_chart = [&] {
    TBoundsheetData entry;
    entry.kind = 1;
    entry.index = chart;
    entry.name = book_.charts->Items(chart).Name();
    sheet_list_.push_back(std::move(entry));
    ++chart;
  };
  while (chart < chart_count && book_.charts->Items(chart).SheetIndex() <= 0) add_chart();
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
  while (chart < chart_count) add_chart();
}

void TSheetwrightWriter::WriteBiff58(rtl::TStream* target) {
  sheet_list_.clear();
  rtl::ScopeGuard abandon([&] {
    out_.reset();
    stream_.Abandon();
    sheet_list_.clear();
  });
  {
    if (book_.version != xvExcel97 && book_.version != xvExcel50) {
      throw EXLSError("The workbook writer writes Excel 5.0 and 97 files only");
    }
    if (Biff5()) CheckBiff5Content();
    BuildSheetList();
    stream_.SetTargetStream(target);
    stream_.SetPreserveMacros(book_.preserve_macros);
    stream_.OpenWrite(book_.filename, book_.version);
    stream_.ReserveOutput(EstimatedStreamSize());
    out_ = std::make_unique<TRecordWriter>(stream_);
    // Every text gets its shared-string index before any record names one.
    book_.sheets.SST().AssignIndexes();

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
    size_t next_chart = 0;
    std::vector<bool> written_charts(sheet_list_.size(), false);
    for (int32_t w = 0; w < sheets.Count(); ++w) {
      TSheet& sheet = sheets.Items(w);
      TRecordStorageSheet& records = sheet.RecordTemplate();
      records.SetProtect(sheet.SheetProtection() != kAllSheetProtections);
      sheet.UpdateDimensions();
      records.LoadDefaults();
      current_sheet_ = w;
      // Before the first worksheet, the leading chart sheets whose sheet index is below 0, up
      // to the first that is not.
      while (w == 0 && next_chart < sheet_list_.size() && sheet_list_[next_chart].kind == 1 &&
             book_.charts->Items(sheet_list_[next_chart].index).SheetIndex() < 0) {
        written_charts[next_chart] = true;
        PatchEntry(sheet_list_[next_chart]);
        book_.charts->WriteChart(sheet_list_[next_chart++].index, *out_);
      }
      for (const TBoundsheetData& entry : sheet_list_) {
        if (entry.kind != 1 && entry.index == w) PatchEntry(entry);
      }
      for (int32_t i = 0; i < records.Count(); ++i) WriteSheetRecord(sheet, records.Items(i));
    }
    // The other chart sheets after the worksheets, in list order: a leading one with sheet
    // index 0 is listed first but written here.
    for (size_t i = 0; i < sheet_list_.size(); ++i) {
      if (sheet_list_[i].kind != 1 || written_charts[i]) continue;
      PatchEntry(sheet_list_[i]);
      book_.charts->WriteChart(sheet_list_[i].index, *out_);
    }
    out_->Flush();
    out_.reset();
    stream_.Close();
  }
  abandon.Dismiss();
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
  out_->Record(record.id, record.body);
}

void TSheetwrightWriter::WriteBof(const TRawRecord& record) {
  if (!Biff5()) {
    WriteStored(record);
    return;
  }
  const uint16_t substream = record.body.size() >= 4 ? rtl::LoadLE16(record.body.data() + 2) : 0x0010;
  out_->Begin(kIdBof);
  out_->Word(0x0500).Word(substream).Word(kBiff5Build).Word(kBiff5Year);
  out_->Finish();
}

void TSheetwrightWriter::CheckBiff5Content() {
  // Excel 5 readers take the BIFF8 records of defined names, external references and chart
  // sheets for something else: a file below Excel 97 holds none of them.
  if (book_.charts != nullptr && book_.charts->Count() > 0) {
    throw EXLSError("Chart sheets can only be written to Excel 97 files");
  }
  if (book_.formulas != nullptr) {
    std::vector<TRawRecord> records;
    book_.formulas->AppendNameRecords(records);
    if (!records.empty()) {
      throw EXLSError("Defined names and external references can only be written to Excel 97 files");
    }
  }
  // Formulas are held in Excel 97 tokens: each must have the older version's forms.
  CheckFormulasFitVersion(book_.sheets, book_.version);
}

void TSheetwrightWriter::WriteGlobalsRecord(const TRawRecord& record) {
  if (Biff5()) {
    switch (record.id) {
      case kIdDsf:
      case kIdTabId:
      case kIdProt4Rev:
      case kIdRefreshAll:
      case kIdRecalcId:
      case kPlaceholderSharedStrings:
        return;  // BIFF8 records that Excel 5 does not know; its texts stand in the cells
      case kIdCodePage:
        out_->WordRecord(kIdCodePage, 1252);
        return;
      case kIdWriteAccess: {
        // The user name as an 8-bit text with a count byte, padded with spaces.
        std::string name = WideToCp1252(book_.globals.GetUserName()).substr(0, 111);
        out_->Begin(kIdWriteAccess);
        out_->Byte(static_cast<uint8_t>(name.size())).Bytes(name.data(), name.size());
        name.assign(111 - name.size(), ' ');
        out_->Bytes(name.data(), name.size());
        out_->Finish();
        return;
      }
      default:
        break;
    }
  }
  switch (record.id) {
    case kIdBof:
      WriteBof(record);
      if (!book_.write_password.empty() && record.body.size() >= 4 &&
          rtl::LoadLE16(record.body.data() + 2) == 5) {
        WriteFilePass();
      }
      break;
    case kIdTabId: {
      out_->Begin(kIdTabId);
      for (size_t n = 1; n <= sheet_list_.size(); ++n) out_->Word(static_cast<uint16_t>(n));
      out_->Finish();
      break;
    }
    case kIdPassword:
      out_->WordRecord(kIdPassword, 0);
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
      // Drawings exist from Excel 97 on.
      if (book_.version == xvExcel97 && book_.drawing_group != nullptr &&
          book_.drawing_group->HasDrawings()) {
        book_.drawing_group->WriteRecords(*out_);
      }
      break;
    case kPlaceholderSharedStrings:
      book_.sheets.WriteSST(*out_);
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
  ShiftSheetPositions(records);
  // A long EXTERNSHEET or NAME body goes on in CONTINUE records.
  for (const TRawRecord& record : records) out_->Record(record.id, record.body);
}

void TSheetwrightWriter::ShiftSheetPositions(std::vector<TRawRecord>& records) const {
  // References name sheets by their place in the sheet list, while the handler counts the
  // worksheets alone: chart sheets listed before the worksheets move every worksheet back, and
  // the workbook's own SUPBOOK counts the chart sheets too.
  uint16_t leading = 0;
  while (leading < sheet_list_.size() && sheet_list_[leading].kind == 1) ++leading;
  if (sheet_list_.size() == static_cast<size_t>(book_.sheets.Count())) return;
  constexpr uint16_t kOwnBook = 0x0401;
  int32_t supbook = -1;
  int32_t own_supbook = -1;
  for (TRawRecord& record : records) {
    if (record.id == kIdSupBook) {
      ++supbook;
      if (record.body.size() == 4 && rtl::LoadLE16(record.body.data() + 2) == kOwnBook) {
        own_supbook = supbook;
        rtl::StoreLE16(record.body.data(), static_cast<uint16_t>(sheet_list_.size()));
      }
    } else if (record.id == kIdExternSheet && leading > 0) {
      for (size_t at = 2; at + 6 <= record.body.size(); at += 6) {
        if (rtl::LoadLE16(record.body.data() + at) != own_supbook) continue;
        for (size_t word = at + 2; word <= at + 4; word += 2) {
          const uint16_t sheet = rtl::LoadLE16(record.body.data() + word);
          if (sheet < 0xFFFE)
            rtl::StoreLE16(record.body.data() + word, static_cast<uint16_t>(sheet + leading));
        }
      }
    } else if (record.id == kIdName && leading > 0 && record.body.size() >= 10) {
      const uint16_t local_sheet = rtl::LoadLE16(record.body.data() + 8);  // 1-based, 0 for global names
      if (local_sheet != 0)
        rtl::StoreLE16(record.body.data() + 8, static_cast<uint16_t>(local_sheet + leading));
    }
  }
}

void TSheetwrightWriter::WriteFilePass() {
  uint8_t salt_and_verifier[32];
  if (book_.random_bytes) {
    book_.random_bytes(salt_and_verifier, sizeof salt_and_verifier);
  } else {
    rtl::PosixFileSystem().FillRandom(salt_and_verifier, sizeof salt_and_verifier);
  }
  uint8_t body[54];
  MakeFilePassBody(book_.write_password, salt_and_verifier, salt_and_verifier + 16, body);
  out_->Record(kIdFilePass, body);
  // Every record after FILEPASS is enciphered as the writer hands it to the stream.
  stream_.StartEncryption(body, book_.write_password, out_->Position());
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
    out_->Begin(kIdFont);
    out_->Word(static_cast<uint16_t>(font.Size20()))
        .Word(options)
        .Word(font.Color() == 0 ? 0x7FFF : font.Color())
        .Word(font.Style() & xfsBold ? 700 : 400)
        .Word(font.SubSuperScript())
        .Byte(UnderlineCode(font.Underline()))
        .Byte(font.Family())
        .Byte(font.Charset())
        .Byte(0);
    if (Biff5()) {
      const std::string bytes = ShortAnsiText(name, "Font name");
      out_->Byte(static_cast<uint8_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
    } else {
      out_->Byte(static_cast<uint8_t>(name.size())).Byte(1).Utf16(name);
    }
    out_->Finish();
  }

  TNumberFormats& numbers = book_.formats.NumberFormats();
  for (int32_t position = 1; position < numbers.Count(); ++position) {
    const TNumberFormat& format = numbers.Items(position);
    if (format.IsUnusedBuiltIn()) continue;
    out_->Begin(kIdFormat);
    // The index, not the list position, in BIFF5 too: it is the number the XF records carry.
    out_->Word(static_cast<uint16_t>(format.Index()));
    if (Biff5()) {
      const std::string bytes = ShortAnsiText(format.Text(), "Number format");
      out_->Byte(static_cast<uint8_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
    } else {
      out_->Word(static_cast<uint16_t>(format.Text().size())).Byte(1).Utf16(format.Text());
    }
    out_->Finish();
  }

  TCellFormats& formats = book_.formats;
  uint8_t xf[TCellFormat::kDataSize];
  for (int32_t i = 0; i < formats.Count(); ++i) {
    if (Biff5()) {
      formats.Items(i).GetBiff5Data(xf);
      out_->Record(kIdXf, std::span<const uint8_t>(xf, 16));
    } else {
      formats.Items(i).GetBiff8Data(xf);
      out_->Record(kIdXf, xf);
    }
  }

  for (const auto& style : kBuiltInStyles) {
    out_->Begin(kIdStyle);
    out_->Word(static_cast<uint16_t>(0x8000 | style[0])).Byte(style[1]).Byte(0xFF);
    out_->Finish();
  }

  const TPaletteColors& colors = book_.palette.Colors();
  bool changed = false;
  for (int i = 8; i <= 64; ++i) changed = changed || colors[i] != DefaultExcelPalette[i];
  if (changed || Biff5()) {
    out_->Begin(kIdPalette);
    out_->Word(56);
    for (int i = 8; i < 64; ++i) out_->DWord(colors[i] & 0xFFFFFF);
    out_->Finish();
  }
}

void TSheetwrightWriter::WriteBoundsheets() {
  static constexpr uint16_t kSheetTypes[] = {0x0000, 0x0200, 0x0600, 0x0100};
  for (TBoundsheetData& entry : sheet_list_) {
    if (entry.name.size() > 255) throw EXLSError("Sheet name too long");
    entry.patch_position = out_->Position() + 4;
    out_->Begin(kIdBoundsheet);
    out_->DWord(0).Word(static_cast<uint16_t>(kSheetTypes[entry.kind & 3] + entry.hidden));
    if (Biff5()) {
      const std::string bytes = WideToCp1252(entry.name);
      out_->Byte(static_cast<uint8_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
    } else {
      out_->Byte(static_cast<uint8_t>(entry.name.size())).Byte(1).Utf16(entry.name);
    }
    out_->Finish();
  }
}

void TSheetwrightWriter::PatchEntry(const TBoundsheetData& entry) {
  const int64_t position = out_->Position();
  if (position > UINT32_MAX) throw EXLSError("Workbook stream too large");
  out_->PatchDWord(entry.patch_position, static_cast<uint32_t>(position));
}

void TSheetwrightWriter::WriteSheetRecord(TSheet& sheet, const TRawRecord& record) {
  switch (record.id) {
    case kIdBof:
      WriteBof(record);
      break;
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
      sheet.Columns().WriteColInfo(*out_);
      // Readers (xlrd, Apache POI) want the used area before the cells: DIMENSIONS goes here,
      // after the columns, rather than where the template keeps it.
      WriteDimensions(sheet);
      break;
    case kPlaceholderCells:
      WriteRows(sheet);
      WriteCells(sheet, book_.version, *out_, book_.step_progress);
      break;
    case kIdDimensions:
      break;  // written before the cells
    case kIdWindow2:
      // BIFF5 has the 10-byte form: options, top row, left column, grid colour.
      out_->Record(kIdWindow2,
                   Biff5()
                       ? std::span<const uint8_t>(record.body).first(std::min<size_t>(10, record.body.size()))
                       : std::span<const uint8_t>(record.body));
      if (sheet.Zoom() != 0 && sheet.Zoom() != 100) {
        out_->Begin(kIdScl);
        out_->Word(sheet.Zoom()).Word(100);
        out_->Finish();
      }
      break;
    case kPlaceholderSheetExtras:
      if (book_.version == xvExcel97 && sheet.Drawing().ShapeCount() > 0) sheet.Drawing().WriteRecords(*out_);
      WritePane(sheet);
      // Merged areas, conditional formats, hyperlinks and validations exist from Excel 97 on:
      // in an Excel 5.0 file a CONDFMT makes xlrd refuse the workbook and a DV makes Gnumeric
      // call it corrupted.
      if (!Biff5()) {
        sheet.WriteMergedCells(book_.version, *out_);
        sheet.ConditionalFormats().WriteRecords(*out_);
        sheet.Hyperlinks().WriteRecords(*out_);
        sheet.Validations().WriteRecords(*out_);
      }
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

namespace {

// A break is written one past its row or column, as far as the sheet reaches: the last row
// stays 65535 and the last column 255 instead of wrapping to 0 or running off the sheet.
uint16_t PastRow(int32_t row) {
  return static_cast<uint16_t>(std::clamp(row + 1, 0, 65535));
}
uint16_t PastCol(int32_t col) {
  return static_cast<uint16_t>(std::clamp(col + 1, 0, 255));
}

}  // namespace

void TSheetwrightWriter::WritePageBreaks(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  // BIFF5 keeps one word per break, BIFF8 three.
  const bool biff5 = Biff5();
  const size_t most = static_cast<size_t>(out_->MaxRecordData() - 2) / (biff5 ? 2 : 6);
  if (!print.HorizPagebreaks().empty()) {
    if (print.HorizPagebreaks().size() > most) throw EXLSError("Too many page breaks");
    out_->Begin(kIdHorizontalPageBreaks);
    out_->Word(static_cast<uint16_t>(print.HorizPagebreaks().size()));
    for (const THorizPagebreak& b : print.HorizPagebreaks()) {
      out_->Word(PastRow(b.row));
      if (!biff5) out_->Word(PastCol(b.col1)).Word(PastCol(b.col2));
    }
    out_->Finish();
  }
  if (!print.VertPagebreaks().empty()) {
    if (print.VertPagebreaks().size() > most) throw EXLSError("Too many page breaks");
    out_->Begin(kIdVerticalPageBreaks);
    out_->Word(static_cast<uint16_t>(print.VertPagebreaks().size()));
    for (const TVertPagebreak& b : print.VertPagebreaks()) {
      out_->Word(PastCol(b.col));
      if (!biff5) out_->Word(PastRow(b.row1)).Word(PastRow(b.row2));
    }
    out_->Finish();
  }
}

void TSheetwrightWriter::WriteHeaderFooter(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  for (const auto& [id, text] :
       {std::pair{kIdHeader, &print.Header()}, std::pair{kIdFooter, &print.Footer()}}) {
    out_->Begin(id);
    if (Biff5()) {
      // An empty HEADER is an empty record, an empty FOOTER the count 0 alone.
      const std::string bytes = ShortAnsiText(*text, "Header or footer");
      if (!bytes.empty() || id == kIdFooter)
        out_->Byte(static_cast<uint8_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
    } else if (!text->empty()) {
      out_->Word(static_cast<uint16_t>(text->size())).Byte(1).Utf16(*text);
    }
    out_->Finish();
  }
}

void TSheetwrightWriter::WriteMargins(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  const double margins[] = {print.MarginLeft(), print.MarginRight(), print.MarginTop(), print.MarginBottom()};
  const uint16_t ids[] = {kIdLeftMargin, kIdRightMargin, kIdTopMargin, kIdBottomMargin};
  for (size_t i = 0; i < 4; ++i) {
    if (!(margins[i] >= 0)) continue;
    out_->Begin(ids[i]);
    out_->Double(margins[i]);
    out_->Finish();
  }
}

void TSheetwrightWriter::WriteDimensions(TSheet& sheet) {
  const std::span<const uint8_t> body = sheet.RecordTemplate().DimensionsData();
  if (!Biff5() || body.size() < 14) {
    out_->Record(kIdDimensions, body);
    return;
  }
  // BIFF5 has the 10-byte form with 16-bit rows: first row, last row + 1, first column, last
  // column + 1, 0.
  out_->Begin(kIdDimensions);
  out_->Word(static_cast<uint16_t>(rtl::LoadLE32(body.data())))
      .Word(static_cast<uint16_t>(std::min<uint32_t>(rtl::LoadLE32(body.data() + 4), 0xFFFF)))
      .Word(rtl::LoadLE16(body.data() + 8))
      .Word(rtl::LoadLE16(body.data() + 10))
      .Word(0);
  out_->Finish();
}

void TSheetwrightWriter::WriteRows(TSheet& sheet) {
  const TXLSRows& rows = sheet.Rows();
  uint8_t row[16];
  for (int32_t i = 0; i < rows.Count(); ++i) {
    rows.GetRowData(i, row);
    out_->Record(kIdRow, row);
  }
}

void TSheetwrightWriter::WritePane(TSheet& sheet) {
  const TPane& pane = sheet.Pane();
  const bool cols = pane.split_col_x > 0;
  const bool rows = pane.split_row_y > 0;
  if (pane.pane_type == ptNone || !(cols || rows)) return;
  const uint16_t active = cols && rows ? 0 : cols ? 1 : 2;
  out_->Begin(kIdPane);
  out_->Word(static_cast<uint16_t>(pane.split_col_x))
      .Word(static_cast<uint16_t>(pane.split_row_y))
      .Word(static_cast<uint16_t>(pane.top_row))
      .Word(static_cast<uint16_t>(pane.left_col))
      .Word(active);
  out_->Finish();

  const int32_t expected = cols && rows ? 4 : 2;
  if (pane.selections.Count() == expected) {
    pane.selections.WriteRecords(*out_);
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
    out_->Begin(kIdSelection);
    out_->Byte(s.pane)
        .Word(static_cast<uint16_t>(s.row))
        .Word(static_cast<uint16_t>(s.col))
        .Word(0)
        .Word(1)
        .Word(static_cast<uint16_t>(s.row))
        .Word(static_cast<uint16_t>(s.row))
        .Byte(static_cast<uint8_t>(s.col))
        .Byte(static_cast<uint8_t>(s.col));
    out_->Finish();
  }
}

void TSheetwrightWriter::WriteSheetProtection(TSheet& sheet) {
  if (sheet.SheetProtection() == kAllSheetProtections) return;
  out_->Begin(kIdSheetProtection);
  out_->Word(kIdSheetProtection).Zeros(10);
  out_->Word(2).Byte(1).DWord(0xFFFFFFFF).Word(sheet.SheetProtection() & 0x7FFF).Word(0);
  out_->Finish();
}

}  // namespace workbook
