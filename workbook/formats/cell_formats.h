#pragma once
// TCellFormat and TCellFormats: the workbook's cell formats (XF records), each held as the 20
// bytes of the BIFF8 XF body. The list starts with 21 default formats, of which XF 15 is the
// default cell format; formatting appends shared formats and removes them when no user is left.
//
// Usage counts: formats from index 21 on count their users (cells, columns). A font from index 5
// on counts the users of the formats that refer to it, so that a font is removed exactly when no
// format in use refers to it any longer and no format is ever left naming a removed font.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/common/excel_types.h"
#include "workbook/formats/fonts.h"
#include "workbook/formats/number_formats.h"

namespace workbook {

enum TCellBorderStyle : uint8_t {
  cbsNone,
  cbsThin,
  cbsMedium,
  cbsDashed,
  cbsDotted,
  cbsThick,
  cbsDouble,
  cbsHair,
  cbsMediumDashed,
  cbsDashDot,
  cbsMediumDashDot,
  cbsDashDotDot,
  cbsMediumDashDotDot,
  cbsSlantedDashDot
};

// Sets of text options and protection, as bit masks.
using TFormatOptions = uint8_t;
inline constexpr TFormatOptions foWrapText = 0x01;
inline constexpr TFormatOptions foShrinkToFit = 0x02;
using TCellProtection = uint8_t;
inline constexpr TCellProtection cpLocked = 0x01;
inline constexpr TCellProtection cpHidden = 0x02;

class TCellFormats;

class TCellFormat {
 public:
  static constexpr size_t kDataSize = 20;
  using Data = std::array<uint8_t, kDataSize>;

  // A new format of list (which may be null): font 0, General, locked, bottom-aligned, automatic
  // border and pattern colours.
  explicit TCellFormat(TCellFormats* list);
  // A format of list with the XF data of the list's format xf.
  TCellFormat(TCellFormats* list, int32_t xf);
  ~TCellFormat();
  TCellFormat(const TCellFormat&) = delete;
  TCellFormat& operator=(const TCellFormat&) = delete;

  // Copies the 20 bytes and counts a use of the number format copied.
  void Assign(const TCellFormat& other);
  const Data& XFData() const { return data_; }
  bool SameData(const TCellFormat& other) const { return data_ == other.data_; }

  int32_t Index() const { return index_; }
  int32_t Usage() const { return usage_; }
  TCellFormats* List() const { return list_; }

  uint16_t FontIndex() const { return Word(0); }
  void SetFontIndex(uint16_t index) { SetWord(0, index); }
  const TXFont& GetFont() const;
  uint16_t NumberFormatIndex() const { return Word(2); }
  // Raises "CellFormat has no parent" without a list; checks the text with TExcelMask (whose
  // errors pass out, nothing changed); an empty text is General (index 0).
  void SetNumberFormat(std::u16string_view text);
  std::u16string GetNumberFormat() const;

  TCellBorderStyle BorderLeftStyle() const { return static_cast<TCellBorderStyle>(Word(10) & 0xF); }
  TCellBorderStyle BorderRightStyle() const { return static_cast<TCellBorderStyle>(Word(10) >> 4 & 0xF); }
  TCellBorderStyle BorderTopStyle() const { return static_cast<TCellBorderStyle>(Word(10) >> 8 & 0xF); }
  TCellBorderStyle BorderBottomStyle() const { return static_cast<TCellBorderStyle>(Word(10) >> 12 & 0xF); }
  TCellBorderStyle BorderDiagStyle() const { return static_cast<TCellBorderStyle>(Border() >> 21 & 0xF); }
  void SetBorderLeftStyle(TCellBorderStyle v) { SetStyleBits(0, v); }
  void SetBorderRightStyle(TCellBorderStyle v) { SetStyleBits(4, v); }
  void SetBorderTopStyle(TCellBorderStyle v) { SetStyleBits(8, v); }
  void SetBorderBottomStyle(TCellBorderStyle v) { SetStyleBits(12, v); }
  void SetBorderDiagStyle(TCellBorderStyle v);

  uint8_t BorderLeftColor() const { return Word(12) & 0x7F; }
  uint8_t BorderRightColor() const { return Word(12) >> 7 & 0x7F; }
  uint8_t BorderDiagLines() const { return Word(12) >> 14 & 0x3; }
  uint8_t BorderTopColor() const { return Border() & 0x7F; }
  uint8_t BorderBottomColor() const { return Border() >> 7 & 0x7F; }
  uint8_t BorderDiagColor() const { return Border() >> 14 & 0x7F; }
  void SetBorderLeftColor(uint8_t v) { SetWordBits(12, 0, 0x7F, v); }
  void SetBorderRightColor(uint8_t v) { SetWordBits(12, 7, 0x7F, v); }
  void SetBorderDiagLines(uint8_t v) { SetWordBits(12, 14, 0x3, v); }
  void SetBorderTopColor(uint8_t v) { SetBorderBits(0, 0x7F, v); }
  void SetBorderBottomColor(uint8_t v) { SetBorderBits(7, 0x7F, v); }
  void SetBorderDiagColor(uint8_t v) { SetBorderBits(14, 0x7F, v); }

  TExcelFillPattern FillPattern() const { return static_cast<TExcelFillPattern>(Border() >> 26 & 0x3F); }
  void SetFillPattern(TExcelFillPattern v);
  uint8_t FillForeColor() const { return Word(18) & 0x7F; }
  // Stored values above 64 read as 64.
  uint8_t FillBackColor() const;
  void SetFillForeColor(uint8_t v);
  void SetFillBackColor(uint8_t v);

  uint8_t HorizAlignment() const { return Word(6) & 0x7; }
  uint8_t VertAlignment() const { return Word(6) >> 4 & 0x7; }
  void SetHorizAlignment(uint8_t v);
  void SetVertAlignment(uint8_t v);
  TFormatOptions FormatOptions() const;
  void SetFormatOptions(TFormatOptions v);
  uint8_t Indent() const { return Word(8) & 0xF; }
  void SetIndent(uint8_t v) { SetWordBits(8, 0, 0xF, v & 0xF); }
  TCellProtection Protection() const { return Word(4) & 0x3; }
  void SetProtection(TCellProtection v) { SetWordBits(4, 0, 0x3, v & 0x3); }
  // -90..90, or 255 for vertical text.
  int16_t Rotation() const;
  void SetRotation(int32_t v);

  void GetBiff8Data(uint8_t* buffer) const;
  void GetBiff5Data(uint8_t* buffer) const;
  void GetBiff4Data(uint8_t* buffer) const;

 private:
  friend class TCellFormats;

  uint16_t Word(size_t offset) const;
  void SetWord(size_t offset, uint16_t value);
  uint32_t Border() const;
  void SetBorder(uint32_t value);
  void SetWordBits(size_t offset, int shift, uint16_t mask, uint16_t value);
  void SetBorderBits(int shift, uint32_t mask, uint32_t value);
  void SetStyleBits(int shift, TCellBorderStyle v);
  void UpdateBorderFlag();
  void UpdatePatternFlag();
  void SetUsedFlag(uint16_t flag, bool on);
  TNumberFormats* NumberFormats() const;

  TCellFormats* list_;
  int32_t index_ = -1;
  int32_t usage_ = 0;
  Data data_{};
};

class TCellFormats {
 public:
  static constexpr int32_t kDefaultFormats = 21;
  static constexpr int32_t kDefaultCellFormat = 15;

  // The 21 default formats over the workbook's fonts (not owned).
  explicit TCellFormats(TXFonts& fonts);
  ~TCellFormats();

  int32_t Count() const { return static_cast<int32_t>(formats_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  TCellFormat& Items(int32_t index) const;
  // A new format appended (usage 0, counted by Acquire).
  TCellFormat& Add();
  // The first format with the same 20 bytes, or -1.
  int32_t IndexOf(const TCellFormat& format) const;
  // Frees the format; every later format's index drops by one.
  void Delete(int32_t index);
  void Clear();

  TXFonts& Fonts() const { return fonts_; }
  TNumberFormats& NumberFormats() { return number_formats_; }

  // One more user of format (and of its font); formats below 21 count nobody.
  void Acquire(TCellFormat& format);
  // One user less; a counted format without users is deleted, and with it a font from index 5
  // on that no format in use refers to any longer (the formats' font indexes follow).
  void Release(TCellFormat& format);
  // The format of the list equal to pattern, with one more user; appended when there is none.
  TCellFormat& Share(const TCellFormat& pattern);

 private:
  void AddDefaults();
  void ReleaseFont(int32_t font_index);

  TXFonts& fonts_;
  TNumberFormats number_formats_;
  std::vector<std::unique_ptr<TCellFormat>> formats_;
};

}  // namespace workbook
