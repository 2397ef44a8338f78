#pragma once
// Data validations of a sheet: what may be typed into a set of cell areas (a type, a comparison
// with one or two formulas, an input prompt and an error message), written as one DVAL record
// and one DV record per validation.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/sheets/area_bound_item.h"
#include "workbook/sheets/cell_areas.h"
#include "workbook/sheets/collection_move_copy.h"

namespace workbook {

class TRecordWriter;
class TSheet;
class TSheetOwner;
class TDataValidations;

using TValidationOptions = uint8_t;
inline constexpr TValidationOptions voAllowEmptyCells = 0x01;
inline constexpr TValidationOptions voSupressDropDown = 0x02;
inline constexpr TValidationOptions voShowPromptBox = 0x04;
inline constexpr TValidationOptions voShowErrorBox = 0x08;

// The values are the BIFF8 DV codes.
enum TValidationType : uint8_t { vtAny, vtInteger, vtNumber, vtList, vtDate, vtTime, vtTextLength, vtCustom };
enum TValidationStyle : uint8_t { vsStop, vsWarning, vsInfo };
enum TValidationOperator : uint8_t {
  vopBetween,
  vopNotBetween,
  vopEqual,
  vopNotEqual,
  vopGreater,
  vopLess,
  vopGreateEqual,
  vopLessEqual
};

class TDataValidation : public TAreaBoundItem {
 public:
  explicit TDataValidation(TDataValidations& owner) : owner_(owner) {}

  TValidationType ValidationType() const { return validation_type_; }
  void SetValidationType(TValidationType v);
  TValidationStyle ValidationStyle() const { return validation_style_; }
  void SetValidationStyle(TValidationStyle v);
  TValidationOperator ValidationOperator() const { return validation_operator_; }
  void SetValidationOperator(TValidationOperator v);
  TValidationOptions Options() const { return options_; }
  void SetOptions(TValidationOptions v);

  const std::u16string& InputTitle() const { return input_title_; }
  void SetInputTitle(std::u16string_view v) { input_title_ = v; }
  const std::u16string& ErrorTitle() const { return error_title_; }
  void SetErrorTitle(std::u16string_view v) { error_title_ = v; }
  const std::u16string& InputMsg() const { return input_msg_; }
  void SetInputMsg(std::u16string_view v) { input_msg_ = v; }
  const std::u16string& ErrorMsg() const { return error_msg_; }
  void SetErrorMsg(std::u16string_view v) { error_msg_ = v; }

  // Formula text: encoded in the reference class into at most 512 token bytes. Encoder errors
  // propagate and leave the formula as it was. Empty when there is no formula.
  std::u16string Expression1() const;
  void SetExpression1(std::u16string_view text);
  std::u16string Expression2() const;
  void SetExpression2(std::u16string_view text);
  const std::vector<uint8_t>& Formula1() const { return formula1_; }
  const std::vector<uint8_t>& Formula2() const { return formula2_; }

  void Assign(const TDataValidation& source);

  // The option word as the next write gives it.
  uint32_t OptionWord() const;

  // The DV record; raises EXLSError when its body would not fit one record.
  void WriteRecord(TRecordWriter& writer) const;

 private:
  std::vector<uint8_t> Encode(std::u16string_view text) const;
  std::u16string Decode(const std::vector<uint8_t>& tokens) const;

  TDataValidations& owner_;
  bool changed_ = false;
  uint32_t option_word_ = 0;
  TValidationOptions options_ = voAllowEmptyCells | voShowPromptBox | voShowErrorBox;
  std::u16string input_title_, error_title_, input_msg_, error_msg_;
  std::vector<uint8_t> formula1_, formula2_;
  TValidationType validation_type_ = vtAny;
  TValidationStyle validation_style_ = vsStop;
  TValidationOperator validation_operator_ = vopEqual;
};

class TDataValidations : public TCollectionMoveCopy<TDataValidation> {
 public:
  TDataValidations(TSheet& sheet, const TSheetOwner& sheets) : sheet_(sheet), sheets_(sheets) {}

  TDataValidation& Add() { return Append(std::make_unique<TDataValidation>(*this)); }
  TSheet& Owner() const { return sheet_; }
  const TSheetOwner& Sheets() const { return sheets_; }

  // DVAL and a DV per validation; nothing for an empty collection.
  void WriteRecords(TRecordWriter& writer) const;

 private:
  TSheet& sheet_;
  const TSheetOwner& sheets_;
};

}  // namespace workbook
