#pragma once
// The engine's side of the query benchmarks: a new disk "ShipData" file in the run's folder,
// opened with the SQL engine's hooks and the query nodes under invariant format settings.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/sqlite_peer.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/query/query_component.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_hooks.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace korvex_bench {

class EngineShipData {
 public:
  explicit EngineShipData(const std::string& file_name) : settings_(rtl::FormatSettings::Invariant()) {
    qvx::InstallSqlEngineHooks(hooks_);
    qvx::InstallQueryNodes(hooks_);
    globals_ = std::make_unique<qvx::TQVXEngineGlobals>(hooks_);
    db_ = std::make_unique<qvx::TQVXDatabase>();
    db_->SetDatabaseName("ShipData");
    db_->SetDatabaseFileName(BenchFolder() + "/" + file_name);
    std::filesystem::remove(db_->DatabaseFileName());
    db_->CreateDatabase();
    db_->Open();
  }
  ~EngineShipData() {
    db_.reset();
    globals_.reset();
  }
  EngineShipData(const EngineShipData&) = delete;
  EngineShipData& operator=(const EngineShipData&) = delete;

  qvx::TQVXDatabase& Database() { return *db_; }
  const qvx::TQVXEngineHooks& Hooks() const { return hooks_; }

  // Runs the text through a query of its own.
  void Run(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
  }

  // Opens the text and reads every column of every row, as a program shows them: the number of
  // rows.
  int64_t Select(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    int64_t rows = 0;
    for (query.First(); !query.Eof(); query.Next()) {
      for (int32_t i = 0; i < query.Fields().Count(); ++i)
        benchmark::DoNotOptimize(query.Fields()[i].AsString());
      ++rows;
    }
    return rows;
  }

 private:
  rtl::ScopedFormatSettings settings_;
  qvx::TQVXEngineHooks hooks_;
  std::unique_ptr<qvx::TQVXEngineGlobals> globals_;
  std::unique_ptr<qvx::TQVXDatabase> db_;
};

}  // namespace korvex_bench
