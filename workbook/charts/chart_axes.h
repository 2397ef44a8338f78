#pragma once
// The axes of a plot area: each views an AXIS node with its tick format and the scaling view of
// its CATSERRANGE (category and series axes) or VALUERANGE (value axis) child.

#include <cstdint>

#include "workbook/charts/record_object.h"

namespace workbook {

// TICK.
class TTickFormat : public TRecordObject {};

using TCatSerAxisScalingOptions = uint8_t;
inline constexpr TCatSerAxisScalingOptions csasoCrossesMidCategory = 0x01;
inline constexpr TCatSerAxisScalingOptions csasoValueCrossesRight = 0x02;
inline constexpr TCatSerAxisScalingOptions csasoReverseCategories = 0x04;

// CATSERRANGE.
class TCatSerAxisScaling : public TRecordObject {
 public:
  int32_t CrossingPoint() const { return GetWord(0); }
  // Values of 0 or less raise "Value out of range", as do those of the other two counts.
  void SetCrossingPoint(int32_t value) { SetCount(0, value); }
  int32_t LabelFrequency() const { return GetWord(2); }
  void SetLabelFrequency(int32_t value) { SetCount(2, value); }
  int32_t TickMarkFrequency() const { return GetWord(4); }
  void SetTickMarkFrequency(int32_t value) { SetCount(4, value); }
  TCatSerAxisScalingOptions Options() const {
    return static_cast<TCatSerAxisScalingOptions>(GetWord(6) & 0x07);
  }
  void SetOptions(TCatSerAxisScalingOptions options);

 private:
  void SetCount(size_t offset, int32_t value);
};

using TValueAxisScalingOptions = uint8_t;
inline constexpr TValueAxisScalingOptions vasoLogScale = 0x01;
inline constexpr TValueAxisScalingOptions vasoReverse = 0x02;
inline constexpr TValueAxisScalingOptions vasoCategoryAxisCrossing = 0x04;

// VALUERANGE. Writing a value clears its automatic bit, except that 0 sets it.
class TValueAxisScaling : public TRecordObject {
 public:
  double Minimum() const { return GetDouble(0); }
  void SetMinimum(double value) { SetValue(0, 0x01, value); }
  double Maximum() const { return GetDouble(8); }
  void SetMaximum(double value) { SetValue(8, 0x02, value); }
  double MajorUnit() const { return GetDouble(16); }
  void SetMajorUnit(double value) { SetValue(16, 0x04, value); }
  double MinorUnit() const { return GetDouble(24); }
  void SetMinorUnit(double value) { SetValue(24, 0x08, value); }
  double CrossesAt() const { return GetDouble(32); }
  void SetCrossesAt(double value) { SetValue(32, 0x10, value); }
  TValueAxisScalingOptions Options() const {
    return static_cast<TValueAxisScalingOptions>((GetWord(40) >> 5) & 0x07);
  }
  void SetOptions(TValueAxisScalingOptions options);

 private:
  void SetValue(size_t offset, uint16_t automatic_bit, double value);
};

class TChartAxis : public TRecordObject {
 public:
  void Attach(TChartRecord* node) override;
  TTickFormat& TickFormat() { return tick_; }

 private:
  TTickFormat tick_;
};

class TCategoryAxis : public TChartAxis {
 public:
  void Attach(TChartRecord* node) override;
  TCatSerAxisScaling& Scaling() { return scaling_; }

 private:
  TCatSerAxisScaling scaling_;
};

class TSerieAxis : public TChartAxis {
 public:
  void Attach(TChartRecord* node) override;
  TCatSerAxisScaling& Scaling() { return scaling_; }

 private:
  TCatSerAxisScaling scaling_;
};

class TValueAxis : public TChartAxis {
 public:
  void Attach(TChartRecord* node) override;
  TValueAxisScaling& Scaling() { return scaling_; }

 private:
  TValueAxisScaling scaling_;
};

}  // namespace workbook
