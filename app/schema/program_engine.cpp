/*
 * Fills the engine hooks with the SQL and query-node handlers and the dialogs before the engine
 * globals are built from them. The constructor's order of steps guarantees this.
 */
#include "app/schema/program_engine.h"

#include "engine/components/engine_globals.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/statements/query_nodes.h"

namespace app {

TProgramEngine::TProgramEngine(qvx::TQVXEngineDialogs* dialogs, rtl::FileSystem* file_system) {
  qvx::InstallSqlEngineHooks(hooks_);
  qvx::InstallQueryNodes(hooks_);
  hooks_.Dialogs = dialogs;
  globals_ = std::make_unique<qvx::TQVXEngineGlobals>(hooks_, file_system);
}

TProgramEngine::~TProgramEngine() = default;

}  // namespace app
