#pragma once
// TExternalNames: the workbook's table of external references - the SUPBOOK list (one entry per
// referenced workbook, the workbook itself included), the EXTERNSHEET entries that 3-D tokens
// point to by index, and the cached values and external names of other workbooks - and the
// records that carry them in the workbook globals.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/records/record_ids.h"
#include "workbook/records/record_storage.h"

namespace workbook {

// The marker of the SUPBOOK that stands for the workbook itself.
inline constexpr uint16_t kOwnWorkbookMarker = 0x0401;
// FirstSheet and LastSheet of an entry whose sheet was deleted.
inline constexpr uint16_t kDeletedSheet = 0xFFFF;

struct TExtSheetEntry {
  int32_t sup_book_index = 0;
  uint16_t first_sheet = 0;
  uint16_t last_sheet = 0;
};

// A cached row of values of an external sheet.
struct TCRN {
  uint8_t first_col = 0;
  uint8_t last_col = 0;
  uint16_t row = 0;
  std::vector<uint8_t> data;
};

struct TSupBookSheet {
  std::string name;  // BIFF string form: option byte 1, then UTF-16LE characters
  std::vector<TCRN> crns;
};

// An external name writes its own EXTERNNAME record; its text skips the first byte of name.
struct TExternName {
  std::vector<uint8_t> body;
  std::string name;
};

struct TSupBook {
  int32_t sheet_count = 0;
  uint16_t marker = 0;
  std::string encoded_name;  // BIFF string form; empty for the workbook itself
  std::vector<TSupBookSheet> sheets;
  std::vector<TExternName> ext_names;
};

class TExternalNames {
 public:
  TExternalNames() = default;

  int32_t ExtSheetCount() const { return static_cast<int32_t>(ext_sheets_.size()); }
  const TExtSheetEntry& ExtSheet(int32_t index) const { return ext_sheets_.at(static_cast<size_t>(index)); }
  int32_t SupBookCount() const { return static_cast<int32_t>(sup_books_.size()); }
  const TSupBook& SupBook(int32_t index) const { return sup_books_.at(static_cast<size_t>(index)); }

  // The EXTERNSHEET index of sheet_index of the workbook itself, added with the own SUPBOOK
  // when missing.
  int32_t SheetToExtSheet(int32_t sheet_index, int32_t sheet_count);
  // Looks for sheet_name of the workbook at path and filename by the path its SUPBOOK shows
  // (letter case ignored; "C:\dir" and "C:\dir\" name one folder); on success sets
  // ext_sheet_index and sheet_index (the sheet's position in its SUPBOOK).
  bool FindExtSheet(std::u16string_view path, std::u16string_view filename, std::u16string_view sheet_name,
                    int32_t& ext_sheet_index, int32_t& sheet_index) const;
  // Appends a SUPBOOK of the workbook at path (a trailing "\" dropped) and filename holding the
  // one sheet, and an entry for it. A folder or file holding U+0001 to U+0008, the marks of the
  // stored name, raises "Bad filename".
  void AddExtSheet(std::u16string_view path, std::u16string_view filename, std::u16string_view sheet_name,
                   int32_t& ext_sheet_index, int32_t& sup_book_index);
  bool FindExtName(std::u16string_view path, std::u16string_view filename, std::u16string_view name,
                   int32_t& ext_sheet_index, int32_t& name_index) const;
  // 'C:\dir\[book.xls]Sheet1'! for a sheet (name_index < 0; an apostrophe inside doubled), else
  // the reference text and the
  // external name number name_index (1-based).
  std::u16string GetExtRefText(int32_t ext_sheet_index, int32_t name_index) const;
  // The sheet of the workbook itself that an entry names, or -1.
  int32_t ExtSheetToSheet(int32_t ext_sheet_index) const;
  void SheetDeleted(int32_t sheet_index);
  void SetSheetCount(int32_t sheet_count);

  // SUPBOOK, EXTERNNAME, XCT and CRN records of each SUPBOOK, then one EXTERNSHEET.
  void AppendRecords(std::vector<TRawRecord>& records) const;

 private:
  const TSupBook* SupBookOf(int32_t ext_sheet_index) const;

  std::vector<TExtSheetEntry> ext_sheets_;
  std::vector<TSupBook> sup_books_;
};

// The two texts made from a SUPBOOK's encoded name: the display path (C:\dir\book.xls) by which
// references are found, and the reference text (C:\dir\[book.xls]) that formulas show.
std::u16string SupBookDisplayPath(const TSupBook& book);
std::u16string SupBookReferenceText(const TSupBook& book);

}  // namespace workbook
