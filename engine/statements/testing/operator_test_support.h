#pragma once
// Test support of the relational operators: tables of the MEMORY database, the TEMP database or a
// database file ("Fleet"), filled from rows of cells, the same tables in an SQLite database, and
// the rows an operator delivers or SQLite answers, as text ("NULL", integers, floats with 15
// digits, texts) joined by '|'.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/components/testing/scripted_engine_dialogs.h"
#include "engine/executor/ao.h"
#include "engine/executor/ao_table.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/statements/query_nodes.h"
#include "engine/statements/testing/aggregate_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/table/engine_hooks.h"
#include "platform/data/field_types.h"

namespace qvx::testing {

enum class FleetStore { kMemory, kTemp, kDisk };

inline const char* FleetStoreName(FleetStore store) {
  switch (store) {
    case FleetStore::kMemory:
      return "MEMORY";
    case FleetStore::kTemp:
      return "TEMP";
    default:
      return "Fleet";
  }
}

struct FleetColumn {
  const char* name;
  data::TFieldType type;
  int32_t size = 0;
};

using FleetRow = std::vector<AggregateCell>;

// A chain of four tables, each linked to the one before by its ...ID column: vessels, their
// engine rooms, the oil samples of each room and the audits of each sample.
inline const std::vector<FleetColumn> kVesselColumns = {{"ID", data::ftInteger},
                                                        {"VesselName", data::ftString, 20}};
inline const std::vector<FleetColumn> kEngineRoomColumns = {{"ID", data::ftInteger},
                                                            {"VesselID", data::ftInteger}};
inline const std::vector<FleetColumn> kOilSampleColumns = {{"ID", data::ftInteger},
                                                           {"EngineRoomID", data::ftInteger}};
inline const std::vector<FleetColumn> kAuditColumns = {{"ID", data::ftInteger},
                                                       {"OilSampleID", data::ftInteger}};

// Iron readings of eight samples over three engines, with a null reading and a null unit: the
// table the single-table and grouping tests share.
inline const std::vector<FleetColumn>& ReadingColumns() {
  static const std::vector<FleetColumn> columns = {
      {"ReadingID", data::ftInteger}, {"EngineID", data::ftInteger}, {"Port", data::ftString, 20},
      {"Iron", data::ftFloat},        {"UnitNo", data::ftInteger},
  };
  return columns;
}

inline std::vector<FleetRow> ReadingRows() {
  return {
      {int64_t{1}, int64_t{3}, std::string("rotterdam"), 12.5, int64_t{1}},
      {int64_t{2}, int64_t{1}, std::string("singapore"), 40.0, int64_t{2}},
      {int64_t{3}, int64_t{3}, std::string("rotterdam"), {}, int64_t{1}},
      {int64_t{4}, int64_t{2}, std::string("houston"), 7.25, {}},
      {int64_t{5}, int64_t{1}, std::string("singapore"), 12.5, int64_t{2}},
      {int64_t{6}, int64_t{2}, std::string("antwerp"), 33.0, int64_t{3}},
      {int64_t{7}, int64_t{3}, std::string("houston"), 7.25, int64_t{1}},
      {int64_t{8}, int64_t{1}, std::string("rotterdam"), 19.0, int64_t{4}},
  };
}

inline std::string RowText(const std::vector<std::string>& cells) {
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) text += (i ? "|" : "") + cells[i];
  return text;
}

// A field list of one column, as join keys and group columns are given.
inline TQVXFields OneColumn(const std::string& table_name, const std::string& field_name) {
  TQVXFields fields;
  TQVXSelectListItem item;
  item.TableName = table_name;
  item.FieldName = field_name;
  fields.Add(std::move(item));
  return fields;
}

// The engine of a test, a database file "Fleet", and an SQLite database holding the same tables.
class OperatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSqlEngineHooks(hooks_);
    InstallQueryNodes(hooks_);
    hooks_.Dialogs = &dialogs_;
    globals_ = std::make_unique<TQVXEngineGlobals>(hooks_, nullptr);
    fleet_db_ = std::make_unique<TQVXDatabase>();
    fleet_db_->SetName("FleetDB");
    fleet_db_->SetDatabaseName("Fleet");
    fleet_db_->SetDatabaseFileName(folder_.File("Fleet.qvx"));
    fleet_db_->CreateDatabase();
    fleet_db_->Open();
    ASSERT_EQ(sqlite3_open(":memory:", &oracle_), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(oracle_);
    fleet_db_.reset();
    globals_.reset();
  }

  // Adds an index to table_name in store (SQLite plans its own).
  static void AddFleetIndex(FleetStore store, const std::string& table_name, const std::string& index_name,
                            const std::string& fields, data::TIndexOptions options = {}) {
    TQVXTable table;
    table.SetDatabaseName(FleetStoreName(store));
    table.SetTableName(table_name);
    table.AddIndex(index_name, fields, options);
  }

  // Creates table_name in store and in SQLite with the rows.
  void CreateFleetTable(FleetStore store, const std::string& table_name,
                        const std::vector<FleetColumn>& columns, const std::vector<FleetRow>& rows) {
    TQVXTable table;
    table.SetDatabaseName(FleetStoreName(store));
    table.SetTableName(table_name);
    std::string sql = "CREATE TABLE " + table_name + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
      table.FieldDefs().Add(columns[i].name, columns[i].type, columns[i].size);
      const bool text = columns[i].type == data::ftString;
      const bool real = columns[i].type == data::ftFloat;
      sql += std::string(i ? ", " : "") + columns[i].name + (text ? " TEXT" : real ? " REAL" : " INTEGER");
    }
    Exec(sql + ")");
    table.CreateTable();
    table.Open();
    for (const FleetRow& row : rows) {
      table.Append();
      std::string values;
      for (size_t i = 0; i < row.size(); ++i) {
        data::TField& field = table.Fields()[static_cast<int32_t>(i)];
        values += i ? ", " : "";
        if (const auto* number = std::get_if<int64_t>(&row[i])) {
          field.SetAsLargeInt(*number);
          values += std::to_string(*number);
        } else if (const auto* real = std::get_if<double>(&row[i])) {
          field.SetAsFloat(*real);
          char text[40];
          std::snprintf(text, sizeof text, "%.17g", *real);
          values += text;
        } else if (const auto* text = std::get_if<std::string>(&row[i])) {
          field.SetAsString(*text);
          values += "'" + *text + "'";
        } else {
          values += "NULL";
        }
      }
      table.Post();
      Exec("INSERT INTO " + table_name + " VALUES (" + values + ")");
    }
    table.Close();
  }

  // A base-table operator over table_name of store.
  std::unique_ptr<TQVXAO> Scan(FleetStore store, const std::string& table_name,
                               const std::string& alias = "") {
    auto table = std::make_unique<TQVXTable>();
    table->SetDatabaseName(FleetStoreName(store));
    table->SetTableName(table_name);
    return std::make_unique<TQVXAOTable>(table_name, alias, nullptr, std::move(table));
  }

  // A select-list item naming a column, or computing text (parsed as a value expression).
  static TQVXSelectListItem Column(const std::string& table_name, const std::string& field_name,
                                   const std::string& alias = "") {
    TQVXSelectListItem item;
    item.TableName = table_name;
    item.FieldName = field_name;
    item.Alias = alias;
    return item;
  }
  TQVXSelectListItem Computed(const std::string& text, const std::string& alias = "") const {
    TQVXSelectListItem item;
    item.IsExpression = true;
    item.Expression = ParseValueText(text);
    item.Alias = alias;
    return item;
  }
  // Expressions parse with the test's engine context, which builds the aggregate nodes.
  std::unique_ptr<TQVXExpression> ParseValueText(const std::string& text) const {
    auto expression = std::make_unique<TQVXExpression>();
    expression->SetEngineHooks(&hooks_);
    TQVXLexer lexer(text, nullptr);
    lexer.NextCommand();
    expression->ParseValue(lexer);
    return expression;
  }
  std::unique_ptr<TQVXExpression> ParseConditionText(const std::string& text) const {
    auto expression = std::make_unique<TQVXExpression>();
    expression->SetEngineHooks(&hooks_);
    TQVXLexer lexer(text, nullptr);
    lexer.NextCommand();
    expression->ParseCondition(lexer);
    return expression;
  }

  // The rows of an opened operator: its visible columns (every column that is not hidden when
  // none were chosen).
  static std::vector<std::string> Rows(TQVXAO& op) {
    std::vector<int32_t> columns;
    for (int32_t i = 0; i < op.VisibleColumns().Count(); ++i) columns.push_back(op.VisibleColumns()[i]);
    if (columns.empty()) {
      for (int32_t i = 0; i < op.LinkCount(); ++i)
        if (!op.Link(i).Hidden) columns.push_back(i);
    }
    std::vector<std::string> rows;
    TQVXVariant value;
    for (op.First(); !op.Eof(); op.Next()) {
      std::vector<std::string> cells;
      for (int32_t column : columns) {
        op.GetFieldValue(value, column, false);
        cells.push_back(AggregateText(&value));
      }
      rows.push_back(RowText(cells));
    }
    return rows;
  }

  std::vector<std::string> OracleRows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(oracle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(oracle_) << " in " << sql;
      return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> cells;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) cells.push_back(OracleCell(statement, i));
      rows.push_back(RowText(cells));
    }
    sqlite3_finalize(statement);
    return rows;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  void Exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(oracle_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(oracle_);
  }

  TempFolder folder_;
  TScriptedEngineDialogs dialogs_;
  TQVXEngineHooks hooks_;
  std::unique_ptr<TQVXEngineGlobals> globals_;
  std::unique_ptr<TQVXDatabase> fleet_db_;
  sqlite3* oracle_ = nullptr;

 private:
  static std::string OracleCell(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_NULL:
        return "NULL";
      case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(statement, column));
      case SQLITE_FLOAT: {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(statement, column));
        return text;
      }
      default:
        return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    }
  }
};

}  // namespace qvx::testing
