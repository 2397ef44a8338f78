#pragma once
// The SQL layer's parts of the engine context: the default-value expression parser and the
// cursor filter-condition parser, installed with one call.

namespace qvx {

struct TQVXEngineHooks;

void InstallSqlEngineHooks(TQVXEngineHooks& hooks);

}  // namespace qvx
