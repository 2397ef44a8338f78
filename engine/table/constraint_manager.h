#pragma once
// TQVXBaseConstraintManager: a table's constraints (primary key, unique, not null, check),
// bound to the table's current fields and indexes, and the check of a record buffer against all
// of them before the record is inserted or updated.

#include <cstdint>
#include <memory>
#include <mutex>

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

  // Whoever is handed the definitions to change may change them: the shared copy is let go.
  TQVXConstraintDefs& ConstraintDefs() {
    DefinitionsChanged();
    return constraint_defs_;
  }
  const TQVXConstraintDefs& ConstraintDefs() const { return constraint_defs_; }
  // The definitions as a cursor holds them. Every table open of every statement needs them, so
  // one copy is made and shared by the cursors, whatever their session or thread, until the
  // definitions change: reading them, binding or naming them, adding or deleting an index's
  // constraint and handing them out to be changed let it go. A cursor that holds the copy keeps
  // it alive.
  std::shared_ptr<const TQVXConstraintDefs> CursorConstraintDefs() const;
  void LoadFromStream(rtl::TStream& stream) {
    DefinitionsChanged();
    constraint_defs_.LoadFromStream(stream);
  }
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
  void DefinitionsChanged();

  TQVXConstraintDefs constraint_defs_;
  // CursorConstraintDefs' copy; nullptr until a cursor asks for it. The mutex guards the pointer
  // only: the copy itself is never changed once made.
  mutable std::mutex cursor_constraint_defs_mutex_;
  mutable std::shared_ptr<const TQVXConstraintDefs> cursor_constraint_defs_;
  TQVXTableServices* table_data_;
};

}  // namespace qvx
