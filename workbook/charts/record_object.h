#pragma once
// TRecordObject: the base of every chart view. A view holds one node of the chart's record tree
// and reads and writes that node's data in place; a view bound to no node answers every
// accessor with "Property has no data.". The line, area and marker format views follow.

#include <cstddef>
#include <cstdint>

#include "workbook/common/excel_types.h"

namespace workbook {

class TChartRecord;

class TRecordObject {
 public:
  TRecordObject() = default;
  virtual ~TRecordObject() = default;
  TRecordObject(const TRecordObject&) = delete;
  TRecordObject& operator=(const TRecordObject&) = delete;

  // Binds the view to node (null unbinds it); descendants also find their child views.
  virtual void Attach(TChartRecord* node) { node_ = node; }
  bool HasData() const { return node_ != nullptr; }
  TChartRecord* Record() const { return node_; }

 protected:
  // The bound node; raises "Property has no data." without one.
  TChartRecord& Node() const;
  // Fields of the node's data; a field past the data raises "Invalid record".
  uint8_t GetByte(size_t offset) const;
  void SetByte(size_t offset, uint8_t value);
  uint16_t GetWord(size_t offset) const;
  void SetWord(size_t offset, uint16_t value);
  uint32_t GetDWord(size_t offset) const;
  void SetDWord(size_t offset, uint32_t value);
  double GetDouble(size_t offset) const;
  void SetDouble(size_t offset, double value);
  bool GetBit(size_t offset, uint16_t mask) const { return (GetWord(offset) & mask) != 0; }
  void SetBit(size_t offset, uint16_t mask, bool on);
  // A colour index as read back (64 for anything above), and a colour index stored at
  // index_offset with its colour value at rgb_offset.
  TExcelColor GetColor(size_t index_offset) const;
  void SetColor(size_t index_offset, size_t rgb_offset, TExcelColor color);

 private:
  uint8_t* At(size_t offset, size_t width) const;

  TChartRecord* node_ = nullptr;
};

enum TChartLineStyle : uint8_t {
  clsSolid,
  clsDash,
  clsDot,
  clsDashDot,
  clsDashDotDot,
  clsNone,
  clsDarkGray,
  clsMediumGray,
  clsLightGray
};

enum TChartMarkerStyle : uint8_t {
  cmsNone,
  cmsSquare,
  cmsDiamond,
  cmsTriangle,
  cmsX,
  cmsStar,
  cmsDowJones,
  cmsStandardDeviation,
  cmsCircle,
  cmsPlus
};

// LINEFORMAT.
class TLineFormat : public TRecordObject {
 public:
  TExcelColor Color() const { return GetColor(10); }
  void SetColor(TExcelColor color) { TRecordObject::SetColor(10, 0, color); }
  TChartLineStyle Style() const { return static_cast<TChartLineStyle>(GetByte(4)); }
  void SetStyle(TChartLineStyle style) { SetWord(4, style); }
  bool AutoFormat() const { return GetBit(8, 0x0001); }
  void SetAutoFormat(bool on) { SetBit(8, 0x0001, on); }
  // Colour 0, pattern 0, weight 0xFFFF, flags 9, colour index 0x4D.
  void SetDefault();
};

// AREAFORMAT.
class TAreaFormat : public TRecordObject {
 public:
  TExcelColor ForeColor() const { return GetColor(12); }
  void SetForeColor(TExcelColor color) { SetColor(12, 0, color); }
  TExcelColor BackColor() const { return GetColor(14); }
  void SetBackColor(TExcelColor color) { SetColor(14, 4, color); }
  uint8_t Pattern() const { return GetByte(8); }
  void SetPattern(uint8_t pattern) { SetWord(8, pattern); }
  bool AutoFormat() const { return GetBit(10, 0x0001); }
  void SetAutoFormat(bool on) { SetBit(10, 0x0001, on); }
  bool InvertNegative() const { return GetBit(10, 0x0002); }
  void SetInvertNegative(bool on) { SetBit(10, 0x0002, on); }
  // Foreground 0x00FFFFFF, background 0, pattern 1, flags 1, both colour indexes 0x4E.
  void SetDefault();
};

// MARKERFORMAT.
class TMarkerFormat : public TRecordObject {
 public:
  TExcelColor ForeColor() const { return GetColor(12); }
  void SetForeColor(TExcelColor color) { SetColor(12, 0, color); }
  TExcelColor BackColor() const { return GetColor(14); }
  void SetBackColor(TExcelColor color) { SetColor(14, 4, color); }
  TChartMarkerStyle Style() const { return static_cast<TChartMarkerStyle>(GetByte(8)); }
  // Stores the marker type and sets the flags word to 0 (no longer automatic).
  void SetStyle(TChartMarkerStyle style);
  bool AutoFormat() const { return GetBit(10, 0x0001); }
  void SetAutoFormat(bool on) { SetBit(10, 0x0001, on); }
  uint32_t Size() const { return GetDWord(16); }
  void SetSize(uint32_t size) { SetDWord(16, size); }
};

}  // namespace workbook
