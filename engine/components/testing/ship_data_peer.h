#pragma once
// The other process of a two-process test on the multi-user "ShipData" file: its own engine
// globals, the database opened on the file and its MeasuredData table.

#include <string>

#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/storage/table_lock_type.h"
#include "engine/table/engine_hooks.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {

struct TShipDataPeer {
  TShipDataPeer(const TQVXEngineHooks& hooks, rtl::FileSystem* file_system, const std::string& path)
      : globals(hooks, file_system) {
    db.SetDatabaseName("ShipData");
    db.SetDatabaseFileName(path);
    db.SetMultiUser(true);
    db.Open();
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.Open();
  }

  // The write lock of MeasuredData, tried once; false when the other process holds the table.
  bool LockMeasured() { return measured.Cursor()->LockTable(ltWrite, 1, 1, false); }
  void UnlockMeasured() { measured.Cursor()->UnlockTable(ltWrite, false); }

  TQVXEngineGlobals globals;
  TQVXDatabase db;
  TQVXTable measured;
};

}  // namespace qvx::testing
