// Text from outside assigned to a field of each kind: the assignment either raises the data-set
// layer's error or stores a value whose text form, assigned again, gives the same text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/field_text_settings.h"
#include "fuzz/fuzz_input.h"
#include "platform/data/database_error.h"
#include "platform/data/field_kinds.h"
#include "platform/data/testing/row_vector_data_set.h"
#include "platform/rtl/format_settings.h"

namespace {

// Adding a kind here needs no other change: the pick below takes the count from the array's size.
constexpr data::TFieldType kKinds[] = {
    data::ftString,   data::ftFixedChar, data::ftWideString, data::ftGuid,     data::ftSmallint,
    data::ftInteger,  data::ftWord,      data::ftAutoInc,    data::ftLargeint, data::ftFloat,
    data::ftCurrency, data::ftBCD,       data::ftBoolean,    data::ftDate,     data::ftTime,
    data::ftDateTime, data::ftTimeStamp, data::ftBytes,      data::ftVarBytes, data::ftBlob,
    data::ftMemo,     data::ftFmtMemo,   data::ftGraphic};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  // TakeBelow reads four bytes modulo the 23 kinds, so a value of 25 picks index 2, ftWideString.
  const data::TFieldType kind = kKinds[input.TakeBelow(sizeof kKinds / sizeof kKinds[0])];
  // Sizes run 0 to 63, and zero is allowed.
  const int32_t field_size = static_cast<int32_t>(input.TakeBelow(64));
  const bool comma = input.TakeBool();
  const std::string text = input.TakeRest();

  // These settings stay in force for the whole function, so each later read and re-assignment uses
  // the same separators as the first parse.
  rtl::ScopedFormatSettings scoped(korvex_fuzz::FieldTextSettings(comma));

  data::testing::TRowVectorDataSet rows;
  rows.AddColumn("Value", kind, field_size);
  rows.Open();
  rows.Append();
  data::TField& field = rows.FieldByName("Value");
  try {
    // Only this first assignment may raise an error; the one below is outside the try, so the text
    // form must be accepted back.
    field.SetAsString(text);
  } catch (const data::EDatabaseError&) {
    return 0;
  }
  const std::string first = field.AsString();
  field.AsVariant();
  field.SetAsString(first);
  KORVEX_FUZZ_CHECK(field.AsString() == first);
  // The text must survive posting the row as well.
  rows.Post();
  KORVEX_FUZZ_CHECK(field.AsString() == first);
  return 0;
}
