#pragma once
// The six tables of a vessel database as the program creates them on a first start: their
// columns in their stored order with their types and sizes, and their named indexes.
//
// Types: AUTOINC keys; INTEGER identifiers, counts and unit numbers; FLOAT numbers; DATE dates;
// MEMO for the remarks; VARCHAR texts, whose size is also the most an edit of the column takes.
// Cylinder keeps the column order EngineID, ProductID, UnitNo, TestUnit (rows are inserted with a
// VALUES list and no column list), and ShipEngine starts EngineID, EngineDesignation, EngineMake,
// EngineType, ProductID, NoOfCylinders (the engine grid shows columns by position). No index name
// contains "TEMPORARY", since a table copy leaves such indexes out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app {

enum class TShipColumnType { AutoInc, Integer, Float, Date, Memo, VarChar };

struct TShipColumn {
  std::string_view Name;
  TShipColumnType Type;
  // Bytes of a VARCHAR column; 0 for the other types.
  int32_t Size = 0;
};

enum class TShipIndexKind { Primary, Unique, Plain };

struct TShipIndex {
  std::string_view Name;
  TShipIndexKind Kind;
  // Column names joined by ", ".
  std::string_view Columns;
};

struct TShipTable {
  std::string_view Name;
  std::span<const TShipColumn> Columns;
  std::span<const TShipIndex> Indexes;
};

// The six tables in the order a backup copies them (kVesselTables).
std::span<const TShipTable> ShipTables();
// The table of that name (letter case ignored); nullptr when there is none.
const TShipTable* FindShipTable(std::string_view table_name);
// The size of a VARCHAR column (the most its edit takes); 0 for another column or an unknown name.
int32_t ShipColumnSize(std::string_view table_name, std::string_view column_name);

// "CREATE TABLE <name> (<columns>, <indexes>)" for the table.
std::string CreateTableStatement(const TShipTable& table);

}  // namespace app
