#include "app/vessel/write_refusal.h"

#include "engine/components/database_component.h"
#include "engine/components/engine_error.h"

namespace app::vessel {

TWriteRefusal RefusalOf(const std::exception& error, const qvx::TQVXDatabase& database) {
  TWriteRefusal refusal;
  refusal.Message = error.what();
  // A read-only file refuses whatever the write was: that is its cause, not the key.
  if (database.ReadOnly()) {
    refusal.Reason = TWriteRefusal::TReason::ReadOnlyFile;
  } else if (qvx::IsKeyViolation(error)) {
    refusal.Reason = TWriteRefusal::TReason::DuplicateKey;
  }
  return refusal;
}

}  // namespace app::vessel
