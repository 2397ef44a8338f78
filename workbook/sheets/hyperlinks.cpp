/*
 * Builds and writes a sheet's hyperlinks. SetAddress sorts a link into a kind from its address
 * text and marks the flags for recomputing. OptionFlags derives the HLINK flag word from that
 * kind, the address and the description. Body lays out the record body through TBodyBytes, and
 * WriteRecords checks the sizes before it emits HLINK and an optional HLINKTOOLTIP. THyperlinks
 * owns the links and writes them in list order.
 */
#include "workbook/sheets/hyperlinks.h"

#include <array>
#include <exception>
#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/exception.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"
#include "workbook/sheets/written_formulas.h"

namespace workbook {
namespace {

// The token byte limit passed to the encoder when SetAddress tests whether an address names a
// place in the workbook.
constexpr int32_t kMaxAddressFormula = 255;

// {79EAC9D0-BAF9-11CE-8C82-00AA004BA90B}, {79EAC9E0-...} and {00000303-0000-0000-C000-000000000046}
// in the 16-byte GUID layout.
constexpr std::array<uint8_t, 16> kHyperlinkClsid = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                     0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::array<uint8_t, 16> kUrlMonikerClsid = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                      0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::array<uint8_t, 16> kFileMonikerClsid = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                       0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

constexpr std::u16string_view kUrlPrefixes[] = {u"http://", u"https://", u"www.", u"ftp://", u"mailto:"};
constexpr std::u16string_view kUpLevel = u"..\\";

// Collects a record body: numbers are appended little-endian and each character as one 16-bit
// word.
class TBodyBytes {
 public:
  void Bytes(const uint8_t* data, size_t count) { bytes_.insert(bytes_.end(), data, data + count); }
  void Guid(const std::array<uint8_t, 16>& guid) { Bytes(guid.data(), guid.size()); }
  void Word(uint16_t v) {
    uint8_t b[2];
    rtl::StoreLE16(b, v);
    Bytes(b, 2);
  }
  void DWord(uint32_t v) {
    uint8_t b[4];
    rtl::StoreLE32(b, v);
    Bytes(b, 4);
  }
  void Characters(std::u16string_view text) {
    for (char16_t ch : text) Word(ch);
  }
  // The count with the closing 0, the characters and the 16-bit 0.
  void CountedText(std::u16string_view text) {
    // For "Sheet2!B3" the count is 10: nine characters plus the closing 0 that Word(0) appends.
    DWord(static_cast<uint32_t>(text.size() + 1));
    Characters(text);
    Word(0);
  }
  const std::vector<uint8_t>& Result() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Only characters below 0x80 map one-to-one to single bytes, which the 8-bit path in Body needs.
bool AllAscii(std::u16string_view text) {
  for (char16_t ch : text) {
    if (ch >= 0x80) return false;
  }
  return true;
}

// A path from a drive letter (C:\reports) or from a server (\\server\share).
bool IsAbsolutePath(std::u16string_view path) {
  if (path.starts_with(u"\\\\")) return true;
  return path.size() >= 2 && path[1] == u':' &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

// Throws before any record is begun, so an oversized link leaves no half-written record.
void CheckLinkFits(size_t length, const TRecordWriter& writer) {
  if (length > static_cast<size_t>(writer.MaxRecordData())) {
    throw EXLSError("The hyperlink does not fit in one record");
  }
}

}  // namespace

void THyperlink::SetAddress(std::u16string_view text) {
  // Cleared first because only the workbook case sets a new mark, so a link given another kind
  // loses its old one.
  text_mark_.clear();
  const std::u16string lower = rtl::WideLowerCase(text);
  THyperlinkType type = hltUnknown;
  for (std::u16string_view prefix : kUrlPrefixes) {
    if (lower.starts_with(prefix)) type = hltURL;
  }
  if (type == hltUnknown && text.starts_with(u"\\\\")) type = hltUNC;
  if (type == hltUnknown) {
    // A text that encodes as a formula names a place in this workbook; the tokens are not kept.
    try {
      // Any std::exception from the encoder means the text is not a formula, and the link becomes
      // a file link.
      FormulaHandlerOf(owner_.Sheets()).EncodeFormula(text, 0, kMaxAddressFormula);
      type = hltWorkbook;
      text_mark_ = u"#" + std::u16string(text);
    } catch (const std::exception&) {
      type = hltFile;
    }
  }
  // Both kinds are set equal here. Body and OptionFlags go by write_type_, while WriteRecords goes
  // by hyperlink_type_.
  hyperlink_type_ = type;
  write_type_ = type;
  address_ = text;
  flags_dirty_ = true;
}

void THyperlink::SetDescription(std::u16string_view text) {
  description_ = text;
  flags_dirty_ = true;
}

void THyperlink::SetToolTip(std::u16string_view text) {
  tool_tip_ = text;
  flags_dirty_ = true;
}

uint32_t THyperlink::OptionFlags() const {
  if (!flags_dirty_) return option_flags_;
  uint32_t flags = option_flags_;
  // Each kind clears the bits it owns and sets its own. For example, with option_flags_ 0, a file
  // link to "C:\a.xls" gives 0x01 | 0x02 = 0x03, and one to "a.xls" gives 0x01.
  switch (write_type_) {
    case hltURL:
      flags = (flags & ~0x160u) | 0x03;
      break;
    case hltFile:
      // An absolute path carries the flag, or readers resolve it against the workbook's folder.
      flags = (flags & ~0x162u) | 0x01 | (IsAbsolutePath(address_) ? 0x02u : 0u);
      break;
    case hltUNC:
      flags = (flags & ~0x60u) | 0x103;
      break;
    case hltWorkbook:
      flags = (flags & ~0x163u) | 0x08;
      break;
    case hltUnknown:
      break;
  }
  // The 0x14 bits follow the description alone, so the "C:\a.xls" example becomes 0x17 once a
  // description is set.
  return description_.empty() ? flags & ~0x14u : flags | 0x14;
}

std::vector<uint8_t> THyperlink::Body() const {
  TBodyBytes body;
  body.Word(row1_);
  body.Word(row2_);
  body.Word(col1_);
  body.Word(col2_);
  body.Guid(kHyperlinkClsid);
  body.DWord(2);
  body.DWord(OptionFlags());
  // An empty description is left out, matching the 0x14 bits that OptionFlags sets only when it is
  // present.
  if (!description_.empty()) body.CountedText(description_);
  if (!target_frame_.empty()) body.CountedText(target_frame_);
  switch (write_type_) {
    case hltURL:
      body.Guid(kUrlMonikerClsid);
      body.DWord(static_cast<uint32_t>(2 * address_.size() + 2));
      body.Characters(address_);
      body.Word(0);
      break;
    case hltFile: {
      std::u16string_view path = address_;
      uint16_t up_levels = 0;
      // Each leading "..\" adds one up-level and is cut from the path: "..\..\a.xls" gives 2 and
      // "a.xls".
      while (path.starts_with(kUpLevel)) {
        path.remove_prefix(kUpLevel.size());
        ++up_levels;
      }
      body.Guid(kFileMonikerClsid);
      body.Word(up_levels);
      // No short (8.3) path on this platform: the 8-bit path is the path itself when it is
      // plain ASCII, else left out.
      if (!path.empty() && AllAscii(path)) {
        // For "a.xls" the count is 6: five bytes plus the 0 byte written after them.
        body.DWord(static_cast<uint32_t>(path.size() + 1));
        for (char16_t ch : path) {
          const auto byte = static_cast<uint8_t>(ch);
          body.Bytes(&byte, 1);
        }
        const uint8_t end = 0;
        body.Bytes(&end, 1);
      } else {
        body.DWord(0);
      }
      body.DWord(0xDEADFFFF);
      for (int i = 0; i < 5; ++i) body.DWord(0);
      if (!path.empty()) {
        // For "a.xls" the block size is 16: 10 path bytes plus 6 for the byte-count dword and the
        // word 3. The characters then follow with no closing 0.
        body.DWord(static_cast<uint32_t>(2 * path.size() + 6));
        body.DWord(static_cast<uint32_t>(2 * path.size()));
        body.Word(3);
        body.Characters(path);
      } else {
        // A path that was empty or only "..\" steps writes a zero size and no block.
        body.DWord(0);
      }
      break;
    }
    case hltUNC:
      body.CountedText(address_);
      break;
    case hltWorkbook:
    // A workbook link has no moniker; its place is carried by the text mark alone.
    case hltUnknown:
      break;
  }
  if (!text_mark_.empty()) {
    // Written without its "#": readers add their own and would show "##Sheet2!B3".
    std::u16string_view mark = text_mark_;
    if (mark.starts_with(u'#')) mark.remove_prefix(1);
    body.CountedText(mark);
  }
  return body.Result();
}

void THyperlink::WriteRecords(TRecordWriter& writer) const {
  // A link of no known kind has nothing to say: an empty HLINK makes readers refuse the file.
  if (hyperlink_type_ == hltUnknown) return;
  const std::vector<uint8_t> body = Body();
  // The body and the tooltip are checked before HLINK begins. The tooltip needs 2 * length + 12
  // bytes: five 16-bit words before the text and the closing 0 after it.
  CheckLinkFits(body.size(), writer);
  if (!tool_tip_.empty()) CheckLinkFits(2 * tool_tip_.size() + 12, writer);
  writer.Begin(kIdHlink);
  writer.Bytes(body.data(), body.size());
  writer.Finish();
  if (tool_tip_.empty()) return;
  writer.Begin(kIdHlinkTooltip);
  // The tooltip body repeats its own record id as its first word.
  writer.Word(kIdHlinkTooltip).Word(row1_).Word(row2_).Word(col1_).Word(col2_).Utf16(tool_tip_).Word(0);
  writer.Finish();
}

THyperlink& THyperlinks::Items(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<size_t>(index)];
}

THyperlink& THyperlinks::Add() {
  // Each new link refers back to this list, through which SetAddress reaches the sheets for its
  // formula test.
  items_.push_back(std::make_unique<THyperlink>(*this));
  return *items_.back();
}

void THyperlinks::Delete(int32_t index) {
  // Called only for its range check, so a bad index raises ERangeError before erase is reached.
  Items(index);
  items_.erase(items_.begin() + index);
}

void THyperlinks::WriteRecords(TRecordWriter& writer) const {
  for (const auto& link : items_) link->WriteRecords(writer);
}

}  // namespace workbook
