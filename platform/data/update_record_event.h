#pragma once
// The update-record event of the data-set layer: a provider that applies a batch of changed rows
// (the delta) to a data set offers each row to the data set's handler first. The handler writes
// the row its own way and answers how it went through the action: uaApplied when the row is
// done, uaSkip to leave it, uaFail (the starting value) or uaAbort when it could not, uaRetry to
// be asked again.

#include <functional>

namespace data {

class TDataSet;

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

// (the delta standing on the row, what kind of change it is, the answer)
using TUpdateRecordEvent = std::function<void(TDataSet&, TUpdateKind, TUpdateAction&)>;

}  // namespace data
