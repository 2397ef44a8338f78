// The provider's side of the data set: a provider applying a batch of changed rows offers each
// one to the data set's OnUpdateRecord handler before it writes the row itself.

#include "engine/components/data_set_component.h"

namespace qvx {

bool TQVXDataSet::PSUpdateRecord(data::TUpdateKind kind, data::TDataSet& delta) {
  if (!on_update_record_) return false;
  // A handler that leaves the action alone has not applied the row.
  data::TUpdateAction action = data::uaFail;
  on_update_record_(delta, kind, action);
  return action == data::uaApplied;
}

}  // namespace qvx
