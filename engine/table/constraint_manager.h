#pragma once
// TQVXBaseConstraintManager: a table's constraints (primary key, unique, not null, check),
// bound to the table's current fields and indexes, and the check of a record buffer against all
// of them before the record is inserted or updated.

#include <cstdint>

#include "engine/schema/constraint_defs.h"
#include "engine/schema/index_def.h"
#include "engine/storage/record_id.h"
#include "platform/rtl/stream.h"

namespace qvx {

class TQVXTableServices;

class TQVXBaseConstraintManager {
 public:
  explicit TQVXBaseConstraintManager(TQVXTableServices& table_data);
  ~TQVXBaseConstraintManager();
  TQVXBaseConstraintManager(const TQVXBaseConstraintManager&) = delete;
  TQVXBaseConstraintManager& operator=(const TQVXBaseConstraintManager&) = delete;

  TQVXConstraintDefs& ConstraintDefs() { return constraint_defs_; }
  void LoadFromStream(rtl::TStream& stream) { constraint_defs_.LoadFromStream(stream); }
  void SaveToStream(rtl::TStream& stream) const { constraint_defs_.SaveToStream(stream); }

  void BindConstraint(TQVXConstraintDef& def);
  void BindConstraints();
  void NameConstraints();
  void AddIndexConstraint(const TQVXIndexDef& index_def);
  void DeleteIndexConstraint(int32_t index_id);
  // True when the record satisfies every constraint; the first violation raises (with
  // raise_on_violation) or gives False.
  bool CheckConstraints(int32_t session_id, const uint8_t* record_buffer, const uint8_t* old_record_buffer,
                        bool is_insert, const TQVXRecordID& record_id, bool raise_on_violation);

 private:
  TQVXConstraintDefs constraint_defs_;
  TQVXTableServices* table_data_;
};

}  // namespace qvx
