// Text from outside assigned to a field of each kind of an engine table (a MEMORY table through
// the table component): the assignment or the post either raises a database or engine error, or
// stores a value whose text reads back the same from the engine's record.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "fuzz/field_text_settings.h"
#include "fuzz/fuzz_input.h"
#include "platform/data/database_error.h"
#include "platform/rtl/format_settings.h"

namespace {

constexpr data::TFieldType kEngineKinds[] = {
    data::ftString, data::ftFixedChar, data::ftWideString, data::ftSmallint, data::ftInteger,
    data::ftWord,   data::ftLargeint,  data::ftFloat,      data::ftCurrency, data::ftBoolean,
    data::ftDate,   data::ftTime,      data::ftDateTime,   data::ftBytes,    data::ftVarBytes,
    data::ftBlob,   data::ftMemo,      data::ftGraphic};

// One engine for the whole run, and one MEMORY table per kind and size, made on first use.
class FuzzEngine {
 public:
  FuzzEngine() : globals_(std::make_unique<qvx::TQVXEngineGlobals>()) {}

  qvx::TQVXTable& TableFor(data::TFieldType kind, int32_t size) {
    const std::string name = "Value" + std::to_string(kind) + "_" + std::to_string(size);
    auto& table = tables_[name];
    if (!table) {
      table = std::make_unique<qvx::TQVXTable>();
      table->SetDatabaseName("MEMORY");
      table->SetTableName(name);
      table->FieldDefs().Add("Value", kind, size);
      table->CreateTable();
      table->Open();
    }
    return *table;
  }

 private:
  std::unique_ptr<qvx::TQVXEngineGlobals> globals_;
  std::map<std::string, std::unique_ptr<qvx::TQVXTable>> tables_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzEngine engine;
  korvex_fuzz::FuzzInput input(data, size);
  const data::TFieldType kind = kEngineKinds[input.TakeBelow(sizeof kEngineKinds / sizeof kEngineKinds[0])];
  const int32_t field_size = 1 + static_cast<int32_t>(input.TakeBelow(64));
  const bool comma = input.TakeBool();
  const std::string text = input.TakeRest();

  rtl::ScopedFormatSettings scoped(korvex_fuzz::FieldTextSettings(comma));

  qvx::TQVXTable& table = engine.TableFor(kind, field_size);
  table.Append();
  data::TField& field = table.FieldByName("Value");
  std::string first;
  try {
    field.SetAsString(text);
    first = field.AsString();
    table.Post();
  } catch (const data::EDatabaseError&) {
    table.Cancel();
    return 0;
  } catch (const qvx::EQVXException&) {
    table.Cancel();
    return 0;
  }
  // The row just posted, read from the engine.
  KORVEX_FUZZ_CHECK(table.FieldByName("Value").AsString() == first);
  table.Delete();
  return 0;
}
