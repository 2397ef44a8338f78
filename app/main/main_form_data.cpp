// The main window's work on the vessel database: opening it (building the default one on a first
// start), the vessel record, and the engine and sample lists.

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "app/drop_down_list.h"
#include "app/main/main_form.h"
#include "app/main/main_form_components.h"
#include "app/password_open.h"
#include "app/schema/vessel_database.h"
#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

constexpr const char* kEngineListStatement = "SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1";
constexpr const char* kSampleListStatement =
    "SELECT a.SampleID, b.EngineDesignation , a.DateSampled"
    " FROM SampleData a, ShipEngine b Where a.EngineID = b.EngineID "
    " ORDER BY a.DateSampled DESC";

constexpr const char* kSelectOne = "Select One";

// A query made for one call and freed before the call returns.
class TListQuery {
 public:
  TListQuery(const std::string& database_name, const char* statement) {
    query_.SetDatabaseName(database_name);
    query_.SetSQL(statement);
    query_.Open();
  }
  qvx::TQVXQuery& operator*() { return query_; }
  qvx::TQVXQuery* operator->() { return &query_; }

 private:
  qvx::TQVXQuery query_;
};

void StartList(QComboBox& list) {
  list.clear();
  list.addItem(kSelectOne);
}

QString TextOf(qvx::TQVXQuery& query, const char* field_name) {
  return QString::fromStdString(query.FieldByName(field_name).AsString());
}

}  // namespace

qvx::TQVXDatabase* TFormMain::ShipDB() const {
  return &components_->ShipDB;
}
qvx::TQVXDatabase& TFormMain::BackupDB() const {
  return components_->BackupDB;
}
qvx::TQVXTable& TFormMain::DBTable() const {
  return components_->DBTable;
}
qvx::TQVXTable& TFormMain::ShipEngine() const {
  return components_->ShipEngine;
}
qvx::TQVXTable& TFormMain::SampleData() const {
  return components_->SampleData;
}
qvx::TQVXTable& TFormMain::MeasuredData() const {
  return components_->MeasuredData;
}
qvx::TQVXQuery& TFormMain::Query() const {
  return components_->Query;
}

bool TFormMain::OpenShipDatabase() {
  qvx::TQVXDatabase& ship_db = *ShipDB();
  ship_db.SetDatabaseName(ship_database_name_);
  ship_db.SetDatabaseFileName(ship_database_file_.string());
  // A new installation starts without any set-up: the default database is built on the first
  // start. Any other file must exist; opening a missing one raises the engine's error.
  std::error_code error;
  if (ship_database_file_ == data_folder_ / DefaultDatabasePath &&
      std::filesystem::symlink_status(ship_database_file_, error).type() ==
          std::filesystem::file_type::not_found)
    CreateVesselDatabase(ship_database_file_);
  if (!OpenAskingPassword(ship_db, prompts_)) return false;
  ShipEngine().Open();
  return true;
}

std::optional<TVesselRecord> TFormMain::LoadVesselRecord() {
  qvx::TQVXTable& table = DBTable();
  table.Close();
  table.SetDatabaseName(ship_database_name_);
  table.SetTableName("ShipDetails");
  table.Open();
  std::optional<TVesselRecord> record;
  if (table.RecordCount() > 0) {
    table.First();
    record = TVesselRecord{table.FieldByName("ShipName").AsString(), table.FieldByName("LloydsNo").AsString(),
                           table.FieldByName("BackupDate").AsString()};
  }
  table.Close();
  return record;
}

void TFormMain::FillEngineList(QComboBox& list) {
  StartList(list);
  TListQuery query(ship_database_name_, kEngineListStatement);
  for (; !query->Eof(); query->Next())
    list.addItem(TextOf(*query, "EngineDesignation"),
                 rtl::StrToInt(query->FieldByName("EngineID").AsString()));
}

void TFormMain::FillEngineLists() {
  QComboBox* const lists[] = {Entry().Fields.EngineCombo, Charting().ComboEquip};
  QSignalBlocker entry_blocker(lists[0]);
  QSignalBlocker chart_blocker(lists[1]);
  for (QComboBox* list : lists) StartList(*list);
  TListQuery query(ship_database_name_, kEngineListStatement);
  for (; !query->Eof(); query->Next()) {
    const QString designation = TextOf(*query, "EngineDesignation");
    const int engine_id = rtl::StrToInt(query->FieldByName("EngineID").AsString());
    for (QComboBox* list : lists) list->addItem(designation, engine_id);
  }
  for (QComboBox* list : lists) list->setCurrentIndex(0);
}

void TFormMain::RefillSampleList() {
  QComboBox& list = *History().EngineList;
  QSignalBlocker blocker(&list);
  StartList(list);
  {
    TListQuery query(ship_database_name_, kSampleListStatement);
    for (; !query->Eof(); query->Next())
      list.addItem(TextOf(*query, "EngineDesignation") + " SAMPLE FOR " + TextOf(*query, "DateSampled"),
                   rtl::StrToInt(query->FieldByName("SampleID").AsString()));
  }
  list.setCurrentIndex(0);
}

}  // namespace app
