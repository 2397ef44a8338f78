#pragma once
// Conversions between the three forms of a table's structure: the data-set layer's TFieldDefs and
// TIndexDefs, the components' advanced definitions, and the engine's TQVXFieldDefs,
// TQVXIndexDefs and TQVXConstraintDefs. Every conversion clears its target first and keeps the
// order of its source.

#include <string>
#include <string_view>
#include <vector>

#include "engine/components/advanced_definitions.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "platform/data/field_defs.h"
#include "platform/data/index_defs.h"

namespace qvx {

// The characters an index column keeps of its values where its definition gives no length.
inline constexpr int32_t kDefaultMaxIndexedLength = 20;

void FieldDefsToEngineFieldDefs(const data::TFieldDefs& field_defs, TQVXFieldDefs& engine_field_defs);
void AdvFieldDefsToFieldDefs(const TQVXAdvFieldDefs& adv_field_defs, data::TFieldDefs& field_defs);
void FieldDefsToAdvFieldDefs(const data::TFieldDefs& field_defs, TQVXAdvFieldDefs& adv_field_defs);
// Fields with their settings; unless temporary, a required field adds a NOT NULL constraint and a
// bounded one a CHECK constraint; then every primary or unique index its constraint.
void AdvFieldDefsToEngineDefs(const TQVXAdvFieldDefs& adv_field_defs, TQVXFieldDefs& engine_field_defs,
                              const TQVXIndexDefs& engine_index_defs, bool temporary,
                              TQVXConstraintDefs& constraint_defs);
// A primary index adds "C_PK", a unique one "C_Unique", each followed by "$" and every column.
void CreateConstraintForIndex(const TQVXIndexDef& index_def, TQVXConstraintDefs& constraint_defs);
// NOT NULL and CHECK constraints mark the table field whose object id they name.
void EngineDefsToAdvFieldDefs(const TQVXFieldDefs& table_field_defs, const TQVXFieldDefs& visible_field_defs,
                              const TQVXConstraintDefs& constraint_defs, TQVXAdvFieldDefs& adv_field_defs);
// Whether field_defs are what EngineDefsToFieldDefs made of table_field_defs: the same columns in
// the same order, with the same names, types and sizes (and so the same record layout).
bool FieldDefsShowEngineDefs(const data::TFieldDefs& field_defs, const TQVXFieldDefs& table_field_defs);
void EngineDefsToFieldDefs(const TQVXFieldDefs& table_field_defs, const TQVXConstraintDefs& constraint_defs,
                           data::TFieldDefs& field_defs);
// "," counts as ";"; blanks around names dropped, empty names skipped.
std::vector<std::string> SplitFieldList(std::string_view text);
void BuildIndexDef(TQVXIndexDef& index_def, std::string_view name, std::string_view fields,
                   data::TIndexOptions options, bool temporary, std::string_view desc_fields,
                   std::string_view case_ins_fields, std::string_view max_indexed_sizes,
                   const data::TFieldDefs& field_defs);
void AdvIndexDefToEngineIndexDef(const TQVXAdvIndexDef& adv_index_def, const data::TFieldDefs& field_defs,
                                 TQVXIndexDef& index_def);
void AdvIndexDefsToIndexDefs(const TQVXAdvIndexDefs& adv_index_defs, data::TIndexDefs& index_defs);
void IndexDefsToAdvIndexDefs(const data::TIndexDefs& index_defs, TQVXAdvIndexDefs& adv_index_defs);
void AdvIndexDefsToEngineIndexDefs(const TQVXAdvIndexDefs& adv_index_defs, const data::TFieldDefs& field_defs,
                                   TQVXIndexDefs& engine_index_defs);
void EngineIndexDefToAdvIndexDef(const TQVXIndexDef& index_def, TQVXAdvIndexDef& adv_index_def);
void EngineIndexDefsToAdvIndexDefs(const TQVXIndexDefs& engine_index_defs, TQVXAdvIndexDefs& adv_index_defs);
bool FindFieldDef(const data::TFieldDefs& field_defs, std::string_view name);

}  // namespace qvx
