/*
 * Keeps a workbook's sheets as owned objects in a vector and, as their TSheetOwner, hands them the
 * shared parts they ask for: the cell formats, a string table built over the formats' fonts, the
 * drawing group and the formula handler. Item ids come from a counter that only grows, and they
 * set the default names. A delete always leaves at least one sheet.
 */
#include "workbook/sheets/sheets.h"

#include <string>

#include "platform/rtl/case_mapping.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/formulas/formula_handler.h"

namespace workbook {

// own_drawing_group_ is declared before drawing_group_, so it already exists when its pointer is
// taken here; a group passed in is used but not owned.
TSheets::TSheets(TCellFormats& formats, TPaperSize default_paper_size, TEscherGroup* drawing_group)
    : formats_(formats),
      sst_(&formats.Fonts()),
      default_paper_size_(default_paper_size),
      own_drawing_group_(drawing_group == nullptr ? std::make_unique<TMSOPictures>() : nullptr),
      drawing_group_(drawing_group != nullptr ? drawing_group : own_drawing_group_.get()) {}

TSheets::~TSheets() {
  // The sheets are freed in the body, while the drawing group and string table they reach through
  // this owner still live.
  sheets_.clear();
}

TSheet& TSheets::Items(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *sheets_[static_cast<size_t>(index)];
}

TSheet& TSheets::Add(uint8_t kind) {
  // Ids are not reused after a delete: with Sheet1 and Sheet2, deleting the first and adding again
  // gives id 2 and the name "Sheet3".
  const int32_t item_id = next_item_id_++;
  auto sheet = std::make_unique<TSheet>(*this, item_id, kind, default_paper_size_);
  // The default name follows the item id; a number whose name is taken is skipped.
  int32_t number = item_id + 1;
  while (SheetByName(u"Sheet" + rtl::Utf8ToUtf16(std::to_string(number))) != nullptr) ++number;
  sheet->AssignName(u"Sheet" + rtl::Utf8ToUtf16(std::to_string(number)));
  // The name search runs before the push, so the new sheet never counts against its own name.
  sheets_.push_back(std::move(sheet));
  return *sheets_.back();
}

void TSheets::Delete(int32_t index) {
  // Called only for its range check, which throws before anything is erased.
  Items(index);
  sheets_.erase(sheets_.begin() + index);
  if (sheets_.empty()) {
    // The replacement takes the next id, and the formula handler is not told of this delete.
    Add(0);
  } else if (formula_handler_ != nullptr) {
    formula_handler_->SheetDeleted(index);
  }
}

int32_t TSheets::IndexOfSheet(const TSheet& sheet) const {
  for (size_t i = 0; i < sheets_.size(); ++i) {
    if (sheets_[i].get() == &sheet) return static_cast<int32_t>(i);
  }
  return -1;
}

bool TSheets::NameTaken(std::u16string_view name) const {
  // This check compares upper-cased names, while SheetByName compares lower-cased ones.
  const std::u16string key = rtl::WideUpperCase(name);
  for (const auto& sheet : sheets_) {
    if (rtl::WideUpperCase(sheet->Name()) == key) return true;
  }
  return false;
}

TSheet* TSheets::SheetByName(std::u16string_view name) const {
  const std::u16string key = rtl::WideLowerCase(name);
  for (const auto& sheet : sheets_) {
    if (rtl::WideLowerCase(sheet->Name()) == key) return sheet.get();
  }
  return nullptr;
}

}  // namespace workbook
