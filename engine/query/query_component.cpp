#include "engine/query/query_component.h"

#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/expressions/sql_params.h"
#include "engine/query/result_cursor.h"
#include "engine/table/engine_options.h"
#include "engine/values/qvx_variant.h"
#include "platform/data/controls_disabled.h"
#include "platform/data/data_source.h"
#include "platform/data/database_error.h"
#include "platform/data/field.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// A colon between double quotes is text, not a parameter marker: it is hidden from the
// parameter scan and put back afterwards.
constexpr std::string_view kQuotedColon = "\":\"";
constexpr std::string_view kCutColon = "<cut colon>";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void CopyParamValue(const data::TParam& param, TQVXSQLParam& target) {
  if (param.IsNull()) {
    target.SetNull();
    return;
  }
  switch (param.DataType()) {
    case data::ftUnknown:
      break;  // an untyped parameter gives no value
    case data::ftDate:
    case data::ftTime:
    case data::ftDateTime:
    case data::ftTimeStamp:
      target.SetAsDateTime(param.AsDateTime());
      break;
    default:
      target.SetAsVariant(param.Value());
      break;
  }
}

}  // namespace

// ---- TQVXQueryDataLink ----

data::TDataSet* TQVXQueryDataLink::GetDetailDataSet() const {
  return &query_;
}

void TQVXQueryDataLink::ActiveChanged() {
  if (query_.Active()) query_.RefreshParams();
}

void TQVXQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

void TQVXQueryDataLink::RecordChanged(data::TField* field) {
  if (field == nullptr && query_.Active()) query_.RefreshParams();
}

// ---- TQVXQuery ----

TQVXQuery::TQVXQuery(data::TComponent* owner) : TQVXDataSet(owner), data_link_(*this) {
  // No one alters a query's result columns: its definitions for restructuring are made when a
  // copy or a reader asks for them, not at every open (a query is opened once for each text).
  SetFieldDefinitionsOnDemand(true);
}

TQVXQuery::~TQVXQuery() {
  try {
    Disconnect();
  } catch (...) {  // a destructor never throws
  }
}

void TQVXQuery::SetSQL(const std::string& text) {
  if (text == sql_) return;
  Disconnect();
  sql_ = text;
  SQLChanged();
}

void TQVXQuery::SQLChanged() {
  Disconnect();
  kept_text_ = TQVXParsedText();
  if (param_check_) {
    data::TParams scanned;
    const std::string hidden = ReplaceAll(sql_, kQuotedColon, kCutColon);
    processor_text_ = ReplaceAll(scanned.ParseSQL(hidden, true), kCutColon, kQuotedColon);
    scanned.AssignValues(params_);
    params_.Clear();
    params_.Assign(scanned);
  } else {
    processor_text_ = sql_;
  }
  DataEvent(data::dePropertyChange);
}

void TQVXQuery::SetDataSource(data::TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source))
    data::DatabaseError("Circular datalinks are not allowed", this);
  data_link_.SetDataSource(source);
}

void TQVXQuery::SetPrepared(bool value) {
  if (Cursor() != nullptr) {
    if (value) throw EQVXException(30141, "Cannot perform this operation on an open dataset");
  }
  // The result cursor reads the statement's table: it closes before the statement goes.
  if (!value && Cursor() != nullptr) Close();
  if (value) {
    if (!Prepared()) {
      if (processor_text_.size() < 2) throw EQVXException(30142, "No SQL statement available");
      // The database first: a name it cannot open leaves the query unprepared.
      SetDatabaseUseFlag(dufPreparedQuery, true);
      MakeProcessor();
    } else {
      SetDatabaseUseFlag(dufPreparedQuery, true);
    }
    // Prepared by its user, the query is run again with new parameter values: what a run builds
    // may serve the next, its fields among it.
    processor_->SetRunsAgain(true);
    SetKeepsFieldsBetweenOpens(true);
    return;
  }
  if (!Prepared()) return;
  if (no_result_) saved_rows_affected_ = processor_->RowsAffected();
  kept_text_ = processor_->TakeParsedText();
  processor_.reset();
  SetKeepsFieldsBetweenOpens(false);
  flag_set_.reset(static_cast<size_t>(dufPreparedQuery));
  TQVXDataSet::SetDatabaseUseFlag(dufPreparedQuery, false);
}

void TQVXQuery::MakeProcessor() {
  saved_rows_affected_ = -1;
  no_result_ = true;
  if (processor_text_.size() < 2) throw EQVXException(30142, "No SQL statement available");
  auto processor = std::make_unique<TQVXLocalSQLProcessor>(*this);
  processor->SetRequestLive(request_live_);
  processor->SetInMemory(InMemory());
  processor->SetSQL(processor_text_);
  processor->AdoptParsedText(std::move(kept_text_));
  processor_ = std::move(processor);
}

int64_t TQVXQuery::RowsAffected() const {
  return processor_ != nullptr ? processor_->RowsAffected() : saved_rows_affected_;
}

void TQVXQuery::Disconnect() {
  Close();
  Unprepare();
  TQVXDataSet::SetDatabaseUseFlag(dufPreparedQuery, false);
}

void TQVXQuery::SetDatabaseUseFlag(int flag, bool value) {
  // A query that no longer uses its database gives its processor up (and saves its count); a
  // query prepared by its user keeps it, and lets only the run's statement go.
  if (!value && Prepared()) {
    bool other_flag = false;
    for (int other : {dufOpenCursor, dufPreparedQuery, dufExecutingQuery, dufTableChange, dufFieldDefs,
                      dufIndexDefs, dufProvider, dufTableRepair})
      if (other != flag && flag_set_.test(static_cast<size_t>(other))) other_flag = true;
    if (!other_flag) {
      Unprepare();
    } else if ((flag == dufOpenCursor || flag == dufExecutingQuery) &&
               flag_set_.test(static_cast<size_t>(flag)) &&
               flag_set_.test(static_cast<size_t>(dufPreparedQuery))) {
      processor_->ReleaseRun();
    }
  }
  if (value)
    flag_set_.set(static_cast<size_t>(flag));
  else
    flag_set_.reset(static_cast<size_t>(flag));
  TQVXDataSet::SetDatabaseUseFlag(flag, value);
}

void TQVXQuery::PassParamsToProcessor() {
  if (params_.Count() == 0) return;
  TQVXSQLParams& target = processor_->Params();
  // The engine's parameters of the last run serve again where they are as many, each cleared to
  // what a new one is: a query run again and again makes them once.
  const bool same_count = target.Count() == params_.Count();
  if (!same_count) target.Clear();
  for (int32_t i = 0; i < params_.Count(); ++i) {
    const data::TParam& param = params_[i];
    TQVXSQLParam& engine_param = same_count ? target.Items(i) : target.Add();
    if (same_count) engine_param.Clear();
    engine_param.SetName(param.Name());
    CopyParamValue(param, engine_param);
  }
}

TQVXLocalCursor* TQVXQuery::RunQuery(bool want_cursor) {
  if (sql_.empty()) throw EQVXException(20034, "No SQL statement available");
  if (!Prepared()) MakeProcessor();
  // The result table of the statement comes from, and goes back to, those the database keeps.
  processor_->SetResultTableKeeper(Database() != nullptr ? &Database()->ResultTables() : nullptr);
  // The tables a run reads stay open for the runs that follow, of this query or another.
  processor_->SetKeepsTables(true);
  if (DataSource() != nullptr) SetParamsFromMaster();
  PassParamsToProcessor();
  TQVXLocalCursor* cursor = nullptr;
  if (want_cursor) {
    cursor = processor_->ExecuteStatements();
    SetReadOnly(processor_->ReadOnlyResult() || (Database() != nullptr && Database()->ReadOnly()));
  } else {
    processor_->ExecSQL();
  }
  no_result_ = cursor == nullptr;
  return cursor;
}

void TQVXQuery::SetParamsFromMaster() {
  data::TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (int32_t i = 0; i < params_.Count(); ++i) {
    data::TParam& param = params_[i];
    if (param.Bound()) continue;
    param.AssignField(master->FieldByName(param.Name()));
    param.SetBound(false);
    if (param.IsNull()) param.SetDataType(data::ftInteger);
  }
}

std::unique_ptr<TQVXLocalCursor> TQVXQuery::CreateCursor() {
  TQVXDatabase* database = Database();
  const bool was_silent = database != nullptr && database->SilentMode();
  if (database != nullptr) database->SetSilentMode(true);
  rtl::ScopeGuard restore_silent([&] {
    if (database != nullptr) database->SetSilentMode(was_silent);
  });
  RunQuery(true);
  restore_silent.RunNow();
  // The statement keeps its result table; the data set owns a cursor of its own over it.
  TQVXLocalCursor* result = processor_->ResultCursor();
  if (result == nullptr) return nullptr;
  if (TQVXTable* table = processor_->KeptTreeResultTable(); table != nullptr && table->Cursor() == result) {
    if (std::unique_ptr<TQVXLocalCursor> reader = TakeParkedResultReader(*table, *result, ReadOnly()))
      return reader;
  }
  return OpenResultCursor(*result, ReadOnly());
}

void TQVXQuery::DestroyCursor() {
  TQVXLocalCursor* cursor = Cursor();
  TQVXTable* table = cursor != nullptr && cursor != SharedCursor() && processor_ != nullptr &&
                             EngineOptions().ResultReaderKept
                         ? processor_->KeptTreeResultTable()
                         : nullptr;
  if (table != nullptr && table->Cursor() != nullptr && table->Cursor()->TableData() == cursor->TableData() &&
      ResultReaderParks(*cursor)) {
    table->ParkReader(ReleaseCursor());
    return;
  }
  TQVXDataSet::DestroyCursor();
}

void TQVXQuery::InternalRefresh() {
  if (!Active()) return;
  Close();
  Open();
}

void TQVXQuery::RefreshParams() {
  data::TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
  if (master == nullptr || !master->Active() || master->State() == data::dsSetKey) return;
  data::TControlsDisabled controls(*this);
  Close();
  Open();
  controls.Enable();
}

void TQVXQuery::ExecSQL() {
  CheckInactive();
  SetDatabaseUseFlag(dufExecutingQuery, true);
  rtl::ScopeGuard clear_flag([&] { SetDatabaseUseFlag(dufExecutingQuery, false); });
  RunQuery(false);
  clear_flag.RunNow();
}

}  // namespace qvx
