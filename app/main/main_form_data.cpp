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
#include "app/vessel/ship_lists.h"

namespace app {
namespace {

// The first item of every list. It is added without item data, so index 0 means no choice has been
// made.
constexpr const char* kSelectOne = "Select One";

// Empties the list and puts the placeholder back as its only item. Callers then add their own
// items after it, so real items start at index 1.
void StartList(QComboBox& list) {
  list.clear();
  list.addItem(kSelectOne);
}

}  // namespace

// ShipDB alone is handed out as a pointer. The other accessors return references into the same
// components_ object.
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

// Points ShipDB at the configured name and file, builds the default database if needed, then opens
// it through the password prompt. Returns false when that prompt does not open it. ShipEngine is
// opened only after the connection succeeds, since it reads through that database.
bool TFormMain::OpenShipDatabase() {
  qvx::TQVXDatabase& ship_db = *ShipDB();
  ship_db.SetDatabaseName(ship_database_name_);
  ship_db.SetDatabaseFileName(ship_database_file_.string());
  // A new installation starts without any set-up: the default database is built on the first
  // start. Any other file must exist; opening a missing one raises the engine's error.
  std::error_code error;
  // symlink_status with an error_code does not throw. A status it cannot read gives
  // file_type::none rather than not_found, so no database is built in that case. Because the link
  // is not followed, a dangling link also counts as existing.
  if (ship_database_file_ == data_folder_ / DefaultDatabasePath &&
      std::filesystem::symlink_status(ship_database_file_, error).type() ==
          std::filesystem::file_type::not_found)
    CreateVesselDatabase(ship_database_file_);
  if (!OpenAskingPassword(ship_db, prompts_)) return false;
  ShipEngine().Open();
  return true;
}

std::optional<vessel::TVesselRecord> TFormMain::LoadVesselRecord() {
  return vessel::LoadVesselRecord(DBTable(), ship_database_name_);
}

void TFormMain::FillEngineList(QComboBox& list) {
  StartList(list);
  for (const vessel::TEngineItem& engine : vessel::EngineItems(ship_database_name_))
    list.addItem(QString::fromStdString(engine.EngineDesignation), engine.EngineID);
}

// Fills the Data Entry and Charting engine lists in one pass over EngineItems, so the engines are
// read once. The blockers keep both lists from signalling while they are cleared and refilled, and
// both end on "Select One".
void TFormMain::FillEngineLists() {
  QComboBox* const lists[] = {Entry().Fields.EngineCombo, Charting().ComboEquip};
  QSignalBlocker entry_blocker(lists[0]);
  QSignalBlocker chart_blocker(lists[1]);
  for (QComboBox* list : lists) StartList(*list);
  for (const vessel::TEngineItem& engine : vessel::EngineItems(ship_database_name_)) {
    const QString designation = QString::fromStdString(engine.EngineDesignation);
    for (QComboBox* list : lists) list->addItem(designation, engine.EngineID);
  }
  for (QComboBox* list : lists) list->setCurrentIndex(0);
}

// Each item reads "designation SAMPLE FOR date" and carries SampleID, in the order SampleItems
// returns. Signals stay blocked, so the refill does not count as a user choice.
void TFormMain::RefillSampleList() {
  QComboBox& list = *History().EngineList;
  QSignalBlocker blocker(&list);
  StartList(list);
  for (const vessel::TSampleItem& sample : vessel::SampleItems(ship_database_name_))
    list.addItem(QString::fromStdString(sample.EngineDesignation + " SAMPLE FOR " + sample.DateSampled),
                 sample.SampleID);
  list.setCurrentIndex(0);
}

}  // namespace app
