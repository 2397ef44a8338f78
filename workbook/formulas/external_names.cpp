/*
 * Keeps the referenced books (SUPBOOK) and the sheet-reference entries (EXTERNSHEET) whose indexes
 * formula tokens carry, and writes them as BIFF8 records. Each entry in ext_sheets_ points into
 * sup_books_ by index, and SupBookOf resolves that pair with range checks. External book names are
 * stored in the encoded form EncodedBookName builds; EncodedText reads it back either as a display
 * path, which lookups compare ignoring case, or as the reference text that formulas show.
 * Own-workbook entries point at a book marked kOwnWorkbookMarker, kept in step by SheetDeleted and
 * SetSheetCount.
 */
#include "workbook/formulas/external_names.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/biff_strings.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/quoted_text.h"

namespace workbook {
namespace {

// The characters of a BIFF string held in bytes, each widened.
std::u16string Characters(std::string_view biff) {
  return BiffStrToWideStr(biff);
}

void AppendWord(std::vector<uint8_t>& body, uint16_t value) {
  body.push_back(static_cast<uint8_t>(value));
  body.push_back(static_cast<uint8_t>(value >> 8));
}

// A BIFF8 string: the 16-bit character count, then the stored option byte and characters.
void AppendBiffStr(std::vector<uint8_t>& body, const std::string& stored) {
  // The count word comes from BiffStrCharCount, not the byte length, since the stored bytes also
  // hold the option byte.
  AppendWord(body, static_cast<uint16_t>(BiffStrCharCount(stored)));
  body.insert(body.end(), stored.begin(), stored.end());
}

enum class TEncodedTextKind { kDisplayPath, kReference };

// For EncodedBookName(u"C:\\dir\\", u"book.xls"), stored as U+0001, "C:\dir", U+0003, "book.xls",
// the display path is C:\dir\book.xls and, for a book with sheets, the reference text is
// C:\dir\[book.xls].
std::u16string EncodedText(const TSupBook& book, TEncodedTextKind kind) {
  std::u16string chars = Characters(book.encoded_name);
  size_t i = 0;
  // The encoding mark (U+0001, or a lower control character) opens an encoded name.
  if (book.encoded_name.size() > 2 && !chars.empty() && (chars[0] & 0xFF) < 3) i = 1;
  std::u16string text;
  bool bracket = false;
  const bool reference = kind == TEncodedTextKind::kReference;
  for (; i < chars.size(); ++i) {
    const char16_t ch = chars[i];
    const char16_t next = i + 1 < chars.size() ? chars[i + 1] : 0;
    // U+0001 then "@" opens a server path, written as two backslashes; U+0001 then a letter is a
    // drive, written as the letter and ":\".
    if (ch == 1 && next == u'@') {
      text += u"\\\\";
      ++i;
    } else if (ch == 1 && ((next >= u'A' && next <= u'Z') || (next >= u'a' && next <= u'z'))) {
      text += next;
      text += u":\\";
      ++i;
    } else if (ch == 2 || ch == 3) {
      if (!reference) {
        text += u'\\';
      } else if (book.sheets.empty()) {
        text += u'|';
      } else {
        text += u"\\[";
        bracket = true;
      }
    } else if (ch == 4) {
      text += u"..\\";
    } else if (ch >= 5 && ch <= 8) {
      // Not part of either text.
    } else {
      text += ch;
    }
  }
  // The bracket closes only if a U+0002 or U+0003 opened it.
  if (reference) {
    if (book.sheets.empty()) {
      text += u'!';
    } else if (bracket) {
      text += u']';
    }
  }
  return text;
}

// The name a SUPBOOK stores for the workbook at path (a trailing "\" dropped) and filename: the
// mark U+0001 says the name is encoded; U+0003 separates the folder from the file.
std::u16string EncodedBookName(std::u16string_view path, std::u16string_view filename) {
  std::u16string folder(path);
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  return u"\u0001" + folder + u"\u0003" + std::u16string(filename);
}

// U+0001 to U+0008 are the marks of an encoded name (drive, server, folder, parent folder and
// the characters read over): a folder or file holding one would read back as another path.
bool HoldsEncodingMark(std::u16string_view text) {
  return std::ranges::any_of(text, [](char16_t ch) { return ch >= 1 && ch <= 8; });
}

}  // namespace

std::u16string SupBookDisplayPath(const TSupBook& book) {
  return EncodedText(book, TEncodedTextKind::kDisplayPath);
}
std::u16string SupBookReferenceText(const TSupBook& book) {
  return EncodedText(book, TEncodedTextKind::kReference);
}

const TSupBook* TExternalNames::SupBookOf(int32_t ext_sheet_index) const {
  // Null for an entry index out of range or an entry whose book index is out of range; every
  // caller below skips or returns on null.
  if (ext_sheet_index < 0 || ext_sheet_index >= ExtSheetCount()) return nullptr;
  const int32_t book = ext_sheets_[static_cast<size_t>(ext_sheet_index)].sup_book_index;
  if (book < 0 || book >= SupBookCount()) return nullptr;
  return &sup_books_[static_cast<size_t>(book)];
}

// Returns the entry naming exactly this one own-workbook sheet, adding one if none does; a new
// entry reuses the own book an earlier entry points to, and only when no entry points to one is a
// new book made with sheet_count sheets.
int32_t TExternalNames::SheetToExtSheet(int32_t sheet_index, int32_t sheet_count) {
  int32_t own = -1;
  for (size_t i = 0; i < ext_sheets_.size(); ++i) {
    const TExtSheetEntry& entry = ext_sheets_[i];
    const TSupBook* book = SupBookOf(static_cast<int32_t>(i));
    if (book == nullptr || book->marker != kOwnWorkbookMarker) continue;
    own = entry.sup_book_index;
    if (entry.first_sheet == sheet_index && entry.last_sheet == sheet_index) return static_cast<int32_t>(i);
  }
  // Both indexes are 16-bit in the tokens and the records.
  if (ext_sheets_.size() >= 0xFFFF) throw EXLSError("Too many sheet references");
  if (own < 0) {
    sup_books_.push_back({sheet_count, kOwnWorkbookMarker, {}, {}, {}});
    own = SupBookCount() - 1;
  }
  ext_sheets_.push_back({own, static_cast<uint16_t>(sheet_index), static_cast<uint16_t>(sheet_index)});
  return ExtSheetCount() - 1;
}

bool TExternalNames::FindExtSheet(std::u16string_view path, std::u16string_view filename,
                                  std::u16string_view sheet_name, int32_t& ext_sheet_index,
                                  int32_t& sheet_index) const {
  // No book stores such a name (AddExtSheet refuses it), though its path may show as one's.
  if (HoldsEncodingMark(path) || HoldsEncodingMark(filename)) return false;
  // The path the book would show if added now, so that "C:\dir[book.xls]" finds the book that
  // "C:\dir\[book.xls]" added (and the reverse): both show C:\dir\book.xls.
  TSupBook candidate;
  candidate.encoded_name = WideStrToBiffBytes(EncodedBookName(path, filename));
  const std::u16string wanted = UpperCaseWideStr(SupBookDisplayPath(candidate));
  const std::u16string sheet_key = UpperCaseWideStr(sheet_name);
  // The first entry whose book shows the same path and lists the sheet wins; sheet_index is the
  // sheet's position in that book's list, not a workbook sheet number.
  for (int32_t i = 0; i < ExtSheetCount(); ++i) {
    const TSupBook* book = SupBookOf(i);
    if (book == nullptr || UpperCaseWideStr(SupBookDisplayPath(*book)) != wanted) continue;
    for (size_t s = 0; s < book->sheets.size(); ++s) {
      if (UpperCaseWideStr(Characters(book->sheets[s].name)) == sheet_key) {
        ext_sheet_index = i;
        sheet_index = static_cast<int32_t>(s);
        return true;
      }
    }
  }
  return false;
}

void TExternalNames::AddExtSheet(std::u16string_view path, std::u16string_view filename,
                                 std::u16string_view sheet_name, int32_t& ext_sheet_index,
                                 int32_t& sup_book_index) {
  // Each call adds a new book with one sheet and an entry for its sheet 0, even when the same book
  // and sheet were added before.
  if (ext_sheets_.size() >= 0xFFFF) throw EXLSError("Too many sheet references");
  if (HoldsEncodingMark(path) || HoldsEncodingMark(filename)) {
    throw EXLSError("Bad filename " + rtl::Utf16ToUtf8(std::u16string(path) + std::u16string(filename)));
  }
  const std::u16string encoded = EncodedBookName(path, filename);
  // AppendBiffStr writes these lengths as 16-bit counts.
  if (encoded.size() > 0xFFFF || sheet_name.size() > 0xFFFF) throw EXLSError("External reference too long");
  TSupBook book;
  book.sheet_count = 1;
  // Marker 0 makes AppendRecords write the book's name and sheet list.
  book.marker = 0;
  book.encoded_name = WideStrToBiffBytes(encoded);
  book.sheets.push_back({WideStrToBiffBytes(sheet_name), {}});
  sup_books_.push_back(std::move(book));
  sup_book_index = SupBookCount() - 1;
  ext_sheets_.push_back({sup_book_index, 0, 0});
  ext_sheet_index = ExtSheetCount() - 1;
}

bool TExternalNames::FindExtName(std::u16string_view path, std::u16string_view filename,
                                 std::u16string_view name, int32_t& ext_sheet_index,
                                 int32_t& name_index) const {
  // Path and filename are joined as given, without EncodedBookName, so "C:\dir\" with "book.xls"
  // matches a book showing C:\dir\book.xls.
  const std::u16string wanted = UpperCaseWideStr(std::u16string(path) + std::u16string(filename));
  const std::u16string name_key = UpperCaseWideStr(name);
  for (int32_t i = 0; i < ExtSheetCount(); ++i) {
    const TSupBook* book = SupBookOf(i);
    if (book == nullptr || UpperCaseWideStr(SupBookDisplayPath(*book)) != wanted) continue;
    for (size_t n = 0; n < book->ext_names.size(); ++n) {
      const std::string& stored = book->ext_names[n].name;
      // The first byte of a stored name is dropped before comparing and empty names are skipped;
      // name_index comes back counted from 0.
      if (!stored.empty() && UpperCaseWideStr(Characters(stored.substr(1))) == name_key) {
        ext_sheet_index = i;
        name_index = static_cast<int32_t>(n);
        return true;
      }
    }
  }
  return false;
}

std::u16string TExternalNames::GetExtRefText(int32_t ext_sheet_index, int32_t name_index) const {
  const TSupBook* book = SupBookOf(ext_sheet_index);
  if (book == nullptr) return {};
  const TExtSheetEntry& entry = ext_sheets_[static_cast<size_t>(ext_sheet_index)];
  std::u16string text = SupBookReferenceText(*book);
  // A negative name_index asks for a sheet reference: the reference text and the first sheet's
  // name are quoted together and "!" follows, as QuotedName of C:\dir\[book.xls]Data, then "!".
  if (name_index < 0) {
    std::u16string sheet;
    if (entry.first_sheet < 256 && entry.first_sheet < book->sheets.size()) {
      sheet = Characters(book->sheets[entry.first_sheet].name);
    }
    return QuotedName(text + sheet) + u"!";
  }
  // Here name_index counts from 1; 0 or past the list leaves only the book's text, which for a
  // book without sheets already ends in "!".
  if (name_index >= 1 && static_cast<size_t>(name_index) <= book->ext_names.size()) {
    const std::string& stored = book->ext_names[static_cast<size_t>(name_index - 1)].name;
    if (!stored.empty()) text += Characters(stored.substr(1));
  }
  return text;
}

int32_t TExternalNames::ExtSheetToSheet(int32_t ext_sheet_index) const {
  const TSupBook* book = SupBookOf(ext_sheet_index);
  // The result is the first sheet, which is kDeletedSheet once SheetDeleted has removed it.
  if (book == nullptr || book->marker != kOwnWorkbookMarker) return -1;
  return ext_sheets_[static_cast<size_t>(ext_sheet_index)].first_sheet;
}

void TExternalNames::SheetDeleted(int32_t sheet_index) {
  for (size_t i = 0; i < ext_sheets_.size(); ++i) {
    const TSupBook* book = SupBookOf(static_cast<int32_t>(i));
    TExtSheetEntry& entry = ext_sheets_[i];
    // Marked entries are skipped so the mark never shifts; deleting sheet 2 when entries name
    // sheets 1, 2 and 3 leaves 1, kDeletedSheet and 2, each still naming the same sheet.
    if (book == nullptr || book->marker != kOwnWorkbookMarker || entry.first_sheet == kDeletedSheet) continue;
    if (entry.first_sheet == sheet_index) {
      entry.first_sheet = entry.last_sheet = kDeletedSheet;
    } else if (entry.first_sheet > sheet_index) {
      --entry.first_sheet;
      --entry.last_sheet;
    }
  }
}

void TExternalNames::SetSheetCount(int32_t sheet_count) {
  for (TSupBook& book : sup_books_) {
    if (book.marker == kOwnWorkbookMarker) book.sheet_count = sheet_count;
  }
}

void TExternalNames::AppendRecords(std::vector<TRawRecord>& records) const {
  for (const TSupBook& book : sup_books_) {
    // The record starts with the sheet count; an own-workbook book adds only the marker word, an
    // external one its encoded name and each sheet name.
    TRawRecord supbook{kIdSupBook, {}};
    AppendWord(supbook.body, static_cast<uint16_t>(book.sheet_count));
    if (book.marker == kOwnWorkbookMarker) {
      AppendWord(supbook.body, kOwnWorkbookMarker);
    } else {
      AppendBiffStr(supbook.body, book.encoded_name);
      for (const TSupBookSheet& sheet : book.sheets) AppendBiffStr(supbook.body, sheet.name);
    }
    records.push_back(std::move(supbook));
    // Each book's EXTERNNAME, XCT and CRN records follow its SUPBOOK, before the next book's.
    for (const TExternName& name : book.ext_names) records.push_back({kIdExternName, name.body});
    for (size_t i = 0; i < book.sheets.size(); ++i) {
      const std::vector<TCRN>& crns = book.sheets[i].crns;
      if (crns.empty()) continue;
      TRawRecord xct{kIdXct, {}};
      AppendWord(xct.body, static_cast<uint16_t>(crns.size()));
      AppendWord(xct.body, static_cast<uint16_t>(i));
      records.push_back(std::move(xct));
      for (const TCRN& crn : crns) {
        // The column bytes go last column first, then the row word and the cell data.
        TRawRecord record{kIdCrn, {crn.last_col, crn.first_col}};
        AppendWord(record.body, crn.row);
        record.body.insert(record.body.end(), crn.data.begin(), crn.data.end());
        records.push_back(std::move(record));
      }
    }
  }
  // EXTERNSHEET goes last and only when an entry exists; its book indexes are positions in
  // sup_books_, matching the SUPBOOK order written above.
  if (ext_sheets_.empty()) return;
  TRawRecord sheets{kIdExternSheet, {}};
  AppendWord(sheets.body, static_cast<uint16_t>(ext_sheets_.size()));
  for (const TExtSheetEntry& entry : ext_sheets_) {
    AppendWord(sheets.body, static_cast<uint16_t>(entry.sup_book_index));
    AppendWord(sheets.body, entry.first_sheet);
    AppendWord(sheets.body, entry.last_sheet);
  }
  records.push_back(std::move(sheets));
}

}  // namespace workbook
