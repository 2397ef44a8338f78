/*
 * Converts table definitions between three forms: the data-set framework's field and index
 * definitions, the engine's advanced definitions, and the engine's own field, index and constraint
 * definitions. Field types pass through the data-set field type enum in both directions. When
 * going to the engine, a Required flag becomes a NOT NULL constraint, a minimum or maximum becomes
 * a CHECK constraint, and a primary or unique index becomes a constraint of its own. Coming back,
 * these constraints are found by the field's object id. Index column lists travel as ';'- or
 * ','-separated names, and every function that fills a whole list clears it first, so the list is
 * replaced rather than appended to.
 */
#include "engine/components/definition_conversions.h"

#include <algorithm>

#include "engine/components/field_type_mapping.h"
#include "engine/core/qvx_exception.h"
#include "platform/data/field_names.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/number_conversion.h"

namespace qvx {
namespace {

// Each column name stored in a primary or unique constraint is cut to 64 characters; a
// 70-character column name keeps its first 64.
constexpr size_t kConstraintColumnNameLength = 64;
// A whole constraint name is cut to 255 characters after all its column names have been appended.
constexpr size_t kDefinitionNameLength = 255;

// Maps in two steps, framework type to data-set field type to engine type; DataSetTypeOf runs the
// same steps in reverse.
TQVXFieldType EngineTypeOf(data::TFieldType type) {
  return DataSetFieldTypeToFieldType(ToEngineDataSetFieldType(type));
}

data::TFieldType DataSetTypeOf(TQVXFieldType type) {
  return ToFrameworkFieldType(FieldTypeToDataSetFieldType(type));
}

// Compares with AnsiSameText, so case is ignored here: "Depth" is found in {"DEPTH"}.
bool ContainsName(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& item) { return rtl::AnsiSameText(item, name); });
}

// Puts ';' only between names: {"A", "B"} gives "A;B", and an empty list gives an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ';';
    text += names[i];
  }
  return text;
}

// The position of the table field whose object id the constraint names; -1 for none.
int32_t TableFieldOfConstraint(const TQVXFieldDefs& table_field_defs, const TQVXConstraintDef& constraint) {
  return table_field_defs.IndexOfObjectID(constraint.TargetID());
}

}  // namespace

// Only the name, type and size are carried over; the Required flag is not.
void FieldDefsToEngineFieldDefs(const data::TFieldDefs& field_defs, TQVXFieldDefs& engine_field_defs) {
  engine_field_defs.Clear();
  for (int32_t i = 0; i < field_defs.Count(); ++i) {
    const data::TFieldDef& source = field_defs[i];
    TQVXFieldDef* def = engine_field_defs.AddFieldDef();
    def->SetName(source.Name());
    def->SetFieldType(EngineTypeOf(source.DataType()), source.Size());
  }
}

// Unlike FieldDefsToEngineFieldDefs, this conversion keeps Required.
void AdvFieldDefsToFieldDefs(const TQVXAdvFieldDefs& adv_field_defs, data::TFieldDefs& field_defs) {
  field_defs.Clear();
  for (int32_t i = 0; i < adv_field_defs.GetCount(); ++i) {
    const TQVXAdvFieldDef& source = adv_field_defs.GetItem(i);
    field_defs.Add(source.Name, DataSetTypeOf(source.FieldType), source.Size, source.Required);
  }
}

void FieldDefsToAdvFieldDefs(const data::TFieldDefs& field_defs, TQVXAdvFieldDefs& adv_field_defs) {
  adv_field_defs.Clear();
  for (int32_t i = 0; i < field_defs.Count(); ++i) {
    const data::TFieldDef& source = field_defs[i];
    TQVXAdvFieldDef& def = adv_field_defs.AddFieldDef();
    def.Name = source.Name();
    def.FieldType = EngineTypeOf(source.DataType());
    def.Size = source.Size();
    def.Required = source.Required();
  }
}

// Fills the engine field definitions and builds their constraints. Field constraints come first,
// in field order, and the constraints of the indexes follow.
void AdvFieldDefsToEngineDefs(const TQVXAdvFieldDefs& adv_field_defs, TQVXFieldDefs& engine_field_defs,
                              const TQVXIndexDefs& engine_index_defs, bool temporary,
                              TQVXConstraintDefs& constraint_defs) {
  engine_field_defs.Clear();
  constraint_defs.Clear();
  for (int32_t i = 0; i < adv_field_defs.GetCount(); ++i) {
    const TQVXAdvFieldDef& source = adv_field_defs.GetItem(i);
    TQVXFieldDef* def = engine_field_defs.AddFieldDef();
    def->SetName(source.Name);
    def->SetFieldType(source.FieldType, source.Size);
    def->SetBlobCompressionAlgorithm(source.BlobCompressionAlgorithm);
    def->SetBlobCompressionLevel(source.BlobCompressionMode);
    // A block size of zero or less means the engine default is used.
    def->SetBlobBlockSize(source.BlobBlockSize > 0 ? source.BlobBlockSize
                                                   : TQVXFieldDef::kDefaultBlobBlockSize);
    def->SetAutoincIncrement(source.AutoincIncrement);
    def->SetAutoincInitialValue(source.AutoincInitialValue);
    def->SetAutoincMinValue(source.AutoincMinValue);
    def->SetAutoincMaxValue(source.AutoincMaxValue);
    def->SetAutoincCycled(source.AutoincCycled ? 1 : 0);
    def->DefaultValue().Assign(source.DefaultValue, true);
    // The default expression is prepared from the value assigned on the line above, so that
    // assignment must come first.
    def->PrepareDefaultExpression();
    // A temporary table gets no NOT NULL or CHECK constraints, but the index constraints added
    // after the loop are still built for it.
    if (temporary) continue;
    if (source.Required) constraint_defs.AddNotNull()->SetTargetName(def->Name());
    // One CHECK constraint is made when either bound is set, and both bounds are copied into it;
    // the unset bound stays null.
    if (!source.MinValue.IsNull() || !source.MaxValue.IsNull()) {
      TQVXConstraintDefCheck* check = constraint_defs.AddCheck();
      check->SetTargetName(def->Name());
      check->MinValue().Assign(source.MinValue, true);
      check->MaxValue().Assign(source.MaxValue, true);
    }
  }
  for (int32_t i = 0; i < engine_index_defs.GetCount(); ++i) {
    CreateConstraintForIndex(*engine_index_defs.GetIndexDef(i), constraint_defs);
  }
}

// Names the constraint after its kind and its columns. For example, a primary index on SoundingNo
// and UnitNo gives "C_PK$SoundingNo$UnitNo". Primary is tested first, so an index that is both
// primary and unique gets only a primary key constraint. An index that is neither gets no
// constraint.
void CreateConstraintForIndex(const TQVXIndexDef& index_def, TQVXConstraintDefs& constraint_defs) {
  TQVXConstraintDefUnique* constraint = nullptr;
  std::string name;
  if (index_def.Primary()) {
    constraint = constraint_defs.AddPrimary();
    name = "C_PK";
  } else if (index_def.Unique()) {
    constraint = constraint_defs.AddUnique();
    name = "C_Unique";
  } else {
    return;
  }
  // The constraint's target is the index, named by its name.
  constraint->SetTargetName(index_def.Name());
  for (int32_t i = 0; i < index_def.GetColumnCount(); ++i) {
    const std::string& column = index_def.GetColumn(i)->FieldName();
    constraint->AddColumn(std::string_view(column).substr(0, kConstraintColumnNameLength), 0);
    name += '$';
    name += column;
  }
  constraint->SetName(std::string_view(name).substr(0, kDefinitionNameLength));
}

void EngineDefsToAdvFieldDefs(const TQVXFieldDefs& table_field_defs,
                              const TQVXFieldDefs& /*visible_field_defs*/,
                              const TQVXConstraintDefs& constraint_defs, TQVXAdvFieldDefs& adv_field_defs) {
  adv_field_defs.Clear();
  for (int32_t i = 0; i < table_field_defs.GetCount(); ++i) {
    const TQVXFieldDef& source = *table_field_defs.GetFieldDef(i);
    TQVXAdvFieldDef& def = adv_field_defs.AddFieldDef();
    def.Name = source.Name();
    def.ObjectID = source.ObjectID();
    def.FieldType = source.FieldType();
    // A GUID field is reported with size 0, whatever size the engine definition holds.
    def.Size = source.FieldType() == qftGuid ? 0 : source.Size();
    def.AutoincIncrement = source.AutoincIncrement();
    def.AutoincInitialValue = source.AutoincInitialValue();
    def.AutoincMinValue = source.AutoincMinValue();
    def.AutoincMaxValue = source.AutoincMaxValue();
    def.AutoincCycled = source.AutoincCycled() != 0;
    const uint8_t algorithm = source.BlobCompressionAlgorithm();
    // Any algorithm number outside 1 to 3 is reported as 0.
    def.BlobCompressionAlgorithm = algorithm >= 1 && algorithm <= 3 ? algorithm : 0;
    def.BlobCompressionMode = source.BlobCompressionLevel();
    def.BlobBlockSize = source.BlobBlockSize();
    def.DefaultValue.Assign(source.DefaultValue(), true);
  }
  // A constraint names its field by object id. The field is looked up among the table's fields,
  // whose order the advanced definitions keep, so that a cursor showing a projection or another
  // order of the fields still marks the field the constraint is about.
  for (int32_t i = 0; i < constraint_defs.GetCount(); ++i) {
    const TQVXConstraintDef& constraint = *constraint_defs.GetConstraintDef(i);
    // Primary and unique constraints add nothing to the field definitions, because they come from
    // the indexes. NOT NULL sets Required and CHECK sets the bounds. Any other constraint type
    // raises 30039.
    switch (constraint.ConstraintType()) {
      case ctPrimaryKey:
      case ctUnique:
        break;
      case ctNotNull: {
        const int32_t field_no = TableFieldOfConstraint(table_field_defs, constraint);
        // A NOT NULL constraint whose object id matches no table field raises 30032 here.
        // EngineDefsToFieldDefs skips such a constraint instead.
        if (field_no < 0) throw EQVXException(30032, "Field #%d not found", {constraint.TargetID()});
        adv_field_defs.GetItem(field_no).Required = true;
        break;
      }
      case ctCheck: {
        const int32_t field_no = TableFieldOfConstraint(table_field_defs, constraint);
        if (field_no < 0) throw EQVXException(30031, "Field #%d not found", {constraint.TargetID()});
        const auto& check = static_cast<const TQVXConstraintDefCheck&>(constraint);
        TQVXAdvFieldDef& def = adv_field_defs.GetItem(field_no);
        def.MinValue.Assign(check.MinValue(), true);
        def.MaxValue.Assign(check.MaxValue(), true);
        break;
      }
      default:
        throw EQVXException(30039, "Not implemented yet");
    }
  }
}

// Returns true only when both lists have the same count and each position matches in name
// (compared with case), type and, for sized types other than GUID, size. Required is not compared,
// so a list that differs only in Required still counts as a match.
bool FieldDefsShowEngineDefs(const data::TFieldDefs& field_defs, const TQVXFieldDefs& table_field_defs) {
  if (field_defs.Count() != table_field_defs.GetCount()) return false;
  for (int32_t i = 0; i < table_field_defs.GetCount(); ++i) {
    const TQVXFieldDef& source = *table_field_defs.GetFieldDef(i);
    const data::TFieldDef& shown = field_defs[i];
    const data::TFieldType type = DataSetTypeOf(source.FieldType());
    const bool sized = IsSizedFieldType(source.FieldType()) && type != data::ftGuid;
    if (shown.Name() != source.Name() || shown.DataType() != type || (sized && shown.Size() != source.Size()))
      return false;
  }
  return true;
}

// Builds framework definitions in table order. Unsized types and GUID get size 0, and Required
// comes from NOT NULL constraints, except on AutoInc fields, which are never marked required.
void EngineDefsToFieldDefs(const TQVXFieldDefs& table_field_defs, const TQVXConstraintDefs& constraint_defs,
                           data::TFieldDefs& field_defs) {
  field_defs.Clear();
  field_defs.Reserve(static_cast<size_t>(table_field_defs.GetCount()));
  for (int32_t i = 0; i < table_field_defs.GetCount(); ++i) {
    const TQVXFieldDef& source = *table_field_defs.GetFieldDef(i);
    const data::TFieldType type = DataSetTypeOf(source.FieldType());
    const bool sized = IsSizedFieldType(source.FieldType()) && type != data::ftGuid;
    field_defs.Add(source.Name(), type, sized ? source.Size() : 0, false);
  }
  for (int32_t i = 0; i < constraint_defs.GetCount(); ++i) {
    const TQVXConstraintDef& constraint = *constraint_defs.GetConstraintDef(i);
    if (constraint.ConstraintType() != ctNotNull) continue;
    const int32_t field_no = TableFieldOfConstraint(table_field_defs, constraint);
    // A constraint that names no table field is skipped rather than raising an error.
    if (field_no < 0) continue;
    data::TFieldDef& def = field_defs[field_no];
    if (def.DataType() != data::ftAutoInc) def.SetRequired(true);
  }
}

// Commas become semicolons before splitting, so "A,B;C" yields three names.
std::vector<std::string> SplitFieldList(std::string_view text) {
  std::string semicolons(text);
  std::replace(semicolons.begin(), semicolons.end(), ',', ';');
  return data::SplitFieldNames(semicolons);
}

// Raises 20048 for an empty index name and 20049 for an empty field list. Both checks come before
// anything is set on index_def. A column missing from field_defs raises 20050 partway through, by
// which point the name, flags, count and earlier columns are already set.
void BuildIndexDef(TQVXIndexDef& index_def, std::string_view name, std::string_view fields,
                   data::TIndexOptions options, bool temporary, std::string_view desc_fields,
                   std::string_view case_ins_fields, std::string_view max_indexed_sizes,
                   const data::TFieldDefs& field_defs) {
  if (name.empty()) throw EQVXException(20048, "Invalid index name '%s'", {std::string()});
  if (fields.empty()) throw EQVXException(20049, "Cannot find index field '%s'", {std::string()});
  index_def.SetName(name);
  index_def.SetUnique(options.Contains(data::ixUnique) ? 1 : 0);
  index_def.SetPrimary(options.Contains(data::ixPrimary) ? 1 : 0);
  index_def.SetTemporary(temporary ? TQVXIndexDef::kTemporaryMark : 0);
  const std::vector<std::string> columns = SplitFieldList(fields);
  const std::vector<std::string> descending = SplitFieldList(desc_fields);
  const std::vector<std::string> case_insensitive = SplitFieldList(case_ins_fields);
  const std::vector<std::string> lengths = SplitFieldList(max_indexed_sizes);
  // The column count is set first so that GetColumn(i) below has a column to fill.
  index_def.SetColumnCount(static_cast<int32_t>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!FindFieldDef(field_defs, columns[i])) {
      throw EQVXException(20050, "Cannot find index field '%s'", {columns[i]});
    }
    TQVXIndexColumn* column = index_def.GetColumn(static_cast<int32_t>(i));
    column->SetFieldName(columns[i]);
    // ixDescending in the options makes every column descending; otherwise only the columns named
    // in desc_fields are descending. ixCaseInsensitive works the same way for case.
    column->SetDescending(ContainsName(descending, columns[i]) || options.Contains(data::ixDescending) ? 1
                                                                                                       : 0);
    column->SetCaseInsensitive(
        ContainsName(case_insensitive, columns[i]) || options.Contains(data::ixCaseInsensitive) ? 1 : 0);
    // Lengths match columns by position; columns past the end of the list get
    // kDefaultMaxIndexedLength. With fields "A;B" and sizes "20", A gets 20 and B gets the
    // default.
    column->SetMaxIndexedLength(i < lengths.size() ? rtl::StrToInt(lengths[i]) : kDefaultMaxIndexedLength);
  }
}

void AdvIndexDefToEngineIndexDef(const TQVXAdvIndexDef& adv_index_def, const data::TFieldDefs& field_defs,
                                 TQVXIndexDef& index_def) {
  BuildIndexDef(index_def, adv_index_def.Name, adv_index_def.Fields, adv_index_def.Options,
                adv_index_def.Temporary, adv_index_def.DescFields, adv_index_def.CaseInsFields,
                adv_index_def.MaxIndexedSizes, field_defs);
}

// Temporary and MaxIndexedSizes are not carried into the framework index definitions.
void AdvIndexDefsToIndexDefs(const TQVXAdvIndexDefs& adv_index_defs, data::TIndexDefs& index_defs) {
  index_defs.Clear();
  for (int32_t i = 0; i < adv_index_defs.GetCount(); ++i) {
    const TQVXAdvIndexDef& source = adv_index_defs.GetItem(i);
    data::TIndexDef& def = index_defs.Add(source.Name, source.Fields, source.Options);
    def.SetDescFields(source.DescFields);
    def.SetCaseInsFields(source.CaseInsFields);
  }
}

void IndexDefsToAdvIndexDefs(const data::TIndexDefs& index_defs, TQVXAdvIndexDefs& adv_index_defs) {
  adv_index_defs.Clear();
  for (int32_t i = 0; i < index_defs.Count(); ++i) {
    const data::TIndexDef& source = index_defs[i];
    TQVXAdvIndexDef& def = adv_index_defs.AddIndexDef();
    def.Name = source.Name();
    def.Fields = source.Fields();
    def.DescFields = source.DescFields();
    def.CaseInsFields = source.CaseInsFields();
    def.Options = source.Options();
  }
}

void AdvIndexDefsToEngineIndexDefs(const TQVXAdvIndexDefs& adv_index_defs, const data::TFieldDefs& field_defs,
                                   TQVXIndexDefs& engine_index_defs) {
  engine_index_defs.Clear();
  for (int32_t i = 0; i < adv_index_defs.GetCount(); ++i) {
    AdvIndexDefToEngineIndexDef(adv_index_defs.GetItem(i), field_defs, *engine_index_defs.AddIndexDef());
  }
}

// Writes per-column descending and case-insensitive settings as name lists, not as index options.
// A length is listed for every column: columns A and B with lengths 20 and 30 give "20;30".
void EngineIndexDefToAdvIndexDef(const TQVXIndexDef& index_def, TQVXAdvIndexDef& adv_index_def) {
  std::vector<std::string> fields, descending, case_insensitive, lengths;
  for (int32_t i = 0; i < index_def.GetColumnCount(); ++i) {
    const TQVXIndexColumn& column = *index_def.GetColumn(i);
    fields.push_back(column.FieldName());
    if (column.Descending()) descending.push_back(column.FieldName());
    if (column.CaseInsensitive()) case_insensitive.push_back(column.FieldName());
    lengths.push_back(std::to_string(column.MaxIndexedLength()));
  }
  adv_index_def.Name = index_def.Name();
  adv_index_def.Fields = JoinNames(fields);
  adv_index_def.DescFields = JoinNames(descending);
  adv_index_def.CaseInsFields = JoinNames(case_insensitive);
  adv_index_def.MaxIndexedSizes = JoinNames(lengths);
  // Options are cleared first, so only Unique and Primary can be set on the result.
  adv_index_def.Options = {};
  if (index_def.Unique()) adv_index_def.Options.Include(data::ixUnique);
  if (index_def.Primary()) adv_index_def.Options.Include(data::ixPrimary);
  adv_index_def.Temporary = index_def.Temporary() != 0;
}

void EngineIndexDefsToAdvIndexDefs(const TQVXIndexDefs& engine_index_defs, TQVXAdvIndexDefs& adv_index_defs) {
  adv_index_defs.Clear();
  for (int32_t i = 0; i < engine_index_defs.GetCount(); ++i) {
    EngineIndexDefToAdvIndexDef(*engine_index_defs.GetIndexDef(i), adv_index_defs.AddIndexDef());
  }
}

bool FindFieldDef(const data::TFieldDefs& field_defs, std::string_view name) {
  return field_defs.IndexOf(name) >= 0;
}

}  // namespace qvx
