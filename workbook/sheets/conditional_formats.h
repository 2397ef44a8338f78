#pragma once
// Conditional formats of a sheet: up to three conditions on a set of cell areas, each comparing
// the cell value with one or two formulas (or evaluating a formula) and, when it holds, applying
// a font, border and pattern format. Written as one CONDFMT record per conditional format and a
// CF record per condition that has formatting.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/sheets/area_bound_item.h"
#include "workbook/sheets/cell_areas.h"
#include "workbook/sheets/collection_move_copy.h"
#include "workbook/sheets/cond_fmt_blocks.h"

namespace workbook {

class TRecordWriter;
class TSheet;
class TSheetOwner;

// The BIFF8 CF comparison codes.
enum TConditionOperator : uint8_t {
  coNoComparision,
  coBetween,
  coNotBetween,
  coEqual,
  coNotEqual,
  coGreater,
  coLess,
  coGreateEqual,
  coLessEqual
};

class TCondFmtData {
 public:
  explicit TCondFmtData(const TSheetOwner& sheets) : sheets_(sheets) {}

  // True: the cell value is compared with the formulas; false: Formula1 is evaluated.
  bool CompareCell() const { return cf_type_ == 1; }
  void SetCompareCell(bool v) { cf_type_ = v ? 1 : 2; }
  TConditionOperator CompOperator() const { return comp_operator_; }
  void SetCompOperator(TConditionOperator v) { comp_operator_ = v; }
  // Formula text, encoded into at most 1024 token bytes; an empty text removes the formula.
  std::u16string Formula1() const;
  void SetFormula1(std::u16string_view text);
  std::u16string Formula2() const;
  void SetFormula2(std::u16string_view text);
  const std::vector<uint8_t>& Formula1Tokens() const { return formula1_; }
  const std::vector<uint8_t>& Formula2Tokens() const { return formula2_; }

  TCondFmtFont& FmtFont() { return font_; }
  TCondFmtBorder& FmtBorder() { return border_; }
  TCondFmtPattern& FmtPattern() { return pattern_; }
  const TCondFmtFont& FmtFont() const { return font_; }
  const TCondFmtBorder& FmtBorder() const { return border_; }
  const TCondFmtPattern& FmtPattern() const { return pattern_; }

  bool HasFormatting() const { return font_.Used() || border_.Used() || pattern_.Used(); }
  // The CF option flags as the next write gives them.
  uint32_t OptionFlags() const;
  void Assign(const TCondFmtData& source);

  // The CF record, relative references counted from (base_col, base_row); raises EXLSError when
  // its body would not fit one record. Formula2 is written for between and not between only.
  void WriteRecord(TRecordWriter& writer, int32_t base_col, int32_t base_row) const;

 private:
  std::vector<uint8_t> Encode(std::u16string_view text) const;
  std::u16string Decode(const std::vector<uint8_t>& tokens) const;

  const TSheetOwner& sheets_;
  uint8_t cf_type_ = 1;
  TConditionOperator comp_operator_ = coEqual;
  std::vector<uint8_t> formula1_, formula2_;
  TCondFmtFont font_;
  TCondFmtBorder border_;
  TCondFmtPattern pattern_;
};

class TConditionalFormat : public TAreaBoundItem {
 public:
  explicit TConditionalFormat(const TSheetOwner& sheets)
      : condition1_(sheets), condition2_(sheets), condition3_(sheets) {}

  TCondFmtData& Condition1() { return condition1_; }
  TCondFmtData& Condition2() { return condition2_; }
  TCondFmtData& Condition3() { return condition3_; }

  // The number of conditions with formatting.
  int32_t ConditionCount() const;
  void Assign(const TConditionalFormat& source);

  // CONDFMT and its CF records, the areas normalised first; nothing without a condition that
  // has formatting or without an area.
  void WriteRecords(TRecordWriter& writer);

 private:
  const TCondFmtData* Conditions(int32_t index) const;

  TCondFmtData condition1_, condition2_, condition3_;
};

class TConditionalFormats : public TCollectionMoveCopy<TConditionalFormat> {
 public:
  TConditionalFormats(TSheet& sheet, const TSheetOwner& sheets) : sheet_(sheet), sheets_(sheets) {}

  TConditionalFormat& Add() { return Append(std::make_unique<TConditionalFormat>(sheets_)); }
  TSheet& Owner() const { return sheet_; }

  void WriteRecords(TRecordWriter& writer);

 private:
  TSheet& sheet_;
  const TSheetOwner& sheets_;
};

}  // namespace workbook
