/*
 * Keeps a table's constraint definitions, ties each one to the object ids of the index or field it
 * names, and checks record buffers against them. Binding turns names into ids once, so
 * CheckConstraints finds fields by id through FieldNoByObjectID for every record it checks. Every
 * method that changes the definitions first calls DefinitionsChanged, so the next
 * CursorConstraintDefs call copies them anew, while cursors still holding the old copy keep it.
 * AddIndexConstraint builds a primary or unique constraint from an index definition and binds it
 * at once; DeleteIndexConstraint removes it by the index's id.
 */
#include "engine/table/constraint_manager.h"

#include <string>

#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_fields.h"
#include "engine/table/table_services.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/value_comparison.h"

namespace qvx {

namespace {

// The position of the field with that object id in the current definitions; callers treat a
// negative result as a field no longer there and raise, whatever their raise flag says.
int32_t FieldNoByObjectID(const TQVXFieldDefs& defs, int32_t object_id) {
  return defs.IndexOfObjectID(object_id);
}

// A violation: raised or reported as False.
// make_error builds the error only when it is raised: a quiet check (a DISTINCT or a set
// operation dropping a row its unique index refuses) meets a violation for every duplicate row,
// and a formatted message that no one reads would cost more than the check itself.
template <typename MakeError>
bool Violation(bool raise, MakeError&& make_error) {
  // The error is built and thrown only here; a quiet caller gets False and the lambda never runs.
  if (raise) throw make_error();
  return false;
}

}  // namespace

TQVXBaseConstraintManager::TQVXBaseConstraintManager(TQVXTableServices& table_data)
    : table_data_(&table_data) {}
TQVXBaseConstraintManager::~TQVXBaseConstraintManager() = default;

// The ids written below change definitions the shared cursor copy may have been made from, so that
// copy is dropped first.
void TQVXBaseConstraintManager::BindConstraint(TQVXConstraintDef& def) {
  DefinitionsChanged();
  const TQVXFieldDefs& fields = table_data_->FieldManager()->FieldDefs();
  switch (def.ConstraintType()) {
    case ctPrimaryKey:
    case ctUnique: {
      const bool primary = def.ConstraintType() == ctPrimaryKey;
      // The index must already be in the table's index definitions: a primary key whose index is
      // missing raises 30325, a unique constraint 30326.
      const TQVXIndexDef* index = table_data_->IndexManager()->IndexDefs().FindIndexDef(def.TargetName());
      if (index == nullptr)
        throw EQVXException(primary ? 30325 : 30326, "Index '%s' not found", {def.TargetName()});
      def.SetTargetID(index->ObjectID());
      // Primary and unique definitions are taken to be TQVXConstraintDefUnique; both cases above
      // share this cast.
      auto& unique = static_cast<TQVXConstraintDefUnique&>(def);
      // Each column gets its field's object id, which is what CheckConstraints looks fields up by;
      // the first unknown column raises and leaves the earlier ones already bound.
      for (int32_t i = 0; i < unique.GetColumnCount(); ++i) {
        TQVXConstraintColumn& column = unique.GetColumn(i);
        const TQVXFieldDef* field = fields.FindFieldDef(column.FieldName());
        if (field == nullptr)
          throw EQVXException(primary ? 30331 : 30332, "Field '%s' not found", {column.FieldName()});
        column.SetFieldID(field->ObjectID());
      }
      break;
    }
    // Not-null and check constraints name one field through TargetName, and its id becomes the
    // target id.
    case ctNotNull:
    case ctCheck: {
      const TQVXFieldDef* field = fields.FindFieldDef(def.TargetName());
      if (field == nullptr) throw EQVXException(30027, "Field '%s' not found", {def.TargetName()});
      def.SetTargetID(field->ObjectID());
      break;
    }
    // Any other constraint type cannot be bound and raises 30037.
    default:
      throw EQVXException(30037, "Not implemented yet");
  }
}

// The copy is made once under the mutex, so threads asking at the same time get the same pointer.
// Later changes reset the pointer only, and a cursor holding the old copy keeps it alive.
std::shared_ptr<const TQVXConstraintDefs> TQVXBaseConstraintManager::CursorConstraintDefs() const {
  std::lock_guard<std::mutex> lock(cursor_constraint_defs_mutex_);
  if (cursor_constraint_defs_ == nullptr) {
    auto copy = std::make_shared<TQVXConstraintDefs>();
    copy->Assign(constraint_defs_);
    cursor_constraint_defs_ = std::move(copy);
  }
  return cursor_constraint_defs_;
}

// Drops only the shared pointer; the definitions themselves are untouched.
void TQVXBaseConstraintManager::DefinitionsChanged() {
  std::lock_guard<std::mutex> lock(cursor_constraint_defs_mutex_);
  cursor_constraint_defs_.reset();
}

// Binds in list order; the first failure throws, and definitions bound before it keep their new
// ids.
void TQVXBaseConstraintManager::BindConstraints() {
  for (int32_t i = 0; i < constraint_defs_.GetCount(); ++i)
    BindConstraint(*constraint_defs_.GetConstraintDef(i));
}

// Only unnamed not-null and check constraints are named; an unnamed primary or unique one raises
// 30038. A not-null on field Age of table People gets "$C_NotNull$People$Age".
void TQVXBaseConstraintManager::NameConstraints() {
  DefinitionsChanged();
  for (int32_t i = 0; i < constraint_defs_.GetCount(); ++i) {
    TQVXConstraintDef& def = *constraint_defs_.GetConstraintDef(i);
    if (!def.Name().empty()) continue;
    std::string base;
    if (def.ConstraintType() == ctNotNull) {
      base = "$C_NotNull";
    } else if (def.ConstraintType() == ctCheck) {
      base = "$C_Check";
    } else {
      throw EQVXException(30038, "Not implemented yet");
    }
    base += "$" + def.TableName() + "$" + def.TargetName();
    // When the plain name is taken, MakeRandomName(base, 65535) is tried again and again until
    // IndexOfName finds no constraint with it.
    std::string name = base;
    while (constraint_defs_.IndexOfName(name) >= 0) name = MakeRandomName(base, 65535);
    def.SetName(name);
  }
}

// The shared copy is dropped even for an index that adds nothing: one neither primary nor unique
// returns here.
void TQVXBaseConstraintManager::AddIndexConstraint(const TQVXIndexDef& index_def) {
  DefinitionsChanged();
  if (!index_def.Primary() && !index_def.Unique()) return;
  TQVXConstraintDefUnique* def =
      index_def.Primary() ? constraint_defs_.AddPrimary() : constraint_defs_.AddUnique();
  // The name lists the index's columns: a primary index on A and B gives "C_PK$A$B".
  std::string name = index_def.Primary() ? "C_PK" : "C_Unique";
  for (int32_t i = 0; i < index_def.GetColumnCount(); ++i) {
    name += "$" + index_def.GetColumn(i)->FieldName();
    // Columns get field id 0 here; BindConstraint below replaces it with the real id.
    def->AddColumn(index_def.GetColumn(i)->FieldName(), 0);
  }
  def->SetName(name);
  def->SetTableName(table_data_->TableName());
  def->SetTargetName(index_def.Name());
  def->SetTargetID(index_def.ObjectID());
  def->SetObjectID(table_data_->GetNextObjectID());
  // Binding looks the index up by name, so the index must already be in the table's index
  // definitions or this raises.
  BindConstraint(*def);
}

// Removes only the first primary or unique constraint that targets the index id; with none, the
// list is left as it was.
void TQVXBaseConstraintManager::DeleteIndexConstraint(int32_t index_id) {
  DefinitionsChanged();
  for (int32_t i = 0; i < constraint_defs_.GetCount(); ++i) {
    const TQVXConstraintDef& def = *constraint_defs_.GetConstraintDef(i);
    if ((def.ConstraintType() == ctPrimaryKey || def.ConstraintType() == ctUnique) &&
        def.TargetID() == index_id) {
      constraint_defs_.Delete(i);
      return;
    }
  }
}

// Constraints are checked in list order and the first violation ends the check, so later ones are
// not looked at. A field whose id is not found always raises, even when raise is false.
bool TQVXBaseConstraintManager::CheckConstraints(int32_t session_id, const uint8_t* record_buffer,
                                                 const uint8_t* old_record_buffer, bool is_insert,
                                                 const TQVXRecordID& record_id, bool raise) {
  const TQVXFieldDefs& fields = table_data_->FieldManager()->FieldDefs();
  for (int32_t i = 0; i < constraint_defs_.GetCount(); ++i) {
    const TQVXConstraintDef& def = *constraint_defs_.GetConstraintDef(i);
    switch (def.ConstraintType()) {
      // A primary key is refused as null only when every key column is null: a key of A and B with
      // A null and B 5 passes this test and goes on to the duplicate check.
      case ctPrimaryKey: {
        const auto& primary = static_cast<const TQVXConstraintDefUnique&>(def);
        bool all_null = true;
        for (int32_t c = 0; c < primary.GetColumnCount(); ++c) {
          const int32_t field_no = FieldNoByObjectID(fields, primary.GetColumn(c).FieldID());
          if (field_no < 0)
            throw EQVXException(30329, "Field #%d not found", {primary.GetColumn(c).FieldID()});
          if (!IsFieldNull(record_buffer, field_no)) all_null = false;
        }
        if (all_null) {
          // The names only for the message: every column was found above.
          std::string names;
          for (int32_t c = 0; c < primary.GetColumnCount(); ++c) {
            if (c > 0) names += ",";
            names += fields.GetFieldDef(FieldNoByObjectID(fields, primary.GetColumn(c).FieldID()))->Name();
          }
          return Violation(raise, [&] {
            return EQVXException(30330, "Constraint '%s' violated. Value in field '%s' cannot be null",
                                 {def.Name(), names});
          });
        }
        // The duplicate test runs on the constraint's index; the old buffer, insert flag and
        // record id go through unchanged for the table data to judge.
        if (table_data_->IsDuplicateKey(session_id, def.TargetID(), record_buffer, old_record_buffer,
                                        is_insert, record_id)) {
          return Violation(raise, [&] {
            return EQVXException(30319, "Primary Key constraint '%s' violated. Duplicate found.",
                                 {def.Name()});
          });
        }
        break;
      }
      case ctUnique:
        if (table_data_->IsDuplicateKey(session_id, def.TargetID(), record_buffer, old_record_buffer,
                                        is_insert, record_id)) {
          return Violation(raise, [&] {
            return EQVXException(30320, "Constraint unique '%s' violated. Duplicate found.", {def.Name()});
          });
        }
        break;
      case ctNotNull: {
        const int32_t field_no = FieldNoByObjectID(fields, def.TargetID());
        if (field_no < 0) throw EQVXException(30024, "Field #%d not found", {def.TargetID()});
        if (IsFieldNull(record_buffer, field_no)) {
          return Violation(raise, [&] {
            return EQVXException(30026, "Constraint '%s' violated. Value in field '%s' cannot be null",
                                 {def.Name(), fields.GetFieldDef(field_no)->Name()});
          });
        }
        break;
      }
      // A null field satisfies a check constraint, and a null bound means no limit on that side.
      case ctCheck: {
        const auto& check = static_cast<const TQVXConstraintDefCheck&>(def);
        const int32_t field_no = FieldNoByObjectID(fields, def.TargetID());
        if (field_no < 0) throw EQVXException(30028, "Field #%d not found", {def.TargetID()});
        if (IsFieldNull(record_buffer, field_no)) break;
        const TQVXFieldDef& field = *fields.GetFieldDef(field_no);
        const uint8_t* value = record_buffer + field.BufferOffset();
        // Each bound is copied and converted to the field's base type, so both sides are compared
        // as the field's type.
        auto compare_with = [&](const TQVXVariant& bound) {
          TQVXVariant converted;
          converted.Assign(bound, true);
          if (converted.BaseType() != field.BaseType()) converted.ConvertTo(field.BaseType());
          return CompareValues(value, converted.Data(), field.BaseType(), field.BaseType(), false, false, -1,
                               false);
        };
        // Only values strictly below the minimum fail: with a minimum of 10, the value 10 compares
        // equal and passes. The maximum is treated the same way.
        if (!check.MinValue().IsNull() && compare_with(check.MinValue()) == crLess) {
          return Violation(raise, [&] {
            return EQVXException(30029,
                                 "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                                 {def.Name(), field.Name(), check.MinValue().GetAsString()});
          });
        }
        if (!check.MaxValue().IsNull() && compare_with(check.MaxValue()) == crGreater) {
          return Violation(raise, [&] {
            return EQVXException(30030,
                                 "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                                 {def.Name(), field.Name(), check.MaxValue().GetAsString()});
          });
        }
        break;
      }
      // An unknown constraint type raises 30036 even in a quiet check.
      default:
        throw EQVXException(30036, "Not implemented yet");
    }
  }
  // Every constraint passed, or the table has none.
  return true;
}

}  // namespace qvx
