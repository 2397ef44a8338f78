#pragma once
// Test support of the SQL statements on the vessel database: a statement run through a query of
// its own on "ShipData", and the native and message of the error a call raises.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "platform/data/field.h"

namespace qvx::testing {

// A field of a number type: its value reads as SQLite's number, not as text.
inline bool IsNumberField(const data::TField& field) {
  switch (field.DataType()) {
    case data::ftSmallint:
    case data::ftInteger:
    case data::ftWord:
    case data::ftFloat:
    case data::ftCurrency:
    case data::ftBCD:
    case data::ftAutoInc:
    case data::ftLargeint:
      return true;
    default:
      return false;
  }
}

// A cell as the SQLite side of the fixtures writes it: NULL, integers plainly, floats with 15
// digits, texts as they are.
inline std::string SqliteStyleCell(const data::TField& field) {
  if (field.IsNull()) return "NULL";
  if (!IsNumberField(field)) return field.AsString();
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", field.AsFloat());
  return text;
}

// The plan text of a query on "ShipData" once every row of it was read, as the engine's options
// stand then.
inline std::string PlanOnceRead(const std::string& text) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(text);
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
  }
  return PlanText(query);
}

// The query's current row, every column as text joined by "|".
inline std::string RowText(TQVXQuery& query) {
  std::string row;
  for (int32_t i = 0; i < query.Fields().Count(); ++i)
    row += (i > 0 ? "|" : "") + query.Fields()[i].AsString();
  return row;
}

// The open query's rows from its first, each as RowText gives it.
inline std::vector<std::string> RowTexts(TQVXQuery& query) {
  std::vector<std::string> rows;
  for (query.First(); !query.Eof(); query.Next()) rows.push_back(RowText(query));
  return rows;
}

// The native and message of the error a call raised; native 0 when it raised none, -1 when the
// error was not the engine's own.
struct TSqlFailure {
  int32_t native = 0;
  std::string message;
};

inline TSqlFailure SqlFailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EQVXException& error) {
    return {error.NativeError(), error.what()};
  } catch (const std::exception& error) {
    return {-1, error.what()};
  }
  return {};
}

// Runs the text through a query of its own on "ShipData"; the rows it affected.
inline int64_t RunShipDataSql(const std::string& text) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(text);
  query.ExecSQL();
  return query.RowsAffected();
}

}  // namespace qvx::testing
