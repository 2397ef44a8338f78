#pragma once
// TFormattedObject: the base of everything that carries a cell format (cells, column entries).
// Each setter changes one attribute by copy-on-write: the shared format is never changed in
// place; a changed copy is made and an equal format of the list is shared (or the copy added),
// so objects formatted alike share one XF and one font.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "workbook/formats/cell_formats.h"

namespace workbook {

class TFormattedObject {
 public:
  // The object refers to format xf of the list (format 15 when xf is no index of it); the
  // caller has already counted that use.
  TFormattedObject(TCellFormats& formats, int32_t xf);
  // Gives its use of the format back.
  virtual ~TFormattedObject();
  TFormattedObject(const TFormattedObject&) = delete;
  TFormattedObject& operator=(const TFormattedObject&) = delete;

  TCellFormats& Formats() const { return formats_; }
  TCellFormat& Format() const { return *format_; }
  int32_t GetFormatIndex() const { return format_->Index(); }
  // Refers to the list's format xf instead (raises rtl::ERangeError for no such format).
  void SetFormatIndex(int32_t xf);
  // Shares the list's format equal to pattern (added when there is none).
  void AssignFormat(const TCellFormat& pattern);
  // Gives the object a format that differs from its own only in the font, which is an equal font
  // of the table or a new one.
  void SetFont(const TXFont& font);
  // False for the default cell format XF 15.
  bool IsFormatted() const;
  const TXFont& Font() const { return format_->GetFont(); }

  // The kind of the object: 1 blank cell, 5 text cell; a column entry answers its column.
  virtual uint8_t CellType() const = 0;

  // Cell-format attributes.
  void SetFillBackColor(uint8_t v);
  void SetFillForeColor(uint8_t v);
  void SetBorderBottomColor(uint8_t v);
  void SetBorderBottomStyle(TCellBorderStyle v);
  void SetBorderDiagColor(uint8_t v);
  void SetBorderDiagLines(uint8_t v);
  void SetBorderDiagStyle(TCellBorderStyle v);
  void SetBorderLeftColor(uint8_t v);
  void SetBorderLeftStyle(TCellBorderStyle v);
  void SetBorderRightColor(uint8_t v);
  void SetBorderRightStyle(TCellBorderStyle v);
  void SetBorderTopColor(uint8_t v);
  void SetBorderTopStyle(TCellBorderStyle v);
  void SetFormatOptions(TFormatOptions v);
  void SetIndent(uint8_t v);
  void SetNumberFormat(std::u16string_view v);
  void SetProtection(TCellProtection v);
  void SetRotation(int16_t v);
  void SetHorizAlignment(uint8_t v);
  void SetVertAlignment(uint8_t v);
  void SetFillPattern(TExcelFillPattern v);
  // Font attributes.
  void SetFontCharset(uint8_t v);
  void SetFontColor(TExcelColor v);
  void SetFontFamily(uint8_t v);
  void SetFontName(std::u16string_view v);
  void SetFontSize(int32_t points);
  void SetFontSize20(int32_t v);
  void SetFontSubSuperScript(TXSubSuperscript v);
  void SetFontUnderline(TXUnderline v);
  void SetFontStyle(TXFontStyles v);
  TXFontStyles FontStyle() const { return Font().Style(); }
  std::u16string NumberFormat() const { return format_->GetNumberFormat(); }

 protected:
  // Called after a setter changed the object's format (column entries tell their sheet).
  virtual void FormatChanged() {}

 private:
  void ChangeFormat(const std::function<bool(const TCellFormat&)>& already,
                    const std::function<void(TCellFormat&)>& change);
  void ChangeFont(const std::function<void(TXFont&)>& change);

  TCellFormats& formats_;
  TCellFormat* format_;
};

// A formatted object that reports every change of its format through a callback, with the new
// format and its kind.
class TFormattedObjectNotify : public TFormattedObject {
 public:
  using TChangeCallback = std::function<void(TCellFormat& format, uint8_t kind)>;

  TFormattedObjectNotify(TCellFormats& formats, int32_t xf, TChangeCallback on_change)
      : TFormattedObject(formats, xf), on_change_(std::move(on_change)) {}

 protected:
  void FormatChanged() override {
    if (on_change_) on_change_(Format(), CellType());
  }

 private:
  TChangeCallback on_change_;
};

}  // namespace workbook
