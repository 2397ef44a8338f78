#include "workbook/formats/fonts.h"

#include <string>

#include "platform/rtl/case_mapping.h"
#include "platform/rtl/exception.h"

namespace workbook {

void TXFont::Assign(const TXFont& other) {
  name_ = other.name_;
  charset_ = other.charset_;
  family_ = other.family_;
  color_ = other.color_;
  size20_ = other.size20_;
  style_ = other.style_;
  sub_super_ = other.sub_super_;
  underline_ = other.underline_;
}

void TXFont::SetName(std::u16string_view name) {
  if (name.size() > kMaxFontNameLength) {
    throw rtl::ERangeError("Font name longer than 255 characters");
  }
  name_ = name;
}

void TXFont::SetSize(int32_t points) {
  if (points > 0 && points <= INT32_MAX / 20) size20_ = points * 20;
}

bool TXFont::SameAs(const TXFont& other) const {
  return charset_ == other.charset_ && family_ == other.family_ && color_ == other.color_ &&
         size20_ == other.size20_ && style_ == other.style_ && sub_super_ == other.sub_super_ &&
         underline_ == other.underline_ &&
         rtl::WideLowerCase(name_) == rtl::WideLowerCase(other.name_);
}

TXFonts::TXFonts() {
  for (int32_t i = 0; i < kDefaultFonts; ++i) Add();
  default_count_ = kDefaultFonts;
}

TXFont& TXFonts::Items(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *fonts_[static_cast<size_t>(index)];
}

TXFont& TXFonts::Add() {
  fonts_.push_back(std::make_unique<TXFont>());
  fonts_.back()->index_ = Count() - 1;
  return *fonts_.back();
}

int32_t TXFonts::IndexOf(const TXFont& font) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TXFont& stored = *fonts_[static_cast<size_t>(i)];
    if (!stored.chart_owned_ && stored.SameAs(font)) return i;
  }
  return -1;
}

TXFont& TXFonts::FindOrAdd(const TXFont& font) {
  const int32_t index = IndexOf(font);
  if (index >= 0) return Items(index);
  TXFont& added = Add();
  added.Assign(font);
  return added;
}

void TXFonts::Delete(int32_t index) {
  Items(index);
  fonts_.erase(fonts_.begin() + index);
  for (int32_t i = index; i < Count(); ++i) fonts_[static_cast<size_t>(i)]->index_ = i;
}

void TXFonts::Clear() {
  fonts_.clear();
  default_count_ = 0;
}

}  // namespace workbook
