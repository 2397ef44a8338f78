// The Excel 4.0 file: sheet 0 of the workbook as one BIFF4 worksheet stream in a plain file, in
// one fixed record sequence. The settings records take the values the record templates hold
// for the component's and the sheet's properties.

#include <map>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/scope_guard.h"
#include "workbook/book/cell_block_writer.h"
#include "workbook/book/sheetwright_writer.h"
#include "workbook/common/ansi_text.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

namespace {

// Build number written into the BOF record.
constexpr uint16_t kBiff4Build = 6319;

// Converts text to code page 1252 and requires it to fit a one-byte length prefix; what names the
// field in the error message.
std::string CountedText(std::u16string_view text, const char* what) {
  std::string bytes = WideToCp1252(text);
  if (bytes.size() > 255) throw EXLSError(std::string(what) + " too long");
  return bytes;
}

}  // namespace

// Record order is fixed: BOF, settings, fonts, page setup, FORMAT, XF, STYLE, column width,
// dimensions, cells, windows, selection, EOF. A sheet-less book fails before anything is opened.
void TSheetwrightWriter::WriteBiff4(rtl::TStream* target) {
  if (book_.sheets.Count() == 0) throw EXLSError("No sheets");
  CheckBiff5Content();
  // If anything below throws, the writer is dropped before the stream it writes to is abandoned;
  // Dismiss is reached only after Close succeeded.
  rtl::ScopeGuard abandon([&] {
    out_.reset();
    stream_.Abandon();
  });
  {
    stream_.SetTargetStream(target);
    stream_.OpenWrite(book_.filename, book_.version);
    // The record writer refers to stream_, so it is reset before the stream is closed or
    // abandoned.
    out_ = std::make_unique<TRecordWriter>(stream_);
    TRecordWriter& out = *out_;
    TSheet& sheet = book_.sheets.Items(0);
    TRecordStorageSheet& records = sheet.RecordTemplate();
    const TRecordStorageGlobals& globals = book_.globals;
    sheet.UpdateDimensions();

    out.Begin(kIdBofBiff4);
    out.Word(0).Word(0x0010).Word(kBiff4Build);
    out.Finish();

    // The user name is cut to 111 bytes, written after a length byte, then padded with spaces up
    // to 111 bytes, so the body is always 112 bytes: a 5-byte name gives 1 + 5 + 106.
    std::string user = WideToCp1252(globals.GetUserName()).substr(0, 111);
    out.Begin(kIdWriteAccess);
    out.Byte(static_cast<uint8_t>(user.size())).Bytes(user.data(), user.size());
    user.assign(111 - user.size(), ' ');
    out.Bytes(user.data(), user.size());
    out.Finish();

    out.WordRecord(kIdCalcMode, static_cast<uint16_t>(records.GetCalcMode()));
    out.WordRecord(kIdRefMode, records.GetRefMode());
    out.WordRecord(kIdIteration, records.GetIteration());
    out.WordRecord(kIdPrecision, globals.GetPrecision());
    out.WordRecord(kIdPrintHeaders, records.GetPrintHeaders());
    out.WordRecord(kIdPrintGridlines, records.GetPrintGridlines());
    // A nonzero default height is written with flag 1; a zero height writes flag 0 and height 255.
    const uint16_t row_height = sheet.DefaultRowHeight();
    out.Begin(kIdDefaultRowHeight);
    out.Word(row_height != 0 ? 1 : 0).Word(row_height != 0 ? row_height : 255);
    out.Finish();
    out.WordRecord(kIdHideObj, globals.GetHideObj());
    out.WordRecord(kIdWsBool, records.GetWsBool());

    TXFonts& fonts = book_.fonts;
    for (int32_t i = 0; i < fonts.Count(); ++i) {
      if (i == 4) continue;  // readers take font index 4 as absent
      const TXFont& font = fonts.Items(i);
      // Style flags map to option bits 0x0001 bold, 0x0002 italic and 0x0008 strikeout; the size
      // is written in Size20 units.
      uint16_t options = 0;
      if (font.Style() & xfsBold) options |= 0x0001;
      if (font.Style() & xfsItalic) options |= 0x0002;
      if (font.Style() & xfsStrikeOut) options |= 0x0008;
      const std::string name = CountedText(font.Name(), "Font name");
      out.Begin(kIdFontBiff4);
      out.Word(static_cast<uint16_t>(font.Size20())).Word(options).Word(0x7FFF);
      out.Byte(static_cast<uint8_t>(name.size())).Bytes(name.data(), name.size());
      out.Finish();
    }

    WriteHeaderFooter(sheet);
    out.WordRecord(kIdHCenter, records.GetHCenter());
    out.WordRecord(kIdVCenter, records.GetVCenter());
    out.Record(kIdSetup, records.SetupData());
    out.WordRecord(kIdBackup, globals.GetBackup());

    // BIFF4 cell formats name their number format by the ordinal of its FORMAT record.
    TNumberFormats& numbers = book_.formats.NumberFormats();
    // Maps each written number format's Index to the ordinal of its FORMAT record. Format 0 is
    // always written and other unused built-ins are skipped, so ordinals stay dense; the size
    // check allows at most 256 records, ordinals 0..255, which fit the byte.
    std::map<uint16_t, uint8_t> ordinals;
    for (int32_t position = 0; position < numbers.Count(); ++position) {
      const TNumberFormat& format = numbers.Items(position);
      if (position > 0 && format.IsUnusedBuiltIn()) continue;
      if (ordinals.size() > 255) throw EXLSError("Too many number formats");
      const auto ordinal = static_cast<uint8_t>(ordinals.size());
      ordinals[static_cast<uint16_t>(format.Index())] = ordinal;
      // The list keeps General as an empty text.
      const std::string text =
          position == 0 && format.Text().empty() ? "General" : CountedText(format.Text(), "Number format");
      out.Begin(kIdFormat);
      out.Word(ordinal).Byte(static_cast<uint8_t>(text.size())).Bytes(text.data(), text.size());
      out.Finish();
    }

    out.WordRecord(kIdWindowProtect, globals.GetWindowProtect());

    TCellFormats& formats = book_.formats;
    // GetBiff4Data fills the 12-byte XF body; byte 1 is then replaced with the FORMAT ordinal, and
    // a number format that was skipped or not mapped falls back to ordinal 0.
    uint8_t xf[12];
    for (int32_t i = 0; i < formats.Count(); ++i) {
      const TCellFormat& format = formats.Items(i);
      format.GetBiff4Data(xf);
      const auto found = ordinals.find(format.NumberFormatIndex());
      xf[1] = found != ordinals.end() ? found->second : 0;
      out.Record(kIdXfBiff4, std::span<const uint8_t>(xf, 12));
    }

    for (const auto& style : kBuiltInStyles) {
      out.Begin(kIdStyle);
      out.Word(static_cast<uint16_t>(0x8000 | style[0])).Byte(style[1]).Byte(0xFF);
      out.Finish();
    }

    // DEFCOLWIDTH is written only when the sheet sets a default width.
    if (sheet.DefaultColWidth() != 0) out.WordRecord(kIdDefColWidth, sheet.DefaultColWidth());
    // Sheet 0 is the only sheet this format writes.
    current_sheet_ = 0;
    WriteDimensions(sheet);
    // Writes the cell block in the Excel 4.0 forms: formula tokens converted and RK numbers one
    // record each.
    WriteCells(sheet, book_.version, out, book_.step_progress);

    out.Record(kIdWindow1, globals.Window1Data());

    const TSheetOptions options = sheet.Options();
    // The sheet options add their bits to a fixed base value of the WINDOW2 flags.
    uint16_t window = 0x04A0 | 0x0200;
    if (options & soShowFormulas) window |= 0x01;
    if (options & soGridlines) window |= 0x02;
    if (options & soRowColHeadings) window |= 0x04;
    if (options & soFrozenPanes) window |= 0x08;
    if (options & soShowZeros) window |= 0x10;
    out.Begin(kIdWindow2);
    out.Word(window).Word(0).Word(0).DWord(0);
    out.Finish();

    // A SELECTION record is written only for a sheet without panes.
    if (sheet.Pane().pane_type == ptNone) {
      out.Begin(kIdSelection);
      out.Byte(3).Word(0).Word(0).Word(0).Word(1).Word(0).Word(0).Byte(0).Byte(0);
      out.Finish();
    }
    out.Begin(kIdEof);
    out.Finish();
    // Everything is flushed and the writer released before the stream is closed, since the writer
    // refers to it.
    out.Flush();
    out_.reset();
    stream_.Close();
  }
  abandon.Dismiss();
}

}  // namespace workbook
