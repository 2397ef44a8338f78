#pragma once
// The repair of a damaged database file, as the disk-file fuzz target runs it after its reads:
// the database component copies every readable row into a fresh file that takes the damaged
// one's place. Either an error of the engine or the data-set layer ends it, or the repaired
// file must read through without one.

#include <string>

#include "engine/components/database_component.h"
#include "engine/components/engine_dialogs.h"
#include "engine/components/engine_globals.h"
#include "engine/disk/testing/disk_file_fuzz_support.h"
#include "engine/sql/sql_engine_hooks.h"
#include "engine/table/engine_hooks.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/testing/test_file_system.h"

namespace korvex_fuzz {

// True when the repair ended with an error, or when it gave a file that reads without errors.
inline bool RepairGivesAnErrorOrASoundFile(rtl::TestFileSystem& file_system,
                                           const qvx::testing::DiskFileOptions& options, size_t size_bound) {
  qvx::TQVXEngineHooks hooks;
  qvx::InstallSqlEngineHooks(hooks);
  qvx::TQVXSilentDialogs dialogs;
  hooks.Dialogs = &dialogs;
  bool repaired = false;
  {
    qvx::TQVXEngineGlobals globals(hooks, &file_system);
    qvx::TQVXDatabase database;
    database.SetDatabaseName("FuzzedRepair");
    database.SetDatabaseFileName(qvx::testing::kFuzzedDatabasePath);
    database.SetSilentMode(true);
    database.SetPassword(options.Password().Password);
    database.SetEncryptionAlgorithm(options.Password().EncryptionAlgorithm);
    std::string log;
    try {
      database.RepairDatabase(log);
      repaired = file_system.FileExists(std::string(qvx::testing::kFuzzedDatabasePath) + ".bak");
    } catch (const rtl::Exception&) {
      // The engine's and the data-set layer's errors: a file past repairing says so.
    }
  }
  if (!repaired) return true;
  const qvx::testing::DiskFileReadSummary summary =
      qvx::testing::ReadWholeDatabase(file_system, options, size_bound);
  return !summary.endless_walk && summary.engine_errors == 0;
}

}  // namespace korvex_fuzz
