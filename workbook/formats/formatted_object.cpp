/*
 * Keeps each object's cell format shared and copy-on-write. A change copies the current format,
 * edits the copy and hands it to TCellFormats::Share, which returns an equal format from the list
 * or adds one. The object then holds a pointer to that entry and releases the one it had. Font
 * changes work the same way: the font is found in or added to the font table first, and its index
 * goes into the copied format. FormatChanged fires only when the object ends up on a different
 * entry.
 */
#include "workbook/formats/formatted_object.h"

namespace workbook {

// An xf outside 0..Count()-1 falls back to the default format, so the object always points at a
// real entry. For example, TestObject(formats, 15) and TestObject(formats, 999) both start on XF
// 15.
TFormattedObject::TFormattedObject(TCellFormats& formats, int32_t xf)
    : formats_(formats),
      format_(&formats.Items(xf >= 0 && xf < formats.Count() ? xf : TCellFormats::kDefaultCellFormat)) {}

// Every object holds exactly one counted use of format_, so destroying it can take an added format
// and its font out of the lists.
TFormattedObject::~TFormattedObject() {
  formats_.Release(*format_);
}

void TFormattedObject::SetFormatIndex(int32_t xf) {
  // Items raises for an unknown xf before any count has changed, so a failed call leaves the
  // object as it was.
  TCellFormat& next = formats_.Items(xf);
  // The new use is counted before the old one is given back, so that a format (or font) in use
  // by both never drops to zero on the way.
  formats_.Acquire(next);
  TCellFormat* previous = format_;
  format_ = &next;
  formats_.Release(*previous);
}

// The new format is obtained before the old one is released. When pattern equals the current
// format, the entry is found again before its count is lowered.
void TFormattedObject::AssignFormat(const TCellFormat& pattern) {
  TCellFormat& next = formats_.Share(pattern);
  TCellFormat* previous = format_;
  format_ = &next;
  formats_.Release(*previous);
}

void TFormattedObject::SetFont(const TXFont& font) {
  TXFonts& fonts = formats_.Fonts();
  // A font marked as chart-owned is never matched here, so SetFont adds a fresh copy instead of
  // sharing it.
  int32_t index = fonts.IndexOf(font);
  if (index < 0) {
    TXFont& added = fonts.Add();
    added.Assign(font);
    index = added.Index();
  }
  // The copy starts from the object's own XF, so only the font index differs from the format it
  // replaces.
  TCellFormat copy(&formats_, GetFormatIndex());
  copy.SetFontIndex(static_cast<uint16_t>(index));
  AssignFormat(copy);
}

// All three conditions must hold: XF 15, font 0 and an empty number format. XF 15 with only a
// number format set is still formatted.
bool TFormattedObject::IsFormatted() const {
  return !(format_->Index() == TCellFormats::kDefaultCellFormat && format_->FontIndex() == 0 &&
           format_->GetNumberFormat().empty());
}

void TFormattedObject::ChangeFormat(const std::function<bool(const TCellFormat&)>& already,
                                    const std::function<void(TCellFormat&)>& change) {
  // Checking the attribute first avoids building a copy and calling Share when nothing would
  // change.
  if (already(*format_)) return;
  const TCellFormat* before = format_;
  {
    TCellFormat copy(&formats_, GetFormatIndex());
    change(copy);
    AssignFormat(copy);
  }
  // Comparing pointers means a change that lands on an equal, already shared entry is still
  // reported, while one that ends on the same entry is not.
  if (format_ != before) FormatChanged();
}

void TFormattedObject::ChangeFont(const std::function<void(TXFont&)>& change) {
  const TXFont& current = Font();
  TXFont copy;
  copy.Assign(current);
  change(copy);
  // The name is compared exactly, besides SameAs, so only an identical name counts as no change.
  if (copy.SameAs(current) && copy.Name() == current.Name()) return;
  const TCellFormat* before = format_;
  SetFont(copy);
  if (format_ != before) FormatChanged();
}

// Each generated setter compares the format's current value with v first, and copies only when
// they differ.
#define KORVEX_XF_SETTER(Name, Type)                                  \
  void TFormattedObject::Set##Name(Type v) {                          \
    ChangeFormat([&](const TCellFormat& f) { return f.Name() == v; }, \
                 [&](TCellFormat& f) { f.Set##Name(v); });            \
  }

KORVEX_XF_SETTER(FillBackColor, uint8_t)
KORVEX_XF_SETTER(FillForeColor, uint8_t)
KORVEX_XF_SETTER(BorderBottomColor, uint8_t)
KORVEX_XF_SETTER(BorderBottomStyle, TCellBorderStyle)
KORVEX_XF_SETTER(BorderDiagColor, uint8_t)
KORVEX_XF_SETTER(BorderDiagLines, uint8_t)
KORVEX_XF_SETTER(BorderDiagStyle, TCellBorderStyle)
KORVEX_XF_SETTER(BorderLeftColor, uint8_t)
KORVEX_XF_SETTER(BorderLeftStyle, TCellBorderStyle)
KORVEX_XF_SETTER(BorderRightColor, uint8_t)
KORVEX_XF_SETTER(BorderRightStyle, TCellBorderStyle)
KORVEX_XF_SETTER(BorderTopColor, uint8_t)
KORVEX_XF_SETTER(BorderTopStyle, TCellBorderStyle)
KORVEX_XF_SETTER(FormatOptions, TFormatOptions)
KORVEX_XF_SETTER(Indent, uint8_t)
KORVEX_XF_SETTER(Protection, TCellProtection)
KORVEX_XF_SETTER(HorizAlignment, uint8_t)
KORVEX_XF_SETTER(VertAlignment, uint8_t)
KORVEX_XF_SETTER(FillPattern, TExcelFillPattern)
#undef KORVEX_XF_SETTER

void TFormattedObject::SetNumberFormat(std::u16string_view v) {
  ChangeFormat([&](const TCellFormat& f) { return f.GetNumberFormat() == v; },
               [&](TCellFormat& f) { f.SetNumberFormat(v); });
}

void TFormattedObject::SetRotation(int16_t v) {
  ChangeFormat([&](const TCellFormat& f) { return f.Rotation() == v; },
               [&](TCellFormat& f) { f.SetRotation(v); });
}

// Every font setter goes through ChangeFont, so one attribute change may add a font and a format
// in a single step.
void TFormattedObject::SetFontCharset(uint8_t v) {
  ChangeFont([&](TXFont& f) { f.SetCharset(v); });
}
void TFormattedObject::SetFontColor(TExcelColor v) {
  ChangeFont([&](TXFont& f) { f.SetColor(v); });
}
void TFormattedObject::SetFontFamily(uint8_t v) {
  ChangeFont([&](TXFont& f) { f.SetFamily(v); });
}
void TFormattedObject::SetFontName(std::u16string_view v) {
  ChangeFont([&](TXFont& f) { f.SetName(v); });
}
void TFormattedObject::SetFontSize(int32_t points) {
  ChangeFont([&](TXFont& f) { f.SetSize(points); });
}
void TFormattedObject::SetFontSize20(int32_t v) {
  ChangeFont([&](TXFont& f) { f.SetSize20(v); });
}
void TFormattedObject::SetFontSubSuperScript(TXSubSuperscript v) {
  ChangeFont([&](TXFont& f) { f.SetSubSuperScript(v); });
}
void TFormattedObject::SetFontUnderline(TXUnderline v) {
  ChangeFont([&](TXFont& f) { f.SetUnderline(v); });
}
void TFormattedObject::SetFontStyle(TXFontStyles v) {
  ChangeFont([&](TXFont& f) { f.SetStyle(v); });
}

}  // namespace workbook
