#pragma once
// The vessel database of a dialog test: the program's engine, a new vessel database file with the
// six tables in a folder of its own, and "ShipDB" open on it as "ShipData". Rows go in through
// SQL; a table's rows come back through a table component, each as its fields' texts joined by
// "|", so that a check reads what the file holds without the dialogs' own statements.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/test_application.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app::testing {

class VesselDatabaseFixture : public ::testing::Test {
 protected:
  VesselDatabaseFixture() {
    std::filesystem::create_directories(DataFolder());
    CreateVesselDatabase(ShipDataFile());
    ship_db_.SetName("ShipDB");
    ship_db_.SetDatabaseName("ShipData");
    ship_db_.SetDatabaseFileName(ShipDataFile().string());
    ship_db_.Open();
  }

  std::filesystem::path DataFolder() const { return std::filesystem::path(folder_.Path()) / "Data"; }
  std::filesystem::path ShipDataFile() const { return DataFolder() / "ShipData.qvx"; }

  void Exec(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
  }

  // The named fields of every row of the table, in the table's natural order.
  std::vector<std::string> TableRows(const std::string& table_name, const std::vector<std::string>& fields,
                                     const std::string& database_name = "ShipData") {
    qvx::TQVXTable table;
    table.SetDatabaseName(database_name);
    table.SetTableName(table_name);
    table.Open();
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += "|";
        row += table.FieldByName(fields[i]).AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Three oils: KORVEX CL 70 (1), AXENOR S6 (2), TERN SPECIAL HT 100 (3).
  void AddOils() {
    for (const char* name : {"KORVEX CL 70", "AXENOR S6", "TERN SPECIAL HT 100"})
      Exec(std::string("INSERT INTO Lubricant (ProductName) VALUES ('") + name + "')");
  }

  QApplication& application_ = TestApplication();
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  rtl::testing::TempFolder folder_{"korvex-dialogs-"};
  TProgramEngine engine_;
  qvx::TQVXDatabase ship_db_;
  TScriptedPrompts prompts_;
};

}  // namespace app::testing
