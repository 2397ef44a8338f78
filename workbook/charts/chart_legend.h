#pragma once
// TChartLegend views a LEGEND node with the frame drawn around it; TChart3D views a CHART3D
// node.

#include <cstdint>
#include <memory>

#include "workbook/charts/chart_frames.h"
#include "workbook/charts/record_object.h"

namespace workbook {

enum TChartLegendType : uint8_t { cltBottom, cltCorner, cltTop, cltRight, cltLeft, cltNotDocked };
enum TChartLegendSpacing : uint8_t { clsClose, clsMedium, clsOpen };

class TChartLegend : public TRecordObject {
 public:
  void Attach(TChartRecord* node) override;

  TChartLegendType LegendType() const { return static_cast<TChartLegendType>(GetByte(16)); }
  void SetLegendType(TChartLegendType type) { SetByte(16, type); }
  TChartLegendSpacing Spacing() const { return static_cast<TChartLegendSpacing>(GetByte(17)); }
  void SetSpacing(TChartLegendSpacing spacing) { SetByte(17, spacing); }
  bool Vertical() const { return GetBit(18, 0x0010); }
  void SetVertical(bool on) { SetBit(18, 0x0010, on); }

  TPaintFrame& Frame() { return frame_; }
  bool HasFrame() const { return frame_.HasData(); }
  // True adds a FRAME with default line and area formats; False deletes it.
  void SetHasFrame(bool on);

 private:
  TPaintFrame frame_;
};

using TChart3DOptions = uint8_t;
inline constexpr TChart3DOptions c3doPerspectiveTrans = 0x01;
inline constexpr TChart3DOptions c3doClusterdCols = 0x02;
inline constexpr TChart3DOptions c3doAutoScaling = 0x04;
inline constexpr TChart3DOptions c3do2dWalls = 0x08;

class TChart3D : public TRecordObject {
 public:
  int32_t Rotation() const { return GetWord(0); }
  // 0 to 360, else "Invalid value".
  void SetRotation(int32_t value);
  int32_t Elevation() const { return static_cast<int16_t>(GetWord(2)); }
  // -90 to 90, else "Invalid value".
  void SetElevation(int32_t value);
  int32_t Distance() const { return GetWord(4); }
  // 0 to 100, else "Invalid value".
  void SetDistance(int32_t value);
  uint16_t Height() const { return GetWord(6); }
  void SetHeight(uint16_t value) { SetWord(6, value); }
  uint16_t Depth() const { return GetWord(8); }
  void SetDepth(uint16_t value) { SetWord(8, value); }
  uint16_t Gap() const { return GetWord(10); }
  void SetGap(uint16_t value) { SetWord(10, value); }
  // Flag bits 0, 1, 2 and 5 as c3doPerspectiveTrans, c3doClusterdCols, c3doAutoScaling and
  // c3do2dWalls.
  TChart3DOptions Options() const;
  void SetOptions(TChart3DOptions options);
};

}  // namespace workbook
