#pragma once
// TDrwAnchor: the common base of the sheet's drawing items (drawing objects, form controls): a
// name and a view of one client-anchored shape of the sheet's drawing, whose anchor and flip
// flags it reads and writes. TDrwCollection: the item collections built on it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/scope_guard.h"
#include "workbook/drawing/escher_bytes.h"
#include "workbook/drawing/escher_drawing.h"

namespace workbook {

class TDrwAnchor {
 public:
  TDrwAnchor(int32_t id, TShapeClientAnchor* shape) : id_(id), shape_(shape) {}
  virtual ~TDrwAnchor() = default;
  TDrwAnchor(const TDrwAnchor&) = delete;
  TDrwAnchor& operator=(const TDrwAnchor&) = delete;

  int32_t ID() const { return id_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }
  virtual std::string GetDisplayName() const { return name_; }
  TShapeClientAnchor& Shape() const;
  virtual void AttachShape(TShapeClientAnchor& shape) { shape_ = &shape; }

  // Cells hold 0..255 columns and 0..65535 rows; others raise rtl::ERangeError.
  int32_t Col1() const { return Anchor().col1; }
  void SetCol1(int32_t v);
  int32_t Row1() const { return Anchor().row1; }
  void SetRow1(int32_t v);
  int32_t Col2() const { return Anchor().col2; }
  void SetCol2(int32_t v);
  int32_t Row2() const { return Anchor().row2; }
  void SetRow2(int32_t v);
  // Offsets are fractions of the cell: set values are clamped to 0..1 (not a number gives 0)
  // and stored in 1/1024 of the column or 1/256 of the row, halves to even.
  double Col1Offset() const { return Anchor().col1_offset / 1024.0; }
  void SetCol1Offset(double v);
  double Row1Offset() const { return Anchor().row1_offset / 256.0; }
  void SetRow1Offset(double v);
  double Col2Offset() const { return Anchor().col2_offset / 1024.0; }
  void SetCol2Offset(double v);
  double Row2Offset() const { return Anchor().row2_offset / 256.0; }
  void SetRow2Offset(double v);
  bool FlipHorizontal() const { return (Shape().Flags() & kShapeFlipH) != 0; }
  void SetFlipHorizontal(bool v);
  bool FlipVertical() const { return (Shape().Flags() & kShapeFlipV) != 0; }
  void SetFlipVertical(bool v);

 private:
  TClientAnchor& Anchor() const { return Shape().Anchor(); }

  int32_t id_;
  std::string name_;
  TShapeClientAnchor* shape_;
};

// An owned list of drawing items of one class. Adding an item makes its shape through the
// item's factory, unless a loaded shape is being attached (AddShape).
template <class TItem>
class TDrwCollection {
 public:
  explicit TDrwCollection(TEscherDrawing& drawing) : drawing_(drawing) {}

  TEscherDrawing& Drawing() const { return drawing_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  TItem& Items(int32_t index) const;
  TItem& Add() {
    TShapeClientAnchor* shape = loading_ ? nullptr : &TItem::MakeShape(drawing_);
    const int32_t id = next_id_++;
    items_.push_back(std::make_unique<TItem>(id, shape, drawing_));
    items_.back()->SetName(TItem::kNamePrefix + std::to_string(id));
    return *items_.back();
  }
  // An item for a shape of a loaded drawing.
  TItem& AddShape(TShapeClientAnchor& shape) {
    loading_ = true;
    auto loaded = rtl::ScopeExit([&] { loading_ = false; });
    TItem& item = Add();
    item.AttachShape(shape);
    return item;
  }
  // Frees the item only: its shape stays in the drawing and is written.
  void Delete(int32_t index) {
    Items(index);
    items_.erase(items_.begin() + index);
  }

 private:
  TEscherDrawing& drawing_;
  std::vector<std::unique_ptr<TItem>> items_;
  int32_t next_id_ = 0;
  bool loading_ = false;
};

void RaiseItemIndex(int32_t index);

template <class TItem>
TItem& TDrwCollection<TItem>::Items(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseItemIndex(index);
  return *items_[static_cast<size_t>(index)];
}

}  // namespace workbook
