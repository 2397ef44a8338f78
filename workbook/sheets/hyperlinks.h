#pragma once
// Hyperlinks of a sheet: a cell area tied to a web or mail address, a file, a network path or a
// place in the workbook, the kind found from the address text. Each is written as an HLINK
// record, followed by an HLINKTOOLTIP record when it has a tooltip.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

class TRecordWriter;
class TSheet;
class TSheetOwner;
class THyperlinks;

enum THyperlinkType : uint8_t { hltUnknown, hltURL, hltFile, hltUNC, hltWorkbook };

class THyperlink {
 public:
  explicit THyperlink(THyperlinks& owner) : owner_(owner) {}

  uint16_t Col1() const { return col1_; }
  void SetCol1(uint16_t v) { col1_ = v; }
  uint16_t Col2() const { return col2_; }
  void SetCol2(uint16_t v) { col2_ = v; }
  uint16_t Row1() const { return row1_; }
  void SetRow1(uint16_t v) { row1_ = v; }
  uint16_t Row2() const { return row2_; }
  void SetRow2(uint16_t v) { row2_ = v; }

  // The kind follows from the text: a web or mail prefix (letter case ignored) is a URL, a
  // leading "\\" a network path, a valid formula (a cell of a sheet of this workbook, a defined
  // name) a place in the workbook, anything else a file. Never raises.
  const std::u16string& Address() const { return address_; }
  void SetAddress(std::u16string_view text);
  const std::u16string& Description() const { return description_; }
  void SetDescription(std::u16string_view text);
  const std::u16string& ToolTip() const { return tool_tip_; }
  void SetToolTip(std::u16string_view text);
  THyperlinkType HyperlinkType() const { return hyperlink_type_; }
  // The place inside the target: "#" and the address for a workbook link, else empty.
  const std::u16string& TextMark() const { return text_mark_; }

  // The HLINK option flags as the next write gives them.
  uint32_t OptionFlags() const;

  // HLINK and HLINKTOOLTIP; a link without a known kind writes nothing. Raises EXLSError when a
  // body would not fit one record.
  void WriteRecords(TRecordWriter& writer) const;

 private:
  std::vector<uint8_t> Body() const;

  THyperlinks& owner_;
  THyperlinkType hyperlink_type_ = hltUnknown;
  THyperlinkType write_type_ = hltUnknown;
  uint16_t col1_ = 0, col2_ = 0, row1_ = 0, row2_ = 0;
  uint32_t option_flags_ = 0;
  std::u16string description_;
  std::u16string target_frame_;  // nothing sets it
  std::u16string address_;
  std::u16string text_mark_;
  std::u16string tool_tip_;
  bool flags_dirty_ = false;
};

class THyperlinks {
 public:
  THyperlinks(TSheet& sheet, const TSheetOwner& sheets) : sheet_(sheet), sheets_(sheets) {}
  THyperlinks(const THyperlinks&) = delete;
  THyperlinks& operator=(const THyperlinks&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  THyperlink& Items(int32_t index) const;
  THyperlink& Add();
  void Delete(int32_t index);
  TSheet& Owner() const { return sheet_; }
  const TSheetOwner& Sheets() const { return sheets_; }

  void WriteRecords(TRecordWriter& writer) const;

 private:
  TSheet& sheet_;
  const TSheetOwner& sheets_;
  std::vector<std::unique_ptr<THyperlink>> items_;
};

}  // namespace workbook
