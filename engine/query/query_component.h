#pragma once
// TQVXQuery: the data set that runs SQL text against a database. The text and its parameters go
// to the SQL processor (TQVXLocalSQLProcessor), which runs the statements one after the other;
// ExecSQL runs the text for its effect and counts the rows it changed (RowsAffected: -1 before
// any run). The query is prepared exactly while it holds a processor; a change of the SQL text
// closes and unprepares it. TQVXQueryDataLink runs the query again with the parameters of
// another data set's current row.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/data_set_component.h"
#include "engine/statements/sql_processor.h"
#include "platform/data/data_link.h"
#include "platform/data/params.h"

namespace qvx {

class TQVXQuery;

class TQVXLocalSQLProcessor final : public TQVXSQLProcessor {
 public:
  using TQVXSQLProcessor::TQVXSQLProcessor;
};

class TQVXQueryDataLink final : public data::TDetailDataLink {
 public:
  explicit TQVXQueryDataLink(TQVXQuery& query) : query_(query) {}
  data::TDataSet* GetDetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(data::TField* field) override;

 private:
  TQVXQuery& query_;
};

class TQVXQuery : public TQVXDataSet {
 public:
  explicit TQVXQuery(data::TComponent* owner = nullptr);
  ~TQVXQuery() override;

  const std::string& SQL() const { return sql_; }
  // A different text (letter case counts) closes and unprepares the query first.
  void SetSQL(const std::string& text);
  data::TParams& Params() { return params_; }
  // Values copied by parameter name.
  void SetParams(const data::TParams& value) { params_.AssignValues(value); }
  bool ParamCheck() const { return param_check_; }
  void SetParamCheck(bool value) { param_check_ = value; }
  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool value) { request_live_ = value; }
  data::TDataSource* DataSource() const { return data_link_.DataSource(); }
  // "Circular datalinks are not allowed" when the source's data set links back to this query.
  void SetDataSource(data::TDataSource* source);
  data::TDataSource* GetDataSource() const override { return data_link_.DataSource(); }

  // The text as the SQL lexer reads it (after the parameter scan).
  const std::string& ProcessorText() const { return processor_text_; }
  bool Prepared() const { return processor_ != nullptr; }
  // A query prepared so keeps its database and its statement (tokens and parsed form) when it
  // closes, until it is unprepared; a query that a run prepared gives them back at its close.
  void Prepare() { SetPrepared(true); }
  void Unprepare() { SetPrepared(false); }
  void SetPrepared(bool value);
  void ExecSQL();
  // While prepared the processor's count of the rows changed so far; otherwise the saved count.
  int64_t RowsAffected() const;
  TQVXLocalSQLProcessor* Processor() const { return processor_.get(); }

  void Disconnect() override;
  bool IsQuery() const override { return true; }
  void SetDatabaseUseFlag(int flag, bool value) override;
  // Runs the query again with the master's current row.
  void RefreshParams();

 protected:
  std::unique_ptr<TQVXLocalCursor> CreateCursor() override;
  // A reader of a result table that the kept tree fills again at the next run is parked with the
  // table (TakeParkedResultReader); any other goes.
  void DestroyCursor() override;
  void InternalRefresh() override;

 private:
  void SQLChanged();
  // Makes the processor of the text (the query is not prepared yet).
  void MakeProcessor();
  // Runs the text; with want_cursor the last statement's cursor, else nullptr.
  TQVXLocalCursor* RunQuery(bool want_cursor);
  void SetParamsFromMaster();
  void PassParamsToProcessor();

  std::string sql_;
  data::TParams params_;
  std::string processor_text_;
  TQVXQueryDataLink data_link_;
  // The tokens of the text as the last processor cut them, and its parsed form: the next
  // processor of the same text takes them over instead of cutting and parsing the text again
  // (a query closes and opens again with new parameter values).
  TQVXParsedText kept_text_;
  std::unique_ptr<TQVXLocalSQLProcessor> processor_;
  int64_t saved_rows_affected_ = -1;
  bool request_live_ = false;
  bool param_check_ = true;
  bool no_result_ = true;
  // The database-use flags as this query set them (the data set keeps its own copy private).
  std::bitset<16> flag_set_;
};

}  // namespace qvx
