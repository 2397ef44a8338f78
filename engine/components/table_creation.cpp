// Creating a table from the component's definitions: the field definitions are put into their
// stored form (defaults and bounds of the column's own type, sizes only where a type has one)
// and checked before the engine sees them, and index columns get their indexed lengths.

#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/database_use.h"
#include "engine/components/definition_conversions.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/values/base_data_type.h"
#include "engine/values/sql_data_types.h"
#include "platform/rtl/number_conversion.h"

namespace qvx {
namespace {

// Turns the table's field and index definitions into the engine's form and has a cursor create the
// table. When no advanced field definitions were given, they are built from the plain ones. When
// they were given, they are normalised and copied back over the plain ones. Validation runs on
// both paths before the engine sees anything. Index definitions are synced the same way, their
// indexed lengths are rewritten, and only then are the engine definitions built and the table
// created. A GUID field gets size kGuidFieldSize on both paths.
constexpr int32_t kGuidFieldSize = 38;

// Relies on the enum order: every type from qftChar through qftWideString counts, plus the two
// byte types.
bool IsCharacterOrBytesFieldType(TQVXFieldType type) {
  return (type >= qftChar && type <= qftWideString) || type == qftBytes || type == qftVarBytes;
}

// A bound: a value with text is converted to the column's type; anything else is its null.
void NormaliseBound(TQVXVariant& bound, TQVXBaseDataType base_type) {
  // Null and empty text both mean no bound, and Clear(base_type) still gives that null the
  // column's type.
  if (!bound.IsNull() && !bound.GetAsString().empty()) {
    bound.ConvertTo(base_type);
  } else {
    bound.Clear(base_type);
  }
}

// Unlike a bound, a null default is left exactly as it is, and empty text becomes a typed null.
// Any other default is converted, unless it is a default-value expression, which keeps its text.
void NormaliseDefault(TQVXVariant& value, TQVXBaseDataType base_type) {
  if (value.IsNull()) return;
  if (value.GetAsString().empty()) {
    value.Clear(base_type);
    return;
  }
  bool expression = false;
  try {
    expression = TQVXExpression::IsDefaultValueExpression(value);
  } catch (...) {
    // A default that cannot even be tested is taken as a plain value.
  }
  // When the test threw, ConvertTo runs on the text, so a default that cannot be converted fails
  // here instead.
  if (!expression) value.ConvertTo(base_type);
}

void NormaliseAdvFieldDefs(TQVXAdvFieldDefs& defs) {
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    TQVXAdvFieldDef& def = defs.GetItem(i);
    const TQVXBaseDataType base_type = FieldTypeToBaseType(def.FieldType);
    NormaliseDefault(def.DefaultValue, base_type);
    NormaliseBound(def.MinValue, base_type);
    NormaliseBound(def.MaxValue, base_type);
    // A size only survives on string and byte types; for example, an integer field with Size 10
    // ends with Size 0.
    if (def.Size > 0 && !IsStringBaseType(base_type) && base_type != bdtBytes && base_type != bdtVarBytes) {
      def.Size = 0;
    }
    // Comes after the size reset, so a GUID field always ends at kGuidFieldSize whatever reset or
    // size came before.
    if (def.FieldType == qftGuid) def.Size = kGuidFieldSize;
  }
}

// Throws on the first bad definition, checking its name, then its size, then its blob compression.
void ValidateAdvFieldDefs(const TQVXAdvFieldDefs& defs, const std::string& table_name) {
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TQVXAdvFieldDef& def = defs.GetItem(i);
    if (def.Name.empty()) {
      // FieldNo in the message is the zero-based position i.
      throw EQVXException(30499, "Missing field name. FieldNo=%d, table '%s'", {i, table_name});
    }
    const bool sized = (def.FieldType >= qftChar && def.FieldType <= qftWideString) ||
                       def.FieldType == qftGuid || def.FieldType == qftBytes || def.FieldType == qftVarBytes;
    if (sized && def.Size <= 0) {
      throw EQVXException(
          30453, "Cannot create table '%s' with field: %s %s(%d)",
          {table_name, def.Name, std::string(GetBaseTypeName(FieldTypeToBaseType(def.FieldType))), def.Size});
    }
    const bool blob = def.FieldType >= qftBlob && def.FieldType <= qftWideMemo;
    // The mode is only checked when an algorithm is set. For example, algorithm 1 with mode 0 or
    // mode 10 throws, while algorithm 0 with any mode passes.
    if (blob && def.BlobCompressionAlgorithm != 0 &&
        (def.BlobCompressionMode == 0 || def.BlobCompressionMode > 9)) {
      throw EQVXException(
          20257,
          "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create "
          "table '%s'",
          {def.Name, table_name});
    }
  }
}

// Every index column is indexed over 20 characters, unless it asks for a length of its own and
// its field is a character or bytes field (or one the definitions do not know).
void SetIndexedLengths(TQVXAdvIndexDefs& index_defs, const TQVXAdvFieldDefs& field_defs) {
  for (int32_t i = 0; i < index_defs.GetCount(); ++i) {
    TQVXAdvIndexDef& index = index_defs.GetItem(i);
    const std::vector<std::string> columns = SplitFieldList(index.Fields);
    // Lengths pair with columns by position. For example, with Fields "Name;Age", sizes "50;5",
    // Name a string and Age an integer, the result is "50" for Name and the default for Age.
    const std::vector<std::string> lengths = SplitFieldList(index.MaxIndexedSizes);
    std::string result;
    for (size_t k = 0; k < columns.size(); ++k) {
      int32_t length = 0;
      // A missing or non-numeric length leaves 0, which falls to the default below.
      if (k < lengths.size() && !rtl::TryStrToInt(lengths[k], length)) length = 0;
      const TQVXAdvFieldDef* field = field_defs.Find(columns[k]);
      // A column whose field is not in the definitions keeps its requested length.
      const bool keep = length > 0 && (field == nullptr || IsCharacterOrBytesFieldType(field->FieldType));
      if (!keep) length = kDefaultMaxIndexedLength;
      if (k > 0) result += ';';
      result += std::to_string(length);
    }
    // The rewritten list has one entry per column, so lengths beyond the column count are dropped.
    index.MaxIndexedSizes = result;
  }
}

}  // namespace

void TQVXTable::CreateTable() {
  // The plain call does not join a transaction, so it throws when the database is in one.
  CreateTable(false);
}

void TQVXTable::CreateTable(bool joins_transaction) {
  CheckInactive();
  CheckTableName();
  TDatabaseUse use(*this, dufTableChange);
  // Made before the definitions are built, but only used at the very end.
  std::unique_ptr<TQVXLocalCursor> cursor = MakeCursor();
  for (int32_t i = 0; i < Fields().Count(); ++i) {
    data::TField& field = Fields()[i];
    // Field objects that already have a definition of the same name keep that definition.
    if (FieldDefs().IndexOf(field.FieldName()) >= 0) continue;
    FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
  }
  // Whichever side is filled is the source: with no advanced definitions the plain ones are
  // converted, otherwise the advanced ones overwrite the plain ones.
  if (CurrentAdvFieldDefs().GetCount() == 0) {
    for (int32_t i = 0; i < FieldDefs().Count(); ++i) {
      if (FieldDefs()[i].DataType() == data::ftGuid) FieldDefs()[i].SetSize(kGuidFieldSize);
    }
    FieldDefsToAdvFieldDefs(FieldDefs(), CurrentAdvFieldDefs());
    ValidateAdvFieldDefs(CurrentAdvFieldDefs(), TableName());
  } else {
    NormaliseAdvFieldDefs(CurrentAdvFieldDefs());
    ValidateAdvFieldDefs(CurrentAdvFieldDefs(), TableName());
    AdvFieldDefsToFieldDefs(CurrentAdvFieldDefs(), FieldDefs());
  }
  if (CurrentAdvIndexDefs().GetCount() == 0) {
    IndexDefsToAdvIndexDefs(IndexDefs(), CurrentAdvIndexDefs());
  } else {
    AdvIndexDefsToIndexDefs(CurrentAdvIndexDefs(), IndexDefs());
  }
  // Runs after either branch, so the lengths are rewritten whichever side the index definitions
  // came from.
  SetIndexedLengths(CurrentAdvIndexDefs(), CurrentAdvFieldDefs());
  TQVXFieldDefs field_defs;
  TQVXIndexDefs index_defs;
  TQVXConstraintDefs constraint_defs;
  // Built first, because the field conversion below receives the index definitions already made.
  AdvIndexDefsToEngineIndexDefs(CurrentAdvIndexDefs(), FieldDefs(), index_defs);
  AdvFieldDefsToEngineDefs(CurrentAdvFieldDefs(), field_defs, index_defs, Temporary(), constraint_defs);
  // The transaction check comes after all conversion and validation, so definition errors are
  // reported before it.
  if (!joins_transaction && Database()->InTransaction()) {
    throw EQVXException(20182, "Cannot perform '%s' operation on a database in transaction", {"CreateTable"});
  }
  cursor->CreateTable(field_defs, index_defs, constraint_defs);
  // Marks the index definitions stale so that their next use reads them again from the new table.
  IndexDefs().SetUpdated(false);
}

}  // namespace qvx
