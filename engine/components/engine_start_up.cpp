// TQVXEngineGlobals (declared in engine_globals.h): starting the engine and stopping it, the
// current instance, its dialogs, default session and session component manager.

#include <atomic>

#include "engine/components/engine_dialogs.h"
#include "engine/components/engine_globals.h"
#include "engine/components/session_component.h"
#include "engine/components/session_component_manager.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node_system.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_cursor.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// The single registration of the current engine globals. It is atomic, so the constructor's
// compare-exchange lets only one object take it, and Current and Started read it with one load.
std::atomic<TQVXEngineGlobals*> current_globals{nullptr};

// A table opened read-only for LASTAUTOINC.
class TAutoincTable final : public TQVXAutoincTable {
 public:
  // The table is opened here, in the constructor, so a missing table or field surfaces as an
  // exception from the opener's Open call.
  TAutoincTable(const std::string& database_name, const std::string& table_name,
                const std::string& field_name, bool in_memory) {
    // An in-memory table is always looked up in the "MEMORY" database, whatever database name the
    // caller passed.
    table_.SetDatabaseName(in_memory ? std::string("MEMORY") : database_name);
    table_.SetTableName(table_name);
    table_.SetReadOnly(true);
    table_.Open();
    data::TField* field = table_.FindField(field_name);
    // If this throws, the already constructed table_ member is destroyed along with the partly
    // built object.
    if (field == nullptr) throw EQVXException(30337, "Field '%s' not found", {field_name});
    // Each later GetLastAutoincValue call passes this stored index to the table instead of looking
    // the name up again.
    field_index_ = field->Index();
    // The type is read from the cursor's visible field definitions at the same index that
    // FindField gave.
    field_type_ = table_.Cursor()->VisibleFieldDefs().GetFieldDef(field_index_)->FieldType();
  }
  TQVXFieldType FieldType() const override { return field_type_; }
  int64_t GetLastAutoincValue() override { return table_.GetLastAutoincValue(field_index_); }

 private:
  TQVXTable table_;
  int32_t field_index_ = 0;
  TQVXFieldType field_type_ = qftNone;
};

}  // namespace

// Every LASTAUTOINC request gets a freshly opened TAutoincTable, which the caller owns through the
// returned unique_ptr.
class TQVXEngineGlobals::TAutoincTableOpener final : public TQVXAutoincTableOpener {
 public:
  std::unique_ptr<TQVXAutoincTable> Open(const std::string& database_name, const std::string& table_name,
                                         const std::string& field_name, bool in_memory) override {
    return std::make_unique<TAutoincTable>(database_name, table_name, field_name, in_memory);
  }
};

// hooks_ is a member copy, so filling in the opener below changes only this object's context, not
// the caller's.
TQVXEngineGlobals::TQVXEngineGlobals(const TQVXEngineHooks& hooks, rtl::FileSystem* file_system)
    : hooks_(hooks) {
  TQVXEngineGlobals* expected = nullptr;
  // The pointer is stored only while no object is current; otherwise the constructor throws before
  // it makes anything.
  if (!current_globals.compare_exchange_strong(expected, this)) {
    throw rtl::Exception("The engine is started already");
  }
  // A constructor that fails gets no destructor: the lists it made and its registration go here.
  rtl::ScopeGuard undo_start([&] {
    // Sessions are freed before the database list, in the same order as in the destructor.
    sessions_.reset();
    database_list_.reset();
    // Clearing the registration lets a later object start after this one failed.
    current_globals = nullptr;
  });
  silent_dialogs_ = std::make_unique<TQVXSilentDialogs>();
  autoinc_opener_ = std::make_unique<TAutoincTableOpener>();
  // The context points at this object's own opener only when the caller named none; that opener
  // lives exactly as long as this object.
  if (hooks_.AutoincTableOpener == nullptr) hooks_.AutoincTableOpener = autoinc_opener_.get();
  database_list_ = file_system != nullptr ? MakeDatabaseDataList(*file_system) : MakeDatabaseDataList();
  sessions_ = std::make_unique<TQVXSessionList>();
  // Creating the default session comes after both lists exist; if it throws, the guard frees them.
  sessions_->CreateDefaultSession();
  // Construction has succeeded, so the guard must not undo it.
  undo_start.Dismiss();
}

TQVXEngineGlobals::~TQVXEngineGlobals() {
  // The session list first: deactivating the sessions closes their databases while the shared
  // database list still holds their data.
  sessions_.reset();
  database_list_.reset();
  // Cleared last, so Current still finds this object while the sessions and the database list are
  // torn down.
  current_globals = nullptr;
}

TQVXEngineGlobals& TQVXEngineGlobals::Current() {
  TQVXEngineGlobals* globals = current_globals;
  if (globals == nullptr) throw rtl::Exception("The engine is not started");
  return *globals;
}

bool TQVXEngineGlobals::Started() {
  return current_globals != nullptr;
}

TQVXEngineDialogs& TQVXEngineGlobals::Dialogs() const {
  // Caller-supplied dialogs take precedence; otherwise the silent ones made in the constructor are
  // used.
  return hooks_.Dialogs != nullptr ? *hooks_.Dialogs : *silent_dialogs_;
}

TQVXSession& TQVXEngineGlobals::DefaultSession() const {
  // Relies on the default session that the constructor created.
  return *sessions_->DefaultSession();
}

TQVXSessionComponentManager& TQVXEngineGlobals::MakeSessionComponentManager() {
  // Any manager held before is destroyed by the assignment.
  session_component_manager_ = std::make_unique<TQVXSessionComponentManager>();
  return *session_component_manager_;
}

void TQVXEngineGlobals::FreeSessionComponentManager() {
  session_component_manager_.reset();
}

TQVXSession& DefaultSession() {
  // Throws "The engine is not started" through Current when no globals object exists.
  return TQVXEngineGlobals::Current().DefaultSession();
}

}  // namespace qvx
